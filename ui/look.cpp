#include "look.h"

#include "admin/messages.h"
#include "keyboard_focus.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPalette>
#include <QProxyStyle>
#include <QSpacerItem>
#include <QStyle>
#include <QStyleFactory>
#include <QTranslator>
#ifdef __GLIBC__
#include <malloc.h>
#endif

using namespace Qt::StringLiterals;

namespace zant::ui {

namespace {

const QString kFace = u"MS Sans Serif"_s;
const QString kSubstitute = u"Liberation Sans"_s;

class ProgramStyle final : public QProxyStyle
{
public:
    ProgramStyle()
        : QProxyStyle(QStyleFactory::create(u"Fusion"_s))
    {}

    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        switch (hint) {
        case SH_LineEdit_PasswordCharacter:
            return u'*';
        case SH_UnderlineShortcut:
            return 1;
        case SH_DialogButtonLayout:
            // Yes before No, whatever the desktop would order.
            return QDialogButtonBox::WinLayout;
        default:
            return QProxyStyle::styleHint(hint, option, widget, returnData);
        }
    }
};

// The window manager draws a box's title in a font of its own, which the
// program cannot ask for; the box is made at least as wide as the title in
// the windows' face, bold at a title bar's size, with room for the frame's
// buttons beside it. Qt sizes a message box to its layout, so the width is
// a spacer below the rest.
void fitTitle(QMessageBox &box)
{
    QFont titleFont = windowFont(10.0);
    titleFont.setBold(true);
    const int width = QFontMetrics(titleFont).horizontalAdvance(box.windowTitle()) + 120;
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout()))
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
}

// A reader reads an alert with the labels in it (Orca 43) or with its
// description first (Orca 48, which then reads no label): the message is
// both.
void tellText(QMessageBox &box)
{
    box.setAccessibleDescription(box.text());
}

} // namespace

QString programTitle()
{
    return kMessageTitle.toString();
}

QFont windowFont(qreal pointSize)
{
    QFont font(kFace);
    font.setPointSizeF(pointSize);
    font.setWeight(QFont::Normal);
    return font;
}

QFont fixedTextFont()
{
    QFont font = windowFont();
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

QFont defaultFont()
{
    return windowFont(8.0);
}

void useReadableDisabledText(QWidget *control)
{
    QPalette colours = control->palette();
    colours.setColor(QPalette::Disabled, QPalette::Text, QColor(0x40, 0x40, 0x40));
    control->setPalette(colours);
}

void prepareApplication(QApplication &app)
{
    QFont::insertSubstitution(kFace, kSubstitute);
    QApplication::setStyle(new ProgramStyle);
    QApplication::setFont(defaultFont());

    auto *translator = new QTranslator(&app);
    if (translator->load(u"qtbase_ru"_s, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
}

void showMessage(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::Warning, programTitle(), text, QMessageBox::Ok, parent);
    box.setObjectName(u"message"_s);
    tellText(box);
    fitTitle(box);
    takeKeyboardFocusWhenShown(&box);
    box.exec();
}

bool askToLeave(QWidget *parent)
{
    QMessageBox box(QMessageBox::Warning, programTitle(), u"Выйти из программы?"_s,
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setObjectName(u"exitPrompt"_s);
    box.setDefaultButton(QMessageBox::No);
    tellText(box);
    fitTitle(box);
    takeKeyboardFocusWhenShown(&box);
    return box.exec() == QMessageBox::Yes;
}

void prepareMessageIcon()
{
    static bool prepared = false;
    if (prepared)
        return;
    prepared = true;
    // Qt keeps what it found (the theme's folders, the icon's files); the
    // keys it read are freed at once, in the middle of the heap, where the
    // allocator would keep them.
    QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace zant::ui
