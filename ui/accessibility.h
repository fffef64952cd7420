#pragma once

// What a screen reader gets from the windows beyond Qt's own: text boxes
// that are disabled only for their look read as read-only text, the clock
// carries its time as a value without announcing every second, messages
// are said without moving the focus, and the examinee can ask for the time
// left.

#include <QObject>
#include <QString>
#include <QStringList>

class QLabel;
class QWidget;

namespace zant::ui {

// A box that is disabled so that it cannot be clicked into or selected
// (a QTextEdit or QLineEdit) reads as enabled, read-only, non-focusable text
// with its content and the given name; on screen nothing changes. An empty
// name leaves the name to the box's buddy label.
void exposeReadOnlyText(QWidget *box, const QString &name = {});

// The clock: named after its caption, its text is its value (and its text
// to read), and a change of that text raises no event at all.
void exposeClock(QLabel *clock, QLabel *caption);

// The accessible name of the clock.
QString clockName();

// A control (a window, a button) whose description a reader reads when it
// comes to it, and which can change without being spoken: Qt raises an
// event for a new description, which a reader speaks for the control with
// the focus, so that a press would read a focused option's new text instead
// of the new question. Done once, when the control is made.
void describeQuietly(QWidget *control);
// The description of a control made so; raises no event.
void setQuietDescription(QWidget *control, const QString &description);

// The question a window shows, as its description (read with the window)
// and as that of the control that holds the focus after a press (read when
// it takes the focus again), both quietly.
void describeQuestion(QWidget *window, QWidget *focusHolder, const QString &question);

// How soon a message is to be said: at once, cutting what is being said
// (the examinee asked for it), or after it (the program tells by itself).
enum class Urgency
{
    Now,
    Politely
};

// Says a message while a reader listens, whatever has the focus, without
// moving it: from Qt 6.8 on as an announcement; before, Qt has none and the
// description change it sends carries no text, so a notification of no
// size, the window's "speaker", whose name is the message, is shown.
void say(QWidget *source, const QString &message, Urgency urgency);

// The results window, opened because the time ran out, says so before the
// result it is read with.
void tellTimeUp(QWidget *results);

// Tells the time left on demand (F2) and once when one minute is left; the
// focus stays where it is.
class TimeAnnouncer final : public QObject
{
public:
    TimeAnnouncer(QWidget *window, QLabel *clock);

    // The clock's new text, after each tick: one minute left is announced
    // once, when the time left first drops to it.
    void clockChanged(const QString &text);

    // Announces the time left now; before the clock runs, the text given.
    void announce();
    void setBeforeStart(const QString &text) { m_beforeStart = text; }

    // What is said for a clock text: the time left in words.
    static QString message(const QString &clockText);

private:
    QLabel *m_clock;
    QString m_beforeStart;
    bool m_minuteAnnounced = false;
    qint64 m_lastSeconds = -1;
};

// Where no assistive technology can listen (the offscreen platform of the
// tests, where Qt raises no accessibility events at all), a stand-in makes
// the windows act as when one listens, and records what was announced.
class ReaderStandIn final
{
public:
    ReaderStandIn();
    ~ReaderStandIn();
    ReaderStandIn(const ReaderStandIn &) = delete;
    ReaderStandIn &operator=(const ReaderStandIn &) = delete;

    // The messages said, in order.
    const QStringList &announced() const { return m_announced; }
    void clear() { m_announced.clear(); }

private:
    QStringList m_announced;
    QStringList *m_earlier;
};

} // namespace zant::ui
