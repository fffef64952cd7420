#pragma once

#include "base/bank_size.h"
#include "base/expected.h"

#include <QString>
#include <QStringView>
#include <optional>

namespace zant {

// A check gives the window nothing when the entry is accepted, or the message
// to show in a message box.

// The settings window's OK: the two texts exactly as typed. The count is
// judged first, against the most the test's bank can carry (111 for the
// compiled-in bank); a time limit with a fraction is rounded, not refused.
Expected<> settingsCheck(QStringView questionCount, QStringView timeLimit,
                         int largestCount = kMaxQuestionCount);

// The question count the settings start with when nothing else is set: 20,
// or the most the bank can carry when that is fewer.
int defaultQuestionCount(int largestCount);

// The identification window's OK: only the empty surname is refused; blanks
// count as characters.
Expected<> surnameCheck(QStringView surname);

// The decimal digits of a whole number written in plain ASCII digits only,
// without leading zeros ("007" gives "7", "000" gives "0"). Nothing for the
// empty text, a sign, a fraction, blanks or any other character.
std::optional<QString> wholeNumberDigits(QStringView text);

} // namespace zant
