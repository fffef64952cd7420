#pragma once

// The texts a screen reader is given to speak, built from plain values: what
// a press shows, the count and the time limit, the time left, the end by
// time and the result. Nothing here looks at a window.

#include <QString>
#include <array>
#include <optional>

namespace zant::ui::spoken {

// A whole number of questions from the count setting; nothing for a count
// that does not read or is not a positive whole number (it is then left
// unsaid).
std::optional<int> wholeCount(std::optional<double> count);

// Before the first press: "20 вопросов, 15 минут" (the count left out when
// there is none).
QString countAndLimit(std::optional<int> count, int limitSeconds);

// After a press: "Вопрос 2 из 20.", the question, each option after its
// letter, and which option is checked ("Отмечен вариант C").
QString press(int number, std::optional<int> count, const QString &question,
              const std::array<QString, 4> &options, std::optional<int> checked);

// The option that is checked: "Отмечен вариант C"; with none, "Ни один
// вариант не отмечен".
QString checkedOption(std::optional<int> checked);

// The time left: "Осталось 14 минут 08 секунд", "Осталась 1 минута",
// "Осталось 45 секунд", "Время истекло" at zero or below.
QString timeLeft(qint64 seconds);

// Said once when one minute is left.
QString oneMinuteLeft();

// Said when the time has run out, before the result.
QString timeUp();

// The result: "Правильных ответов 3 из 20, оценка 2" (without "из" when the
// count is unknown).
QString result(const QString &score, std::optional<int> count, const QString &grade);

} // namespace zant::ui::spoken
