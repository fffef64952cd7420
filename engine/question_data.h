#pragma once

#include "question_bank.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <variant>

namespace zant {

// The first fault found in question data: the 1-based line it is on and what
// is wrong there, in plain English.
struct QuestionDataError
{
    int line = 0;
    QString fault;

    friend bool operator==(const QuestionDataError &, const QuestionDataError &) = default;
};

using QuestionData = std::variant<QList<BankEntry>, QuestionDataError>;

// Reads question data: UTF-8 text, one entry per line, each line ended by a
// line feed and made of six TAB-separated fields (question, options A to D,
// answer). Every text must be non-empty, a single line without a blank at
// either end or a double blank, and made only of the characters the bank
// allows; the four options must be pairwise different and the answer must
// equal exactly one of them. Gives the entries in file order, or the first
// fault. Any bytes are safe input; the work is linear in their number.
QuestionData parseQuestionData(QByteArrayView utf8);

} // namespace zant
