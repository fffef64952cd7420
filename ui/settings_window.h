#pragma once

#include "program_window.h"

#include <QString>

class QLineEdit;

namespace zant::ui {

class WindowSet;

// The settings window: question count and time limit, and the way to the
// password change. Its boxes start with the sitting's texts (the defaults)
// and every change typed in them is the sitting's at once.
class SettingsWindow final : public ProgramWindow
{
public:
    explicit SettingsWindow(WindowSet &windows);

    // What the boxes hold.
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
