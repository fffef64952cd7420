#pragma once

#include "sitting/standard_error.h"

#include <QFont>
#include <QString>

class QApplication;
class QWidget;

namespace zant::ui {

// The caption of the program and of its message boxes.
QString programTitle();

// The windows' font: "MS Sans Serif", regular, at the given size. Where the
// face is missing (every Linux desktop), Liberation Sans stands in: it has
// Cyrillic, and its Arial metrics keep every caption inside its control.
QFont windowFont(qreal pointSize = 13.5);

// The windows' font for text the program alone decides: the captions of
// labels and buttons, and the masks of a password box. Every character of
// it is in the face, so Qt is told to look for no fallback face for it, and
// neither asks fontconfig for the fallbacks of each script nor builds a
// merged engine. Text an examinee types and sees keeps windowFont().
QFont fixedTextFont();

// The font of everything a window gives no font of its own (the question
// window's OK, the message boxes): the windows' face at the toolkit's
// default 8 pt. Without it Qt takes fontconfig's sans-serif, which is a
// monospaced face where only the package's fonts are installed.
QFont defaultFont();

// Disabled texts the user still has to read (the question and its options,
// the results) are drawn in this dark grey instead of the style's faint one.
void useReadableDisabledText(QWidget *control);

// Application-wide look: the style (with "*" as the password mask, access
// keys always underlined, Yes before No), the font substitute and the
// default font, and Qt's Russian translation for the standard buttons.
void prepareApplication(QApplication &app);

// A refusal or failure the user can correct: modal, exclamation icon, the
// program's title, one OK button.
void showMessage(QWidget *parent, const QString &text);

// The exit prompt: Yes and No, No the default. True for Yes.
bool askToLeave(QWidget *parent);

// Looks up the message boxes' exclamation icon ahead of the first box and
// gives the memory the lookup used back to the system; once, later calls do
// nothing. The lookup reads the icon theme's whole index (the hicolor
// theme's 3,800 lines become about a megabyte of keys for a moment) and
// loads the image plugins. Called while the program still holds little,
// it spares the exit prompt, which comes when the program holds most.
void prepareMessageIcon();

// One line on standard error, "zant-test: " before it (below the windows).
using zant::sayOnStandardError;

} // namespace zant::ui
