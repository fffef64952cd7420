#include "countdown_clock.h"

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace zant {

CountdownClock::CountdownClock(qint32 timeLimit, const TimeSource &time)
    : m_time(&time)
    , m_minutesLeft(timeLimit / 60)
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

void CountdownClock::switchOn()
{
    fixStart();
    m_on = true;
}

void CountdownClock::fixStart()
{
    if (m_started)
        return;
    m_start = m_time->now();
    m_started = true;
}

void CountdownClock::countDown(qint64 seconds)
{
    if (seconds <= 0)
        return;
    constexpr qint32 kLeast = std::numeric_limits<qint32>::min();
    if (isOrdinary()) {
        // Past the least minute the count stays there, as single steps do.
        const qint64 least = qint64{kLeast} * 60;
        const qint64 total = std::max(totalSeconds() - seconds, least);
        const qint64 minutes = total >= 0 ? total / 60 : -((-total + 59) / 60);
        m_minutesLeft = static_cast<qint32>(minutes);
        m_secondsLeft = static_cast<qint32>(total - minutes * 60);
        return;
    }
    // A negative limit's seconds run down on their own and never borrow.
    m_secondsLeft = static_cast<qint32>(std::max(qint64{m_secondsLeft} - seconds, qint64{kLeast}));
}

TickOutcome CountdownClock::tick()
{
    using namespace std::chrono;
    fixStart();
    const qint64 elapsed = duration_cast<seconds>(m_time->now() - m_start).count();
    // This tick's own second, and the seconds that went by without a tick.
    const qint64 steps = std::max<qint64>(1, elapsed - m_counted);
    m_counted += steps;

    const bool wasRunning = isOrdinary() && totalSeconds() >= 0;
    countDown(steps - 1);

    TickOutcome outcome;
    // A late tick that finds the time run out shows no time below zero.
    outcome.label =
        wasRunning && totalSeconds() < 0 ? format(0, 0) : format(m_minutesLeft, m_secondsLeft);
    countDown(1);

    // Every tick that leaves the minutes at -1 repeats the end step; the
    // window finds the results already shown. A minute later the minutes go
    // below -1 and the end step stops. A tick that passes zero by more than
    // a minute at once ends the test all the same.
    outcome.timeUp = m_minutesLeft == -1 || (wasRunning && totalSeconds() < 0);
    return outcome;
}

} // namespace zant
