#include "text.h"

#include <QByteArray>
#include <QChar>
#include <QDir>
#include <QStringDecoder>
#include <algorithm>
#include <bitset>

namespace zant {

CodePoint codePointAt(QStringView text, qsizetype i)
{
    const QChar c = text[i];
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
        return {QChar::surrogateToUcs4(c, text[i + 1]), 2};
    return {c.unicode(), 1};
}

bool hasControlCharacter(QStringView text)
{
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return isControlCharacter(c.unicode()); });
}

bool isInWindows1251(char32_t c)
{
    static const std::bitset<0x10000> held = [] {
        std::bitset<0x10000> repertoire;
        QByteArray everyByte(256, '\0');
        for (int b = 0; b < 256; ++b)
            everyByte[b] = static_cast<char>(b);
        QStringDecoder decoder("windows-1251");
        const QString decoded = decoder.decode(everyByte);
        if (decoded.size() == everyByte.size() && !decoder.hasError()) {
            for (const QChar character : decoded)
                repertoire.set(character.unicode());
        }
        repertoire.reset(0x0098);
        return repertoire;
    }();
    return c <= 0xFFFF && held.test(c);
}

QString shownPath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

bool isSha256Hex(QStringView text)
{
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](QChar c) {
               return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
           });
}

} // namespace zant
