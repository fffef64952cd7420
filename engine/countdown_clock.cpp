#include "countdown_clock.h"

#include <limits>

using namespace Qt::StringLiterals;

namespace zant {

CountdownClock::CountdownClock(qint32 timeLimit)
    : m_minutesLeft(timeLimit / 60)
    , m_secondsLeft(timeLimit - 60 * (timeLimit / 60))
{}

QString CountdownClock::format(qint32 minutes, qint32 seconds)
{
    const auto part = [](qint32 value) {
        const QString digits = QString::number(value < 0 ? -static_cast<qint64>(value) : value);
        const QString padded = digits.size() < 2 ? u"0"_s + digits : digits;
        return value < 0 ? u"-"_s + padded : padded;
    };
    return part(minutes) + u":"_s + part(seconds);
}

TickOutcome CountdownClock::tick()
{
    TickOutcome outcome;
    outcome.label = format(m_minutesLeft, m_secondsLeft);

    if (m_secondsLeft > std::numeric_limits<qint32>::min())
        --m_secondsLeft;
    if (m_secondsLeft == -1 && m_minutesLeft > std::numeric_limits<qint32>::min()) {
        --m_minutesLeft;
        m_secondsLeft = 59;
    }

    // Every tick that leaves the minutes at -1 repeats the end step; the
    // window finds the results already shown. A minute later the minutes go
    // below -1 and the end step stops.
    outcome.timeUp = m_minutesLeft == -1;
    return outcome;
}

} // namespace zant
