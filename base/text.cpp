#include "text.h"

#include <QByteArray>
#include <QChar>
#include <QDir>
#include <QStringDecoder>
#include <algorithm>
#include <bitset>
#include <cerrno>

using namespace Qt::StringLiterals;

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

QString systemErrorText(int error)
{
    switch (error) {
    case ENOENT:
        return u"нет такого файла или папки"_s;
    case EACCES:
    case EPERM:
        return u"нет прав доступа"_s;
    case ENOSPC:
        return u"на диске нет места"_s;
    case EDQUOT:
        return u"превышена квота на диске"_s;
    case EROFS:
        return u"файловая система только для чтения"_s;
    case EBUSY:
        return u"файл или папка заняты"_s;
    case ETXTBSY:
        return u"файл занят"_s;
    case ENOTDIR:
        return u"не папка"_s;
    case EISDIR:
        return u"это папка"_s;
    case EIO:
        return u"ошибка ввода-вывода"_s;
    case ETIMEDOUT:
        return u"время ожидания истекло"_s;
    case EEXIST:
        return u"файл уже существует"_s;
    case ENAMETOOLONG:
        return u"слишком длинное имя"_s;
    case ELOOP:
        return u"слишком много символьных ссылок"_s;
    case ENOTEMPTY:
        return u"папка не пуста"_s;
    case EXDEV:
        return u"разные файловые системы"_s;
    case EMFILE:
    case ENFILE:
        return u"открыто слишком много файлов"_s;
    case ENOMEM:
        return u"не хватает памяти"_s;
    case EFBIG:
        return u"файл слишком велик"_s;
    case ESTALE:
        return u"файл на сетевом диске больше недоступен"_s;
    case ENOTCONN:
    case ECONNABORTED:
    case EHOSTDOWN:
    case EHOSTUNREACH:
        return u"нет связи с сетевым диском"_s;
    default:
        return qt_error_string(error);
    }
}

bool isSha256Hex(QStringView text)
{
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](QChar c) {
               return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
           });
}

} // namespace zant
