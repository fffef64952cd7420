#pragma once

#include "program_window.h"

#include <QString>

class QLineEdit;

namespace zant::ui {

class WindowSet;

// The password-change window: the new password, typed masked. Its OK
// hands the password on, taken out of the box.
class NewPasswordWindow final : public ProgramWindow
{
public:
    explicit NewPasswordWindow(WindowSet &windows);

private:
    WindowSet &m_windows;
    QLineEdit *m_entry;
};

} // namespace zant::ui
