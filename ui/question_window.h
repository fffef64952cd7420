#pragma once

#include "program_window.h"
#include "sitting/sitting.h"

#include <QTimer>
#include <array>
#include <optional>

class QButtonGroup;
class QLabel;
class QPushButton;
class QRadioButton;
class QTextEdit;

namespace zant::ui {

class TimeAnnouncer;
class WindowSet;

// The question window: one question at a time with its four options, the
// OK button and the clock, as the sitting gives them. It hands the sitting
// each press and each tick of its timer.
class QuestionWindow final : public ProgramWindow
{
public:
    explicit QuestionWindow(WindowSet &windows);

    // The right answers so far, as the latest press left them.
    QString scoreText() const;

    // The clock's timer; tests deliver its ticks through tick().
    QTimer &timer() { return m_timer; }
    void tick();

private:
    void pressOk();
    void showStep(const PressStep &step);
    std::optional<Letter> selectedLetter() const;
    std::array<QString, 4> displayedOptions() const;

    WindowSet &m_windows;
    Sitting &m_sitting;
    QTimer m_timer;
    // A press the sitting has not answered yet takes no second one.
    bool m_pressing = false;

    QTextEdit *m_question;
    std::array<QRadioButton *, 4> m_options{};
    std::array<QTextEdit *, 4> m_optionTexts{};
    QButtonGroup *m_group;
    QPushButton *m_ok;
    QLabel *m_clockLabel;
    TimeAnnouncer *m_announcer;
};

} // namespace zant::ui
