#include "accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QTextEdit>

using namespace Qt::StringLiterals;

namespace zant::ui {

namespace {

// A text interface over a text that cannot be edited, selected or entered.
class PlainTextReader : public QAccessibleTextInterface
{
public:
    virtual QString content() const = 0;

    void selection(int, int *startOffset, int *endOffset) const override
    {
        *startOffset = 0;
        *endOffset = 0;
    }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override
    {
        const QString all = content();
        if (startOffset < 0 || endOffset < startOffset || endOffset > all.size())
            return {};
        return all.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return static_cast<int>(content().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int *startOffset, int *endOffset) const override
    {
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }
};

// A box disabled only for its look: read-only text, enabled for the reader,
// never focusable.
class ReadOnlyTextAccessible final : public QAccessibleWidget, public PlainTextReader
{
public:
    explicit ReadOnlyTextAccessible(QWidget *box)
        : QAccessibleWidget(box, QAccessible::EditableText)
    {}

    QString content() const override
    {
        if (auto *edit = qobject_cast<QTextEdit *>(widget()))
            return edit->toPlainText();
        if (auto *line = qobject_cast<QLineEdit *>(widget()))
            return line->text();
        return {};
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.disabled = false;
        s.focusable = false;
        s.focused = false;
        s.readOnly = true;
        s.editable = false;
        s.selectableText = false;
        s.multiLine = qobject_cast<QTextEdit *>(widget()) != nullptr;
        return s;
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return content();
        return QAccessibleWidget::text(t);
    }
    using PlainTextReader::text;

    QStringList actionNames() const override { return {}; }

    // The box's viewport and scroll bars are of no use to a reader.
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }

    void *interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }
};

// The clock: its name is its caption's, its value and text the time shown.
// Nothing is raised when the time changes: a reader asks for it.
class ClockAccessible final : public QAccessibleWidget, public PlainTextReader
{
public:
    explicit ClockAccessible(QLabel *clock)
        : QAccessibleWidget(clock, QAccessible::StaticText)
    {}

    QString content() const override { return static_cast<QLabel *>(widget())->text(); }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return content();
        return QAccessibleWidget::text(t);
    }
    using PlainTextReader::text;

    void *interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }
};

// Qt's own interface for a widget is made the first time it is asked for
// and then kept; this one takes its place, whether or not it was made yet.
void replaceInterface(QWidget *widget, QAccessibleInterface *replacement)
{
    if (QAccessibleInterface *existing = QAccessible::queryAccessibleInterface(widget))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(existing));
    QAccessible::registerAccessibleInterface(replacement);
}

#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
// Qt before 6.8 has no announcement, and the description change it sends
// carries no text a reader could speak. A reader does speak a notification
// that is shown: the speaker is one, of no size, whose name is the message.
class SpeakerAccessible final : public QAccessibleWidget
{
public:
    explicit SpeakerAccessible(QWidget *speaker)
        : QAccessibleWidget(speaker, QAccessible::Notification)
    {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return widget()->property("message").toString();
        return {};
    }
    QStringList actionNames() const override { return {}; }
};

const QString kSpeaker = u"speaker"_s;

QWidget *speakerOf(QWidget *window)
{
    if (auto *speaker = window->findChild<QWidget *>(kSpeaker, Qt::FindDirectChildrenOnly))
        return speaker;
    auto *speaker = new QWidget(window);
    speaker->setObjectName(kSpeaker);
    speaker->setGeometry(0, 0, 0, 0);
    speaker->setFocusPolicy(Qt::NoFocus);
    speaker->setAttribute(Qt::WA_TransparentForMouseEvents);
    replaceInterface(speaker, new SpeakerAccessible(speaker));
    return speaker;
}
#endif

int g_standIns = 0;
QStringList *g_announced = nullptr;

// Whether what only a reader notices should happen: the focus moving to the
// clock on its own is for a reader only.
bool readerListening()
{
    return QAccessible::isActive() || g_standIns > 0;
}

// The seconds a clock text ("14:05", "-01:-40") stands for, or -1 when it
// does not read as one.
qint64 secondsIn(const QString &text)
{
    const QStringList parts = text.split(u':');
    if (parts.size() != 2)
        return -1;
    bool minutesRead = false;
    bool secondsRead = false;
    const qint64 minutes = parts[0].toLongLong(&minutesRead);
    const qint64 seconds = parts[1].toLongLong(&secondsRead);
    if (!minutesRead || !secondsRead)
        return -1;
    return minutes * 60 + seconds;
}

} // namespace

void exposeReadOnlyText(QWidget *box, const QString &name)
{
    if (!name.isEmpty())
        box->setAccessibleName(name);
    replaceInterface(box, new ReadOnlyTextAccessible(box));
}

QString clockName()
{
    return u"Время до конца теста"_s;
}

void exposeClock(QLabel *clock, QLabel *caption)
{
    // A label with a name of its own reports no name change when its text
    // changes; the caption is the reader's label for it.
    clock->setAccessibleName(clockName());
    caption->setBuddy(clock);
    replaceInterface(clock, new ClockAccessible(clock));
}

void describeQuestion(QWidget *window, QWidget *focusHolder, const QString &question)
{
    window->setAccessibleDescription(question);
    focusHolder->setAccessibleDescription(question);
#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
    speakerOf(window);
#endif
}

void sayQuestion(QWidget *window, const QString &question)
{
    if (!readerListening())
        return;
    if (g_announced)
        g_announced->append(question);
#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
    QWidget *speaker = speakerOf(window);
    speaker->setProperty("message", question);
    QAccessibleEvent shown(speaker, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
#else
    // The description change of the control with the focus says it.
    Q_UNUSED(window);
#endif
}

TimeAnnouncer::TimeAnnouncer(QWidget *window, QLabel *clock)
    : QObject(window)
    , m_clock(clock)
{
    auto *key = new QShortcut(QKeySequence(Qt::Key_F2), window);
    key->setContext(Qt::WindowShortcut);
    connect(key, &QShortcut::activated, this, [this] { announce(true); });
    m_clock->installEventFilter(this);
}

QString TimeAnnouncer::message(const QString &clockText)
{
    return clockName() + u" "_s + clockText;
}

void TimeAnnouncer::clockChanged(const QString &text)
{
    const qint64 seconds = secondsIn(text);
    const bool crossed = m_lastSeconds > 60 && seconds >= 0 && seconds <= 60;
    if (seconds >= 0)
        m_lastSeconds = seconds;
    if (crossed && !m_minuteAnnounced) {
        m_minuteAnnounced = true;
        announce(false);
    }
}

void TimeAnnouncer::announce(bool urgent)
{
    // Nothing changes on screen when no reader listens.
    if (!readerListening())
        return;
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    const QString said = message(m_clock->text());
    if (g_announced)
        g_announced->append(said);
    QAccessibleAnnouncementEvent event(m_clock, said);
    event.setPoliteness(urgent ? QAccessible::AnnouncementPoliteness::Assertive
                               : QAccessible::AnnouncementPoliteness::Polite);
    QAccessible::updateAccessibility(&event);
#else
    Q_UNUSED(urgent);
    // Without an announcement the reader is given the clock as the focus: it
    // reads the clock's name and time.
    if (m_clock->hasFocus()) {
        moveFocusBack();
        return;
    }
    if (g_announced)
        g_announced->append(message(m_clock->text()));
    m_back = QApplication::focusWidget();
    m_clock->setFocus(Qt::OtherFocusReason);
#endif
}

void TimeAnnouncer::moveFocusBack()
{
    if (m_back && m_back->isVisible() && m_back->window() == m_clock->window())
        m_back->setFocus(Qt::OtherFocusReason);
    else
        m_clock->clearFocus();
    m_back.clear();
}

bool TimeAnnouncer::eventFilter(QObject *watched, QEvent *event)
{
    // The clock holds the focus only for the reader's sake: the next key goes
    // back to where the examinee was and acts there. F2 itself is a shortcut
    // and comes to announce() instead.
    if (watched == m_clock && event->type() == QEvent::KeyPress && m_clock->hasFocus()) {
        const QPointer<QWidget> back = m_back;
        moveFocusBack();
        if (back && back->hasFocus()) {
            auto *key = static_cast<QKeyEvent *>(event);
            QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->nativeScanCode(),
                           key->nativeVirtualKey(), key->nativeModifiers(), key->text(),
                           key->isAutoRepeat(), static_cast<quint16>(key->count()));
            QCoreApplication::sendEvent(back, &copy);
        }
        return true;
    }
    return QObject::eventFilter(watched, event);
}

ReaderStandIn::ReaderStandIn()
    : m_earlier(g_announced)
{
    ++g_standIns;
    g_announced = &m_announced;
}

ReaderStandIn::~ReaderStandIn()
{
    --g_standIns;
    g_announced = m_earlier;
}

} // namespace zant::ui
