#pragma once

#include "program_window.h"

#include <QString>

class QLineEdit;

namespace zant::ui {

class WindowSet;

// The settings window: question count and time limit, and the way to the
// password change. Its boxes hold the defaults from the start.
class SettingsWindow final : public ProgramWindow
{
public:
    explicit SettingsWindow(WindowSet &windows);

    QString questionCountText() const;
    QString timeLimitText() const;

private:
    void pressOk();
    void pressPasswordChange();
    bool settingsAccepted();

    WindowSet &m_windows;
    QLineEdit *m_count;
    QLineEdit *m_time;
};

} // namespace zant::ui
