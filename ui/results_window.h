#pragma once

#include "program_window.h"

class QLineEdit;

namespace zant::ui {

class WindowSet;

// The results window: the right answers and the grade, computed once by its
// load; OK writes the results file and asks whether to leave.
class ResultsWindow final : public ProgramWindow
{
public:
    explicit ResultsWindow(WindowSet &windows);

    // Writes the results file with what the window shows; false and a message
    // when it could not be written. A logout calls it too, so a finished
    // result is not lost for want of a press.
    bool writeResults(bool tellFailure);

private:
    void pressOk();

    WindowSet &m_windows;
    QLineEdit *m_score;
    QLineEdit *m_grade;
};

} // namespace zant::ui
