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

// A path as the programs show it in a message.
QString shownPath(const QString &path);

} // namespace zant
