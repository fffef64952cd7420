#pragma once

#include "base/expected.h"
#include "question_bank.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <optional>

namespace zant {

// The first fault found in question data: the 1-based line it is on and what
// is wrong there, in plain English.
struct QuestionDataError
{
    int line = 0;
    QString fault;

    friend bool operator==(const QuestionDataError &, const QuestionDataError &) = default;
};

using QuestionData = Expected<QList<BankEntry>, QuestionDataError>;

// Reads question data: UTF-8 text, one entry per line, each line ended by a
// line feed and made of six TAB-separated fields (question, options A to D,
// answer). Every text must be non-empty, a single line without a blank at
// either end or a double blank, and made only of the characters the bank
// allows; the four options must be pairwise different and the answer must
// equal exactly one of them. Gives the entries in file order, or the first
// fault. Any bytes are safe input; the work is linear in their number.
QuestionData parseQuestionData(QByteArrayView utf8);

// Which characters a text may hold: the compiled-in bank's own small set, or
// every character Windows-1251 holds apart from the controls (a teacher's
// bank, which may hold Latin letters, quotes and brackets).
enum class TextCharacters
{
    Bank,
    Windows1251
};

// What is wrong with one entry, as data, so that each tool can word it in its
// own language. `field` is 0 for the question, 1 to 4 for the options A to D
// and 5 for the answer; SameOptions names the two options in `field` and
// `otherField`, Character the refused character, FieldCount the fields found.
struct EntryFault
{
    enum class Kind
    {
        EmptyLine,
        CarriageReturn,
        InvalidUtf8,
        FieldCount,
        EmptyText,
        BlankAtStart,
        BlankAtEnd,
        DoubleBlank,
        Character,
        AnswerMatchesNone,
        AnswerMatchesSeveral,
        SameOptions
    };
    Kind kind = Kind::EmptyLine;
    qsizetype field = 0;
    qsizetype otherField = 0;
    char32_t character = 0;
    qsizetype fieldCount = 0;
};

// The first fault of an entry's six texts, in the order parseQuestionData
// checks them: the texts field by field, the answer, the options pairwise.
std::optional<EntryFault> entryFault(const BankEntry &entry, TextCharacters characters);

// One line of question data, without its line feed: the entry, or its first
// fault.
Expected<BankEntry, EntryFault> readQuestionLine(QByteArrayView utf8Line,
                                                 TextCharacters characters);

// The fault in plain English, as bankgen reports it.
QString englishFaultText(const EntryFault &fault);

// "U+0041": how a fault names a character.
QString codePointName(char32_t c);

} // namespace zant
