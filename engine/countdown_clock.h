#pragma once

#include <QString>
#include <QtGlobal>

namespace zant {

// What one tick gives the window: the clock label's text, and whether the
// time has run out at this tick (the question window is then hidden and the
// results window shown).
struct TickOutcome
{
    QString label;
    bool timeUp = false;
};

// Counts the time limit down one tick a second, from the first press on. It
// counts its own ticks and never reads the system time; the window's timer
// delivers the ticks.
class CountdownClock
{
public:
    // Sets the clock up from the time limit in seconds; the clock stays off.
    explicit CountdownClock(qint32 timeLimit);

    void switchOn() { m_on = true; }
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
    qint32 m_minutesLeft;
    qint32 m_secondsLeft;
    bool m_on = false;
};

} // namespace zant
