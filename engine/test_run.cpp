#include "test_run.h"

#include "uniform_source.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace zant {

qint32 drawPosition(float u, qint16 drawCounter)
{
    // A float times a float fits a double exactly: the product is not rounded.
    const double product =
        static_cast<double>(u) * static_cast<double>(static_cast<float>(drawCounter));
    return static_cast<qint32>(std::nearbyint(product));
}

TestRun::TestRun(QuestionBank &bank, UniformSource &source)
    : m_bank(bank)
    , m_source(source)
    , m_drawCounter(static_cast<qint16>(bank.size() - 1))
{}

PressOutcome TestRun::press(const PressInput &input)
{
    PressOutcome outcome;

    // The end is final: a press that still arrives changes nothing.
    if (m_ended) {
        outcome.caption = u"Вопрос № "_s + QString::number(m_questionNumber);
        outcome.scoreText = QString::number(m_score);
        outcome.testEnded = true;
        outcome.switchClockOn = false;
        return outcome;
    }

    outcome.caption = u"Вопрос № "_s + QString::number(m_questionNumber);

    m_source.reseedFromClock();
    m_drawnPosition = drawPosition(m_source.next(), m_drawCounter);

    // The last selected option wins; with none selected the previous choice
    // stands (only possible before the first entry is shown).
    if (input.selected)
        m_chosenAnswer = input.selected;

    // The first press scores nothing, whatever was selected before it.
    if (m_currentAnswer.isEmpty())
        m_chosenAnswer.reset();

    const bool right =
        m_chosenAnswer &&
        input.displayedOptions[static_cast<std::size_t>(*m_chosenAnswer)] == m_currentAnswer;
    if (right)
        ++m_score;
    if (m_currentEntry)
        outcome.confirmed = ConfirmedAnswer{*m_currentEntry, m_chosenAnswer, right};

    outcome.scoreText = QString::number(m_score);

    const bool countReached =
        input.questionCount && *input.questionCount + 1.0 == static_cast<double>(m_questionNumber);
    // A count that is never reached would run the bank dry; with nothing left
    // to show the test ends as after its last question.
    if (countReached || m_bank.isEmpty() || m_drawCounter < 0) {
        m_ended = true;
        outcome.testEnded = true;
        return outcome;
    }

    const BankEntry entry = m_bank.entryAt(m_drawnPosition);
    m_currentAnswer = entry.answer;
    m_currentEntry = m_bank.entryIndexAt(m_drawnPosition);
    m_bank.removeEntryAt(m_drawnPosition);
    outcome.shown = entry;
    outcome.shownEntry = m_currentEntry;

    ++m_questionNumber;
    --m_drawCounter;

    outcome.selectOptionA = m_questionNumber == 2;
    return outcome;
}

} // namespace zant
