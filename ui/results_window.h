#pragma once

#include "program_window.h"
#include "records/results_file.h"

class QLineEdit;

namespace zant::ui {

class WindowSet;

// The results window: the right answers and the grade, as the sitting's
// outcome has them when the window is made; OK has the results file written
// and asks whether to leave.
class ResultsWindow final : public ProgramWindow
{
public:
    explicit ResultsWindow(WindowSet &windows);

    // Has the sitting write the results file with what the window shows. A
    // logout calls it too, so a finished result is not lost for want of a
    // press.
    Expected<QString> writeResults() const;

    // What the window shows: the right answers and the grade.
    QString scoreText() const;
    QString gradeText() const;

private:
    void pressOk();

    WindowSet &m_windows;
    QLineEdit *m_score;
    QLineEdit *m_grade;
    // A write is under way: the window serves events while a slow folder
    // answers, and a press meanwhile starts nothing.
    bool m_writing = false;
};

} // namespace zant::ui
