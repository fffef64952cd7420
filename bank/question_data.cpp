#include "question_data.h"

#include "base/text.h"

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
bool isAllowedInBank(char32_t c)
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

bool isAllowed(char32_t c, TextCharacters characters)
{
    if (characters == TextCharacters::Bank)
        return isAllowedInBank(c);
    return !isControlCharacter(c) && isInWindows1251(c);
}

// The fault in one text, if any.
std::optional<EntryFault> textFault(QStringView text, qsizetype field, TextCharacters characters)
{
    using Kind = EntryFault::Kind;
    if (text.isEmpty())
        return EntryFault{Kind::EmptyText, field};
    if (text.front() == u' ')
        return EntryFault{Kind::BlankAtStart, field};
    if (text.back() == u' ')
        return EntryFault{Kind::BlankAtEnd, field};
    if (text.contains(u"  "))
        return EntryFault{Kind::DoubleBlank, field};
    for (qsizetype i = 0; i < text.size();) {
        const CodePoint c = codePointAt(text, i);
        if (!isAllowed(c.value, characters))
            return EntryFault{Kind::Character, field, 0, c.value};
        i += c.size;
    }
    return std::nullopt;
}

QString letterOf(qsizetype option)
{
    return QString(QChar(u'A' + static_cast<char16_t>(option)));
}

} // namespace

QString codePointName(char32_t c)
{
    return u"U+"_s + QString::number(static_cast<uint>(c), 16).toUpper().rightJustified(4, u'0');
}

std::optional<EntryFault> entryFault(const BankEntry &entry, TextCharacters characters)
{
    using Kind = EntryFault::Kind;
    const std::array<const QString *, kFieldCount> fields = {&entry.question, &entry.optionA,
                                                             &entry.optionB,  &entry.optionC,
                                                             &entry.optionD,  &entry.answer};
    for (qsizetype field = 0; field < kFieldCount; ++field) {
        if (auto fault = textFault(*fields[static_cast<std::size_t>(field)], field, characters))
            return fault;
    }

    // Options are fields 1 to 4, the answer field 5.
    qsizetype matches = 0;
    for (std::size_t option = 1; option <= 4; ++option) {
        if (*fields[option] == entry.answer)
            ++matches;
    }
    if (matches == 0)
        return EntryFault{Kind::AnswerMatchesNone, 5};
    if (matches > 1)
        return EntryFault{Kind::AnswerMatchesSeveral, 5};

    for (qsizetype first = 1; first <= 4; ++first) {
        for (qsizetype second = first + 1; second <= 4; ++second) {
            if (*fields[static_cast<std::size_t>(first)] ==
                *fields[static_cast<std::size_t>(second)])
                return EntryFault{Kind::SameOptions, first, second};
        }
    }
    return std::nullopt;
}

Expected<BankEntry, EntryFault> readQuestionLine(QByteArrayView bytes, TextCharacters characters)
{
    using Kind = EntryFault::Kind;
    if (bytes.isEmpty())
        return EntryFault{Kind::EmptyLine};
    if (bytes.contains('\r'))
        return EntryFault{Kind::CarriageReturn};

    // Stateless: an incomplete sequence at the end of the line is an error,
    // not something to finish on the next line. An initial byte order mark
    // is kept as a character so that the character check refuses it.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    const QString line = decoder.decode(bytes);
    if (decoder.hasError())
        return EntryFault{Kind::InvalidUtf8};

    const QStringList fields = line.split(u'\t');
    if (fields.size() != kFieldCount)
        return EntryFault{Kind::FieldCount, 0, 0, 0, fields.size()};

    BankEntry entry{fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]};
    if (auto fault = entryFault(entry, characters))
        return *fault;
    return entry;
}

QString englishFaultText(const EntryFault &fault)
{
    using Kind = EntryFault::Kind;
    switch (fault.kind) {
    case Kind::EmptyLine:
        return u"empty line"_s;
    case Kind::CarriageReturn:
        return u"carriage return in the line"_s;
    case Kind::InvalidUtf8:
        return u"invalid UTF-8"_s;
    case Kind::FieldCount:
        return QString::number(fault.fieldCount) + u" fields instead of 6"_s;
    case Kind::EmptyText:
        return fieldName(fault.field) + u" is empty"_s;
    case Kind::BlankAtStart:
        return u"blank at the start of "_s + fieldName(fault.field);
    case Kind::BlankAtEnd:
        return u"blank at the end of "_s + fieldName(fault.field);
    case Kind::DoubleBlank:
        return u"double blank in "_s + fieldName(fault.field);
    case Kind::Character:
        return u"character "_s + codePointName(fault.character) + u" not allowed in "_s +
               fieldName(fault.field);
    case Kind::AnswerMatchesNone:
        return u"answer equals no option"_s;
    case Kind::AnswerMatchesSeveral:
        return u"answer equals more than one option"_s;
    case Kind::SameOptions:
        return u"options "_s + letterOf(fault.field - 1) + u" and "_s +
               letterOf(fault.otherField - 1) + u" are the same"_s;
    }
    return {};
}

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

        auto read = readQuestionLine(utf8.sliced(start, end - start), TextCharacters::Bank);
        if (!read)
            return QuestionDataError{line, englishFaultText(read.error())};
        entries.append(std::move(read).value());

        start = end + 1;
        ++line;
    }
    return entries;
}

} // namespace zant
