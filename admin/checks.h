#pragma once

#include <QString>
#include <QStringView>
#include <optional>

namespace zant {

// What a check gives the window: accepted, or the message to show in a
// message box (empty when accepted).
struct CheckResult
{
    bool accepted = false;
    QString message;
};

// The most questions a test may have.
inline constexpr int kMaxQuestionCount = 111;

// The settings window's OK: the two texts exactly as typed. The count is
// judged first; a time limit with a fraction is rounded, not refused.
CheckResult settingsCheck(QStringView questionCount, QStringView timeLimit);

// The identification window's OK: only the empty surname is refused; blanks
// count as characters.
CheckResult surnameCheck(QStringView surname);

// The decimal digits of a whole number written in plain ASCII digits only,
// without leading zeros ("007" gives "7", "000" gives "0"). Nothing for the
// empty text, a sign, a fraction, blanks or any other character.
std::optional<QString> wholeNumberDigits(QStringView text);

} // namespace zant
