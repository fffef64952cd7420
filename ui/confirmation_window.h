#pragma once

#include "admin/secret.h"
#include "program_window.h"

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

    // The new password the change will write, handed on from its window.
    void expectNewPassword(SecretText newPassword) { m_newPassword = std::move(newPassword); }

private:
    void pressOk();

    WindowSet &m_windows;
    QLineEdit *m_entry;
    bool m_checking = false;
    // The new password, kept for a retry until the change is written.
    SecretText m_newPassword;
};

} // namespace zant::ui
