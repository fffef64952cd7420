#include "secret_box.h"

#include <QAccessible>
#include <QLineEdit>
#include <algorithm>
#include <cstring>

namespace zant::ui {

namespace {

// Commands the undo history holds room for: a key adds one or two, so the
// longest entry, mended a few times, stays well within it.
constexpr int kHistoryRoom = 512;
// Characters the text holds room for; the boxes take at most ten.
constexpr int kTextRoom = 32;

// While it lives, nothing a box does reaches a screen reader: refilling a
// box is no typing, and its filler would be read out as masks.
class Unheard
{
public:
    Unheard()
        : m_earlier(QAccessible::installUpdateHandler([](QAccessibleEvent *) {}))
    {}
    ~Unheard() { QAccessible::installUpdateHandler(m_earlier); }
    Unheard(const Unheard &) = delete;
    Unheard &operator=(const Unheard &) = delete;

private:
    QAccessible::UpdateHandler m_earlier;
};

// What a reader is told of a masked box's text: its length, the cursor and
// the selection, never a character.
struct Extent
{
    int length = 0;
    int cursor = 0;
    int selectionStart = -1;
    int selectionLength = 0;
};

Extent extentOf(const QLineEdit *box)
{
    // The length is read without taking a copy of the text.
    return {static_cast<int>(box->text().size()), box->cursorPosition(), box->selectionStart(),
            box->selectionLength()};
}

// The change between two extents, told with masks: what went out (a
// selection typed over, a character deleted), what came in, and the cursor.
void tellMasked(QLineEdit *box, const Extent &before, const Extent &after)
{
    if (!QAccessible::isActive())
        return;
    const int removed = before.selectionLength > 0 ? before.selectionLength
                                                   : std::max(0, before.length - after.length);
    const int at =
        before.selectionLength > 0 ? before.selectionStart : std::min(before.cursor, after.cursor);
    const int inserted = std::max(0, after.length - (before.length - removed));
    if (removed > 0) {
        QAccessibleTextRemoveEvent event(box, at, QString(removed, u'*'));
        QAccessible::updateAccessibility(&event);
    }
    if (inserted > 0) {
        QAccessibleTextInsertEvent event(box, at, QString(inserted, u'*'));
        QAccessible::updateAccessibility(&event);
    }
    if (after.selectionStart != before.selectionStart ||
        after.selectionLength != before.selectionLength) {
        const int start = after.selectionLength > 0 ? after.selectionStart : after.cursor;
        QAccessibleTextSelectionEvent event(box, start, start + after.selectionLength);
        QAccessible::updateAccessibility(&event);
    }
    if (after.cursor != before.cursor || removed > 0 || inserted > 0) {
        QAccessibleTextCursorEvent event(box, after.cursor);
        QAccessible::updateAccessibility(&event);
    }
}

// A masked box: keys and input methods edit it unheard, and what changed is
// told with masks. Its class for a reader and for the style is QLineEdit's.
class MaskedBox final : public QLineEdit
{
public:
    using QLineEdit::QLineEdit;

protected:
    bool event(QEvent *event) override
    {
        // The same way whether a reader listens or not (nothing is told
        // when none does).
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::InputMethod)
            return QLineEdit::event(event);
        const Extent before = extentOf(this);
        bool handled = false;
        {
            const Unheard quiet;
            handled = QLineEdit::event(event);
        }
        tellMasked(this, before, extentOf(this));
        return handled;
    }
};

// Fills the undo history with harmless commands in the storage it already
// has, overwriting what earlier keys left there, then empties the box into a
// text with room of its own.
void refill(QLineEdit *box)
{
    const Unheard quiet;
    const int longest = box->maxLength();
    box->setMaxLength(kHistoryRoom);
    box->setText(QString());
    // Nothing of the filler is shown, so none of it is laid out either. Only
    // now, with the text gone: the change of mode may copy the text.
    const QLineEdit::EchoMode echo = box->echoMode();
    box->setEchoMode(QLineEdit::NoEcho);
    box->insert(QString(kHistoryRoom, u'*'));
    // setText clears the history's entries but keeps its storage. The box is
    // emptied before its mode comes back, so no mask is laid out either.
    box->setMaxLength(longest);
    box->setText(QString());
    box->setEchoMode(echo);
    QString room;
    room.reserve(kTextRoom);
    box->setText(room);
}

} // namespace

void wipeWholeBuffer(QString &text)
{
    if (text.isNull() || !text.isDetached()) {
        text = QString();
        return;
    }
    // The whole allocation: before the first character too, where a
    // deletion at the front leaves the old ones, and beyond the last.
    QString::DataPointer &data = text.data_ptr();
    char16_t *const start = data.data() - data.freeSpaceAtBegin();
    ::explicit_bzero(start,
                     static_cast<std::size_t>(data.constAllocatedCapacity()) * sizeof(char16_t));
    text = QString();
}

QLineEdit *newMaskedBox(const QString &text)
{
    return new MaskedBox(text);
}

void prepareSecretBox(QLineEdit *box)
{
    refill(box);
}

__attribute__((noinline)) void scrubStack()
{
    // Argon2's own frames are small; its large blocks are on the heap and
    // hold no text.
    unsigned char below[64 * 1024];
    ::explicit_bzero(below, sizeof below);
    // Keeps the compiler from dropping the write as dead.
    asm volatile("" : : "r"(below) : "memory");
}

SecretText readSecret(const QLineEdit *box)
{
    // The copy shares the box's buffer, which the box keeps; only the
    // secret's own characters are new.
    const QString held = box->text();
    return SecretText(held);
}

SecretText takeSecret(QLineEdit *box)
{
    // Shares the box's buffer until the box lets go of it below.
    QString held = box->text();
    SecretText secret(held);
    refill(box);
    wipeWholeBuffer(held);
    return secret;
}

} // namespace zant::ui
