#pragma once

#include "base/bank_size.h"

#include <QString>
#include <QStringView>

namespace zant {

// The title of every message box of the program.
inline constexpr QStringView kMessageTitle = u"Тест ЗАНТ 2008";

// The access gate refused a password entry.
inline constexpr QStringView kWrongPassword = u"Неверный пароль!";

// The settings check: a count above the most the bank can carry (111 for
// the compiled-in bank).
inline QString tooManyQuestions(int largestCount)
{
    using namespace Qt::StringLiterals;
    return u"Количество вопросов не может быть больше %1"_s.arg(largestCount);
}

// The settings check: a count that does not read as a number, is negative or
// has a fraction. A test ends by its count only for a whole number from 0.
inline QString questionCountNotWhole(int largestCount)
{
    using namespace Qt::StringLiterals;
    return u"Количество вопросов должно быть целым числом от 0 до %1"_s.arg(largestCount);
}

// The settings check: a time limit that does not read as a number, is
// negative or leaves the clock's 32-bit range. A fraction is rounded, so it
// is no reason to refuse.
inline constexpr QStringView kTimeLimitOutOfRange =
    u"Время на обдумывание должно быть числом секунд от 0 до 2147483647";

// The examinee's message when the installation's bank file cannot be used:
// at start, and at every press that would start a test.
inline QString bankUnusable(const QString &name, const QString &reason)
{
    using namespace Qt::StringLiterals;
    return u"Банк вопросов «%1» изменён или повреждён: %2; обратитесь к преподавателю"_s.arg(
        name, reason);
}

// The surname check.
inline constexpr QStringView kEnterSurname = u"Введите фамилию!";

} // namespace zant
