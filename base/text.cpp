#include "text.h"

#include <QChar>
#include <QDir>
#include <algorithm>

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

QString shownPath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace zant
