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

    // The new password its OK took from the box, for the confirmation's OK;
    // afterwards this window holds it no longer.
    SecretText takeNewPassword();

private:
    WindowSet &m_windows;
    QLineEdit *m_entry;
    SecretText m_taken;
};

} // namespace zant::ui
