#pragma once

#include "admin/secret.h"
#include "program_window.h"

#include <QString>
#include <memory>

class QLineEdit;
class QPushButton;

namespace zant {
class AccessGate;
}

namespace zant::ui {

class WindowSet;

// The password window, the first window of the program. Its constructor
// makes the administrator's password record ready for the gate.
class PasswordWindow final : public ProgramWindow
{
public:
    explicit PasswordWindow(WindowSet &windows);
    ~PasswordWindow() override;

protected:
    void hideEvent(QHideEvent *event) override;

private:
    void pressOk();
    // The same press with a classroom server named: the server judges it.
    void askServer(SecretText entry);

    WindowSet &m_windows;
    std::unique_ptr<AccessGate> m_gate;
    QLineEdit *m_entry;
    QPushButton *m_ok;
    bool m_checking = false;
};

} // namespace zant::ui
