#pragma once

#include "time_source.h"

#include <QString>
#include <QtGlobal>
#include <chrono>

namespace zant {

// What one tick gives the window: the clock label's text, and whether the
// time has run out at this tick (the question window is then hidden and the
// results window shown).
struct TickOutcome
{
    QString label;
    bool timeUp = false;
};

// Counts the time limit down from the first press on. The window's timer
// delivers a tick a second; each tick counts one second down, and as many
// more as the time source says were missed since the last one (the process
// was stopped, the machine was busy or suspended). So ticks on time show
// 15:00, 14:59 … 00:00 exactly as one second each would, and a tick that
// comes late shows the time really left and ends the test when it has run
// out, however late it comes.
class CountdownClock
{
public:
    // Sets the clock up from the time limit in seconds; the clock stays off.
    // The time source must outlive the clock.
    explicit CountdownClock(qint32 timeLimit, const TimeSource &time = bootTimeSource());

    // The first switch-on fixes the start: the time is counted from then on,
    // whatever happens to the ticks. A clock never switched on starts at its
    // first tick.
    void switchOn();
    void switchOff() { m_on = false; }
    bool isOn() const { return m_on; }

    // Shows the time left when the tick began, then counts one second down.
    TickOutcome tick();

    qint32 minutesLeft() const { return m_minutesLeft; }
    // The seconds within the current minute as text: "0" to "59" in use.
    QString secondsLeft() const { return QString::number(m_secondsLeft); }

    // The label text for a count of minutes and seconds: each at least two
    // digits, joined by ":" (15:00, 00:07, 100:00).
    static QString format(qint32 minutes, qint32 seconds);

private:
    void fixStart();
    // Counts the given number of seconds down at once, as that many single
    // steps would.
    void countDown(qint64 seconds);
    // Minutes and seconds are an ordinary pair (0 to 59 seconds) for every
    // limit the settings allow; only a negative limit leaves them otherwise.
    bool isOrdinary() const { return m_secondsLeft >= 0 && m_secondsLeft <= 59; }
    qint64 totalSeconds() const { return qint64{m_minutesLeft} * 60 + m_secondsLeft; }

    const TimeSource *m_time;
    qint32 m_minutesLeft;
    qint32 m_secondsLeft;
    bool m_on = false;
    bool m_started = false;
    std::chrono::nanoseconds m_start{0};
    // Seconds counted down since the start.
    qint64 m_counted = 0;
};

} // namespace zant
