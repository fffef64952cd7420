#pragma once

#include "program_window.h"
#include "secret.h"

#include <QString>
#include <memory>

class QLineEdit;
class QPushButton;

namespace zant {
class AccessGate;
}

namespace zant::ui {

class WindowSet;

// The password window, the first window of the program. Its load makes the
// administrator's password record ready for the gate.
class PasswordWindow final : public ProgramWindow
{
public:
    explicit PasswordWindow(WindowSet &windows);
    ~PasswordWindow() override;

private:
    void pressOk();

    WindowSet &m_windows;
    std::unique_ptr<AccessGate> m_gate;
    QLineEdit *m_entry;
    QPushButton *m_ok;
    bool m_checking = false;
};

// The settings window: question count and time limit, and the way to the
// password change. Nothing is loaded: its defaults are there from the start.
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
};

// The identification window: the examinee's surname.
class IdentificationWindow final : public ProgramWindow
{
public:
    explicit IdentificationWindow(WindowSet &windows);

    QString surnameText() const;

private:
    void pressOk();

    WindowSet &m_windows;
    QLineEdit *m_surname;
};

} // namespace zant::ui
