#pragma once

#include "bank/question_bank.h"
#include "base/bank_size.h"

#include <QString>
#include <QtGlobal>
#include <array>
#include <optional>

namespace zant {

class UniformSource;

enum class Letter
{
    A,
    B,
    C,
    D
};

// What the question window holds when its OK button is pressed.
struct PressInput
{
    // The option button that is selected, if any.
    std::optional<Letter> selected;
    // The texts the window shows beside A, B, C and D.
    std::array<QString, 4> displayedOptions;
    // The question-count setting as read at this press; nothing when the
    // text does not read as a number (such a count never ends the test).
    std::optional<double> questionCount;
};

// The answer a press confirmed: the entry that was on display (its bank
// index, 0-based), the option chosen for it and whether that scored.
struct ConfirmedAnswer
{
    int entry = 0;
    std::optional<Letter> chosen;
    bool right = false;
};

// What the window must do after a press, in this order: set the caption,
// publish the score text, then either end the test (open the results window,
// hide the question window) or show the entry and, after the first press,
// select option A; last, switch the clock on.
struct PressOutcome
{
    QString caption;
    QString scoreText;
    bool testEnded = false;
    // The entry now on display; empty when the press ended the test.
    std::optional<BankEntry> shown;
    // The bank index of the entry now on display.
    std::optional<int> shownEntry;
    // The entry that was on display when OK was pressed, with its answer;
    // empty at the first press, which shows the first entry and scores
    // nothing, and when the test had already ended.
    std::optional<ConfirmedAnswer> confirmed;
    bool selectOptionA = false;
    bool switchClockOn = true;
};

// Position drawn for a value u in [0, 1) with the given counter: u times the
// counter, formed exactly, rounded to the nearest whole number with a half
// going to the even one. The first and last positions are drawn about half as
// often as the others.
qint32 drawPosition(float u, qint16 drawCounter);

// The one test of a program run, driven press by press. It does not own the
// bank or the random source; the question window does. The bank is full when
// the run is made: the draw counter starts at its size - 1.
class TestRun
{
public:
    TestRun(QuestionBank &bank, UniformSource &source);

    PressOutcome press(const PressInput &input);

    // The clock ran out: the test is over, and later presses change nothing.
    void endByTime() { m_ended = true; }

    qint16 drawCounter() const { return m_drawCounter; }
    int questionNumber() const { return m_questionNumber; }
    const QString &currentAnswer() const { return m_currentAnswer; }
    std::optional<Letter> chosenAnswer() const { return m_chosenAnswer; }
    int score() const { return m_score; }
    qint32 drawnPosition() const { return m_drawnPosition; }
    bool hasEnded() const { return m_ended; }
    // The bank index of the entry on display; empty before the first press.
    std::optional<int> currentEntry() const { return m_currentEntry; }

private:
    QuestionBank &m_bank;
    UniformSource &m_source;

    // The last position the next draw may pick: the bank's size - 1 at the
    // start, one fewer after each entry shown.
    qint16 m_drawCounter;
    int m_questionNumber = 1;
    QString m_currentAnswer;
    std::optional<Letter> m_chosenAnswer;
    int m_score = 0;
    qint32 m_drawnPosition = 0;
    bool m_ended = false;
    std::optional<int> m_currentEntry;
};

} // namespace zant
