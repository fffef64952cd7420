#pragma once

#include "base/expected.h"
#include "engine/countdown_clock.h"
#include "engine/test_run.h"

#include <QString>
#include <array>
#include <functional>
#include <optional>

namespace zant {

// A call's outcome, handed to the caller's function on the window thread.
// The sitting in this process calls it at once, from within the call; one
// that asks another process calls it when the answer came, which may take a
// few milliseconds, and with a failure when none came. A failure changed
// nothing: the examinee's place is kept and the call may be made again.
template <typename T> using Reply = std::function<void(Expected<T>)>;

// The question and its four option texts, as the question window shows them.
struct ShownQuestion
{
    QString question;
    std::array<QString, 4> options;
    // Its number in the test, from 1, and the question count as read at this
    // press (nothing when it does not read), for what a screen reader says.
    int number = 0;
    std::optional<double> count;
};

// What the question window does after a press, in this order: set the
// caption, then either end the test (the results window follows) or show the
// question and, after the first press, select option A; last, when
// switchClockOn, start the clock (startClock()).
struct PressStep
{
    QString caption;
    bool testEnded = false;
    std::optional<ShownQuestion> shown;
    bool selectOptionA = false;
    bool switchClockOn = false;
};

// What the examinee holds when OK is pressed: the option selected, if any,
// and the texts the window shows beside A, B, C and D.
struct Press
{
    std::optional<Letter> selected;
    std::array<QString, 4> displayedOptions;
};

// The outcome of the test: the right answers and the grade, fixed the first
// time they are asked for (at the test's end). The score is nothing when no
// press came before.
struct SittingOutcome
{
    std::optional<int> score;
    int grade = 2;
};

// The test as one examinee sits it, below the windows. The windows show what
// it says and hand it what the examinee entered; which window comes next is
// the window set's choice, never the sitting's.
//
// The settings and the surname are texts exactly as their boxes hold them:
// each box sets its text at every change, and every reading takes the one
// current at that moment (the question count afresh at each press, the time
// limit when the test begins and at its first press, the surname when the
// first press makes the journal and when the results file is written).
//
// The sitting in this process is InProcessSitting. The press is the call
// that may take some milliseconds and may fail (a sitting whose test is kept
// elsewhere); the question window takes no second press while one waits.
class Sitting
{
public:
    Sitting() = default;
    virtual ~Sitting();
    Sitting(const Sitting &) = delete;
    Sitting &operator=(const Sitting &) = delete;

    const QString &questionCountText() const { return m_questionCountText; }
    const QString &timeLimitText() const { return m_timeLimitText; }
    const QString &surname() const { return m_surname; }
    void setQuestionCountText(const QString &text) { m_questionCountText = text; }
    void setTimeLimitText(const QString &text) { m_timeLimitText = text; }
    void setSurname(const QString &text) { m_surname = text; }

    // The question window opens: the test is made ready on its bank, and the
    // clock is set from the time limit as it reads now (the default when it
    // does not). Nothing is scored and the clock stays off.
    virtual void begin() = 0;

    // The question window's OK. The first press makes the journal, scores
    // nothing and shows the first question; each later one confirms the
    // answer to the question shown; the press that reaches the question
    // count (or finds no question left) ends the test. A press after the end
    // changes nothing and says the test has ended.
    virtual void press(const Press &press, const Reply<PressStep> &done) = 0;

    // Switches the clock on, once; true when this call did (the window's
    // timer then starts).
    virtual bool startClock() = 0;

    // One tick of the window's timer: the clock's label, and whether the time
    // ran out at it (the test is then over).
    virtual TickOutcome tick() = 0;

    // The right answers so far, as the latest press left them; nothing
    // before the first press.
    virtual std::optional<int> scoreSoFar() const = 0;

    // The score and the grade against the question count, fixed the first
    // time this is asked for; later calls give the same.
    virtual SittingOutcome outcome() = 0;

    // Writes the results file from the outcome, under the surname as it is
    // now; gives the full path written.
    virtual Expected<QString> keepResult() = 0;

    // The result kept where the results folder failed at exit: in the
    // account's own state folder (resultsStateFolder()), made when missing,
    // under the results file's name. Gives the path written.
    virtual Expected<QString> keepResultInStateFolder() = 0;

    // A Russian sentence on why the record of the attempt (its journal)
    // could not be written; empty when it was.
    virtual QString recordProblem() const = 0;

    // The program is ending: a test still running is marked interrupted.
    virtual void interrupt() = 0;

private:
    QString m_questionCountText;
    QString m_timeLimitText;
    QString m_surname;
};

// The text a results box and the results file show for a score: its
// decimal digits, or nothing.
QString scoreText(std::optional<int> score);

// The account's own folder for a result that could not reach the results
// folder: $XDG_STATE_HOME/zant-test, by default ~/.local/state/zant-test.
QString resultsStateFolder();

// Writes the results file of an outcome under the surname into
// resultsStateFolder(), made when missing; gives the path written.
Expected<QString> keepInStateFolder(const QString &surname, const SittingOutcome &outcome);

} // namespace zant
