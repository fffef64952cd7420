#pragma once

#include "program_window.h"
#include "secret.h"

#include <QString>

class QLineEdit;

namespace zant::ui {

class WindowSet;

// The password-change window: the new password, typed masked.
class NewPasswordWindow final : public ProgramWindow
{
public:
    explicit NewPasswordWindow(WindowSet &windows);

    // The new password for the confirmation's OK; the box is emptied.
    SecretText takeNewPassword();

private:
    WindowSet &m_windows;
    QLineEdit *m_entry;
};

} // namespace zant::ui
