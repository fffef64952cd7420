#include "accessibility.h"

#include "announcements.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTextEdit>
#include <optional>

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
        // Where a reader speaks a named label by its name alone, the time
        // comes with its description, read when it is asked for.
        if (t == QAccessible::Description)
            return TimeAnnouncer::message(content());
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

const char *const kQuietDescription = "quietDescription";

// A control whose description is read from a property of its own, so that
// setting it raises no event. A button keeps what Qt's own interface gives
// a reader: its caption as its name, its access key, its checked state and
// its press.
class QuietlyDescribed final : public QAccessibleWidget
{
public:
    QuietlyDescribed(QWidget *control, QAccessible::Role role)
        : QAccessibleWidget(control, role)
    {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Description)
            return widget()->property(kQuietDescription).toString();
        if (const QAbstractButton *b = button()) {
            if (t == QAccessible::Name && b->accessibleName().isEmpty())
                return QString(b->text()).remove(u'&');
            if (t == QAccessible::Accelerator)
                return QKeySequence::mnemonic(b->text()).toString(QKeySequence::NativeText);
        }
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        if (const QAbstractButton *b = button()) {
            s.pressed = b->isDown();
            s.checkable = b->isCheckable();
            s.checked = b->isChecked();
            if (const auto *push = qobject_cast<const QPushButton *>(b))
                s.defaultButton = push->isDefault();
        }
        return s;
    }

    QStringList actionNames() const override
    {
        QStringList names;
        if (const QAbstractButton *b = button(); b && b->isEnabled())
            names << (b->isCheckable() ? toggleAction() : pressAction());
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &action) override
    {
        QAbstractButton *b = button();
        if (b && b->isEnabled() && (action == pressAction() || action == toggleAction())) {
            // Later, from the event loop: a press may open a modal box, which
            // must not wait inside the reader's call.
            QMetaObject::invokeMethod(b, &QAbstractButton::click, Qt::QueuedConnection);
            return;
        }
        QAccessibleWidget::doAction(action);
    }

private:
    QAbstractButton *button() const { return qobject_cast<QAbstractButton *>(widget()); }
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

    // A reader says a notification with the window it is in first (its
    // title and description, the question again); one that belongs to the
    // application alone is said by itself.
    QAccessibleInterface *parent() const override
    {
        return QAccessible::queryAccessibleInterface(qApp);
    }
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
    // Hidden, so that it is not shown with its window: a notification shown
    // without a message is read as the bare word for one.
    speaker->hide();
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

// The seconds a clock text ("14:05", "-01:-40") stands for, or nothing when
// it does not read as one.
std::optional<qint64> secondsIn(const QString &text)
{
    const QStringList parts = text.split(u':');
    if (parts.size() != 2)
        return std::nullopt;
    bool minutesRead = false;
    bool secondsRead = false;
    const qint64 minutes = parts[0].toLongLong(&minutesRead);
    const qint64 seconds = parts[1].toLongLong(&secondsRead);
    if (!minutesRead || !secondsRead)
        return std::nullopt;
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

void describeQuietly(QWidget *control)
{
    const QAccessible::Role role = qobject_cast<QRadioButton *>(control) ? QAccessible::RadioButton
                                   : qobject_cast<QAbstractButton *>(control) ? QAccessible::Button
                                   : control->isWindow()                      ? QAccessible::Dialog
                                                                              : QAccessible::Client;
    replaceInterface(control, new QuietlyDescribed(control, role));
}

void setQuietDescription(QWidget *control, const QString &description)
{
    control->setProperty(kQuietDescription, description);
}

void describeQuestion(QWidget *window, QWidget *focusHolder, const QString &question)
{
    setQuietDescription(window, question);
    setQuietDescription(focusHolder, question);
#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
    speakerOf(window);
#endif
}

void say(QWidget *source, const QString &message, Urgency urgency)
{
    if (!readerListening())
        return;
    if (g_announced)
        g_announced->append(message);
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    QAccessibleAnnouncementEvent event(source, message);
    event.setPoliteness(urgency == Urgency::Now ? QAccessible::AnnouncementPoliteness::Assertive
                                                : QAccessible::AnnouncementPoliteness::Polite);
    QAccessible::updateAccessibility(&event);
#else
    Q_UNUSED(urgency);
    QWidget *speaker = speakerOf(source->window());
    speaker->setProperty("message", message);
    QAccessibleEvent shown(speaker, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
#endif
}

void tellTimeUp(QWidget *results)
{
    results->setAccessibleDescription(spoken::timeUp() + u". "_s +
                                      results->accessibleDescription());
}

TimeAnnouncer::TimeAnnouncer(QWidget *window, QLabel *clock)
    : QObject(window)
    , m_clock(clock)
{
    auto *key = new QShortcut(QKeySequence(Qt::Key_F2), window);
    key->setContext(Qt::WindowShortcut);
    connect(key, &QShortcut::activated, this, &TimeAnnouncer::announce);
}

QString TimeAnnouncer::message(const QString &clockText)
{
    const std::optional<qint64> seconds = secondsIn(clockText);
    if (!seconds)
        return clockName() + u" "_s + clockText;
    return spoken::timeLeft(*seconds);
}

void TimeAnnouncer::clockChanged(const QString &text)
{
    const std::optional<qint64> seconds = secondsIn(text);
    const bool crossed = m_lastSeconds > 60 && seconds && *seconds >= 0 && *seconds <= 60;
    if (seconds)
        m_lastSeconds = *seconds;
    if (crossed && !m_minuteAnnounced) {
        m_minuteAnnounced = true;
        say(m_clock, spoken::oneMinuteLeft(), Urgency::Politely);
    }
}

void TimeAnnouncer::announce()
{
    const QString shown = m_clock->text();
    say(m_clock, shown.isEmpty() ? m_beforeStart : message(shown), Urgency::Now);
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
