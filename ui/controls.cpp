#include "controls.h"

#include "look.h"
#include "secret_box.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace zant::ui {

QLabel *makeLabel(QWidget *window, const Place &place, const QString &text, Qt::Alignment alignment)
{
    auto *label = new QLabel(text, window);
    put(label, place);
    label->setFont(fixedTextFont());
    label->setAlignment(alignment);
    return label;
}

QLineEdit *makeEntry(QWidget *window, const Place &place, Entry kind, const QString &text)
{
    // A box lays its text out as soon as it is made, in the application's
    // font, and again in the font it gets from its window, before any font
    // of its own. Made without a window while the application's font is the
    // controls' one, it is laid out only in the face and size it shows, and
    // the toolkit's default size is not loaded for nothing (a whole face's
    // loading, before the first window is shown). A masked box shows
    // nothing but its masks.
    const QFont font = kind == Entry::Masked ? fixedTextFont() : windowFont();
    const QFont applicationFont = QApplication::font();
    QApplication::setFont(font);
    QLineEdit *entry = kind == Entry::Masked ? newMaskedBox(text) : new QLineEdit(text);
    entry->setFont(font);
    QApplication::setFont(applicationFont);
    entry->setParent(window);
    put(entry, place);
    switch (kind) {
    case Entry::Masked:
        // One "*" a character (the style's mask), at most ten characters.
        entry->setEchoMode(QLineEdit::Password);
        entry->setMaxLength(10);
        break;
    case Entry::Centred:
        entry->setAlignment(Qt::AlignCenter);
        break;
    case Entry::Plain:
        break;
    }
    return entry;
}

QPushButton *makeButton(QWidget *window, const Place &place, const QString &caption,
                        Default isDefault)
{
    auto *button = new QPushButton(caption, window);
    put(button, place);
    button->setFont(fixedTextFont());
    // A button that is not the default one must not become it when it takes
    // the focus either, or Enter in a text box would press it.
    button->setAutoDefault(isDefault == Default::Yes);
    button->setDefault(isDefault == Default::Yes);
    return button;
}

} // namespace zant::ui
