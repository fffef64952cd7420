#pragma once

#include "countdown_clock.h"
#include "program_window.h"
#include "question_bank.h"
#include "test_run.h"
#include "uniform_source.h"

#include <QTimer>
#include <array>
#include <memory>

class QButtonGroup;
class QLabel;
class QPushButton;
class QRadioButton;
class QTextEdit;

namespace zant::ui {

class TimeAnnouncer;
class WindowSet;

// The question window: one question at a time with its four options, the
// OK button and the clock. It owns the test: the bank, the run and the
// countdown, built by its constructor.
class QuestionWindow final : public ProgramWindow
{
public:
    QuestionWindow(WindowSet &windows, std::unique_ptr<UniformSource> source);

    // The right answers so far, as the latest press published them.
    QString scoreText() const { return m_scoreText; }

    // The clock's timer; tests deliver its ticks through tick().
    QTimer &timer() { return m_timer; }
    void tick();

    // The program is being ended: a test still running is marked
    // interrupted in the journal.
    void noteInterruption();

private:
    void pressOk();
    std::optional<Letter> selectedLetter() const;
    std::array<QString, 4> displayedOptions() const;
    int secondsLeft() const;

    WindowSet &m_windows;
    std::unique_ptr<UniformSource> m_source;
    QuestionBank m_bank;
    std::unique_ptr<TestRun> m_run;
    std::unique_ptr<CountdownClock> m_clock;
    QTimer m_timer;
    QString m_scoreText;

    QTextEdit *m_question;
    std::array<QRadioButton *, 4> m_options{};
    std::array<QTextEdit *, 4> m_optionTexts{};
    QButtonGroup *m_group;
    QPushButton *m_ok;
    QLabel *m_clockLabel;
    TimeAnnouncer *m_announcer;
};

} // namespace zant::ui
