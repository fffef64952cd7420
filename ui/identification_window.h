#pragma once

#include "program_window.h"

#include <QString>

class QLineEdit;

namespace zant::ui {

class WindowSet;

// The identification window: the examinee's surname, held by the sitting
// as it is typed.
class IdentificationWindow final : public ProgramWindow
{
public:
    explicit IdentificationWindow(WindowSet &windows);

private:
    void pressOk();

    WindowSet &m_windows;
    QLineEdit *m_surname;
};

} // namespace zant::ui
