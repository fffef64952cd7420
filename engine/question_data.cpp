#include "question_data.h"

#include "text.h"

#include <QStringDecoder>
#include <QStringList>
#include <array>
#include <climits>

namespace zant {

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype kFieldCount = 6;

constexpr std::array<const char16_t *, kFieldCount> kFieldNames = {
    u"question", u"option A", u"option B", u"option C", u"option D", u"answer"};

QString fieldName(qsizetype field)
{
    return QString::fromUtf16(kFieldNames[static_cast<std::size_t>(field)]);
}

// The characters a bank text may hold: Cyrillic letters, digits, the blank,
// the Latin capitals of Roman numerals and a few punctuation marks. All of
// them have a code in Windows-1251, which the results side relies on.
bool isAllowed(char32_t c)
{
    if ((c >= U'А' && c <= U'я') || c == U'Ё' || c == U'ё')
        return true;
    if (c >= U'0' && c <= U'9')
        return true;
    switch (c) {
    case U' ':
    case U'I':
    case U'V':
    case U'X':
    case U',':
    case U'-':
    case U'.':
    case U'/':
    case U';':
    case U'?':
    case U'%':
    case U'…':
        return true;
    default:
        return false;
    }
}

QString codePointName(char32_t c)
{
    return u"U+"_s + QString::number(static_cast<uint>(c), 16).toUpper().rightJustified(4, u'0');
}

// The fault in one text, or an empty string when the text is acceptable.
QString textFault(QStringView text, const QString &name)
{
    if (text.isEmpty())
        return name + u" is empty"_s;
    if (text.front() == u' ')
        return u"blank at the start of "_s + name;
    if (text.back() == u' ')
        return u"blank at the end of "_s + name;
    if (text.contains(u"  "))
        return u"double blank in "_s + name;
    for (qsizetype i = 0; i < text.size();) {
        const CodePoint c = codePointAt(text, i);
        if (!isAllowed(c.value))
            return u"character "_s + codePointName(c.value) + u" not allowed in "_s + name;
        i += c.size;
    }
    return {};
}

QString letterOf(qsizetype option)
{
    return QString(QChar(u'A' + static_cast<char16_t>(option)));
}

// The fault in one line's bytes (without its line feed), or an empty string;
// on success the entry is stored in `entry`.
QString lineFault(QByteArrayView bytes, BankEntry &entry)
{
    if (bytes.isEmpty())
        return u"empty line"_s;
    if (bytes.contains('\r'))
        return u"carriage return in the line"_s;

    // Stateless: an incomplete sequence at the end of the line is an error,
    // not something to finish on the next line. An initial byte order mark
    // is kept as a character so that the character check refuses it.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    const QString line = decoder.decode(bytes);
    if (decoder.hasError())
        return u"invalid UTF-8"_s;

    const QStringList fields = line.split(u'\t');
    if (fields.size() != kFieldCount)
        return QString::number(fields.size()) + u" fields instead of 6"_s;

    for (qsizetype field = 0; field < kFieldCount; ++field) {
        QString fault = textFault(fields[field], fieldName(field));
        if (!fault.isEmpty())
            return fault;
    }

    // Options are fields 1 to 4, the answer field 5.
    qsizetype matches = 0;
    for (qsizetype option = 1; option <= 4; ++option) {
        if (fields[option] == fields[5])
            ++matches;
    }
    if (matches == 0)
        return u"answer equals no option"_s;
    if (matches > 1)
        return u"answer equals more than one option"_s;

    for (qsizetype first = 1; first <= 4; ++first) {
        for (qsizetype second = first + 1; second <= 4; ++second) {
            if (fields[first] == fields[second])
                return u"options "_s + letterOf(first - 1) + u" and "_s + letterOf(second - 1) +
                       u" are the same"_s;
        }
    }

    entry = BankEntry{fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]};
    return {};
}

} // namespace

QuestionData parseQuestionData(QByteArrayView utf8)
{
    // Line numbers are ints; a file this large is no question file anyway.
    if (utf8.size() >= INT_MAX)
        return QuestionDataError{1, u"file too large"_s};

    QList<BankEntry> entries;
    qsizetype start = 0;
    int line = 1;
    while (start < utf8.size()) {
        const qsizetype end = utf8.indexOf('\n', start);
        if (end < 0)
            return QuestionDataError{line, u"no line feed at the end of the line"_s};

        BankEntry entry;
        const QString fault = lineFault(utf8.sliced(start, end - start), entry);
        if (!fault.isEmpty())
            return QuestionDataError{line, fault};
        entries.append(entry);

        start = end + 1;
        ++line;
    }
    return entries;
}

} // namespace zant
