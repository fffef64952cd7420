#pragma once

#include "admin/secret.h"

class QLineEdit;

namespace zant::ui {

// A masked box (password, new password, code) keeps the typed text in its
// own string and every key in its undo history, and Qt lets both go without
// overwriting them. These two keep them in storage the box reuses and
// overwrite it when the text has been used.

// A masked box whose editing reaches a screen reader as masks. Qt puts each
// character typed into a masked box, and each one deleted from it, on the
// bus itself, where a reader speaks it; here the box edits unheard and then
// tells a reader as many masks ("*") as characters went in or out, and where
// the cursor is. What the keys do to the box is unchanged.
QLineEdit *newMaskedBox(const QString &text);

// Gives the box an empty text with room for its longest entry and an undo
// history already grown to its full length, so typing neither moves the text
// nor the history and leaves no copy behind. Done once when the box is made.
void prepareSecretBox(QLineEdit *box);

// The box's text as a secret of its own; the box is emptied, its text
// buffer and its undo history are overwritten, and it is prepared again.
SecretText takeSecret(QLineEdit *box);

// The box's text as a secret of its own; the box keeps it (a refused entry
// stays in view until its window is left).
SecretText readSecret(const QLineEdit *box);

// Overwrites every character a string's buffer holds, within its size or
// beyond it (what a backspace left), when the caller owns it alone.
void wipeWholeBuffer(QString &text);

// Overwrites the stack below the caller, where the calls it has returned
// from (a hash and its copies of the text) left their locals; threads keep
// their stacks for reuse after they end.
void scrubStack();

} // namespace zant::ui
