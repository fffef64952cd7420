#pragma once

#include <QString>
#include <QStringView>

namespace zant {

// The character that starts at index i of text: a surrogate pair is one
// character of two units; a lone surrogate stands for itself, one unit.
struct CodePoint
{
    char32_t value = 0;
    qsizetype size = 1;
};
CodePoint codePointAt(QStringView text, qsizetype i);

// NUL, the C0 controls 1 to 31 and DEL: what never belongs in a line of text,
// a path or a name.
constexpr bool isControlCharacter(char32_t c)
{
    return c < 0x20 || c == 0x7F;
}
bool hasControlCharacter(QStringView text);

// Whether Windows-1251 holds the character: the code page's repertoire, taken
// from its decoder so that the table and the encoder cannot disagree. Byte
// 0x98 is undefined there although ICU maps it to U+0098: not held.
bool isInWindows1251(char32_t c);

// A path as the programs show it in a message.
QString shownPath(const QString &path);

// The system's reason for an errno, in Russian for the errors a user meets
// (no such file, permission denied, no space, read-only, busy, not a folder,
// is a folder, quota, an input/output error, timed out, and a few more),
// else the system's own text. Lower case, without a full stop, to follow a
// colon. Every message of the programs that carries an errno uses it.
QString systemErrorText(int error);

// Whether the text is a SHA-256 as the files hold it: 64 lower-case
// hexadecimal digits.
bool isSha256Hex(QStringView text);

} // namespace zant
