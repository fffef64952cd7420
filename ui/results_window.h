#pragma once

#include "program_window.h"
#include "results_file.h"

class QLineEdit;

namespace zant::ui {

class WindowSet;

// The results window: the right answers and the grade, computed once by its
// constructor; OK writes the results file and asks whether to leave.
class ResultsWindow final : public ProgramWindow
{
public:
    explicit ResultsWindow(WindowSet &windows);

    // Writes the results file with what the window shows. A logout calls it
    // too, so a finished result is not lost for want of a press.
    Expected<QString> writeResults() const;

private:
    void pressOk();

    WindowSet &m_windows;
    QLineEdit *m_score;
    QLineEdit *m_grade;
};

} // namespace zant::ui
