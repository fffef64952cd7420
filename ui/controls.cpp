#include "controls.h"

#include "look.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace zant::ui {

QLabel *makeLabel(QWidget *window, const Place &place, const QString &text, Qt::Alignment alignment)
{
    auto *label = new QLabel(text, window);
    put(label, place);
    label->setFont(windowFont());
    label->setAlignment(alignment);
    return label;
}

QLineEdit *makeEntry(QWidget *window, const Place &place, Entry kind, const QString &text)
{
    auto *entry = new QLineEdit(text, window);
    put(entry, place);
    entry->setFont(windowFont());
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
    button->setFont(windowFont());
    // A button that is not the default one must not become it when it takes
    // the focus either, or Enter in a text box would press it.
    button->setAutoDefault(isDefault == Default::Yes);
    button->setDefault(isDefault == Default::Yes);
    return button;
}

} // namespace zant::ui
