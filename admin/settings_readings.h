#pragma once

#include <QStringView>
#include <QtGlobal>
#include <optional>

namespace zant {

// What the settings boxes hold when the program starts.
inline constexpr int kDefaultQuestionCount = 20;
inline constexpr qint32 kDefaultTimeLimit = 900;

// Numbers typed in the settings boxes. The texts themselves stay exactly as
// typed; a reading converts the current text each time it is needed.
//
// A text reads as a number when, after blanks around it, it is plain decimal
// digits with an optional leading minus and at most one decimal separator,
// point or comma ("5.5" and "5,5" alike), with at least one digit. Anything
// else does not read: the empty text, letters, exponents ("1e3"), "inf",
// "nan", a plus sign, several separators.

// A text that reads as a number, taken apart: views into the text, so that a
// secret read this way (the confirmation code) is never copied.
struct DecimalParts
{
    bool negative = false;
    QStringView integerDigits;  // may be empty (".5")
    QStringView fractionDigits; // empty without a separator or digits after it
};
std::optional<DecimalParts> splitDecimal(QStringView text);

// The number of questions: the value as a double, not rounded.
std::optional<double> readQuestionCount(QStringView text);

// The time limit in seconds: the value rounded to the nearest whole number, a
// half to the even neighbour ("90.5" is 90, "91.5" is 92); it does not read
// when the rounded value lies outside the signed 32-bit range.
std::optional<qint32> readTimeLimit(QStringView text);

} // namespace zant
