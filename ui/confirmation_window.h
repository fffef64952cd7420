#pragma once

#include "program_window.h"
#include "secret.h"

#include <QString>

class QLineEdit;

namespace zant::ui {

class WindowSet;

// The confirmation window: the confirmation code that decides what the
// password file receives.
class ConfirmationWindow final : public ProgramWindow
{
public:
    explicit ConfirmationWindow(WindowSet &windows);

private:
    void pressOk();

    WindowSet &m_windows;
    QLineEdit *m_entry;
    bool m_checking = false;
    // The new password, taken from its window at the first press and kept
    // for a retry until the change is written.
    SecretText m_newPassword;
    bool m_newPasswordTaken = false;
};

} // namespace zant::ui
