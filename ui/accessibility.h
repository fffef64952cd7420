#pragma once

// What a screen reader gets from the windows beyond Qt's own: text boxes
// that are disabled only for their look read as read-only text, the clock
// carries its time as a value without announcing every second, and the
// examinee can ask for the time left.

#include <QObject>
#include <QPointer>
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

// The question a window shows, as its description (read with the window)
// and as that of the control that holds the focus after a press (read when
// it takes the focus, and from Qt 6.8 on when its description changes).
void describeQuestion(QWidget *window, QWidget *focusHolder, const QString &question);

// After a press, while a reader listens: the new question is said. From
// Qt 6.8 on the description change of describeQuestion() does it; before,
// Qt sends that change without its text, and a notification of no size,
// the window's "speaker", says it.
void sayQuestion(QWidget *window, const QString &question);

// Tells the time left on demand (F2) and once when one minute is left.
// Where Qt can raise an announcement (6.8 on), it announces the clock's
// text; before that, while an assistive technology listens, it moves the
// focus to the clock, and the next key moves it back to where it was
// (F2 only moves it back; any other key also goes on to that control).
class TimeAnnouncer final : public QObject
{
public:
    TimeAnnouncer(QWidget *window, QLabel *clock);

    // The clock's new text, after each tick: one minute left is announced
    // once, when the time left first drops to it.
    void clockChanged(const QString &text);

    // Announces the time left now.
    void announce(bool urgent);

    // The message an announcement gives.
    static QString message(const QString &clockText);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void moveFocusBack();

    QLabel *m_clock;
    QPointer<QWidget> m_back;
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

    // The messages said (times and questions), in order.
    const QStringList &announced() const { return m_announced; }
    void clear() { m_announced.clear(); }

private:
    QStringList m_announced;
    QStringList *m_earlier;
};

} // namespace zant::ui
