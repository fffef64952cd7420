#include "announcements.h"

#include <QStringList>
#include <cmath>

using namespace Qt::StringLiterals;

namespace zant::ui::spoken {

namespace {

const QString kLetters[4] = {u"A"_s, u"B"_s, u"C"_s, u"D"_s};

// The Russian noun for a number: one (1, 21, 101), few (2 to 4, 22 to 24)
// or many (the rest, 11 to 14 among them).
QString counted(qint64 n, const QString &one, const QString &few, const QString &many)
{
    const qint64 last = n % 10;
    const qint64 lastTwo = n % 100;
    if (last == 1 && lastTwo != 11)
        return one;
    if (last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14))
        return few;
    return many;
}

bool endsSentence(const QString &text)
{
    return text.endsWith(u'.') || text.endsWith(u'?') || text.endsWith(u'!') ||
           text.endsWith(u'…') || text.endsWith(u':');
}

// A text as a sentence of its own: trimmed, with a full stop when it has no
// ending of its own.
QString sentence(const QString &text)
{
    QString trimmed = text.simplified();
    if (!trimmed.isEmpty() && !endsSentence(trimmed))
        trimmed += u'.';
    return trimmed;
}

QString minutes(qint64 n)
{
    return QString::number(n) + u" "_s + counted(n, u"минута"_s, u"минуты"_s, u"минут"_s);
}

} // namespace

std::optional<int> wholeCount(std::optional<double> count)
{
    if (!count || !std::isfinite(*count) || *count < 1.0 || *count > 1e6 ||
        std::floor(*count) != *count)
        return std::nullopt;
    return static_cast<int>(*count);
}

QString countAndLimit(std::optional<int> count, int limitSeconds)
{
    QStringList parts;
    if (count)
        parts << QString::number(*count) + u" "_s +
                     counted(*count, u"вопрос"_s, u"вопроса"_s, u"вопросов"_s);
    const int limitMinutes = limitSeconds / 60;
    const int rest = limitSeconds % 60;
    QString limit;
    if (limitMinutes > 0)
        limit = minutes(limitMinutes);
    if (rest != 0 || limitMinutes <= 0) {
        if (!limit.isEmpty())
            limit += u" "_s;
        limit +=
            QString::number(rest) + u" "_s + counted(rest, u"секунда"_s, u"секунды"_s, u"секунд"_s);
    }
    parts << limit;
    return parts.join(u", "_s);
}

QString checkedOption(std::optional<int> checked)
{
    if (!checked || *checked < 0 || *checked > 3)
        return u"Ни один вариант не отмечен"_s;
    return u"Отмечен вариант "_s + kLetters[*checked];
}

QString press(int number, std::optional<int> count, const QString &question,
              const std::array<QString, 4> &options, std::optional<int> checked)
{
    QString heading = u"Вопрос "_s + QString::number(number);
    if (count)
        heading += u" из "_s + QString::number(*count);
    QStringList said{heading + u"."_s, sentence(question)};
    for (std::size_t i = 0; i < options.size(); ++i)
        said << kLetters[i] + u": "_s + sentence(options[i]);
    said << checkedOption(checked);
    return said.join(u' ');
}

QString timeLeft(qint64 seconds)
{
    if (seconds <= 0)
        return timeUp();
    const qint64 wholeMinutes = seconds / 60;
    const qint64 rest = seconds % 60;
    // The verb agrees with the first number said.
    const qint64 first = wholeMinutes > 0 ? wholeMinutes : rest;
    const bool one = first % 10 == 1 && first % 100 != 11;
    QString said = one ? u"Осталась"_s : u"Осталось"_s;
    if (wholeMinutes > 0)
        said += u" "_s + minutes(wholeMinutes);
    if (rest > 0) {
        // The seconds as the clock shows them, in two digits after minutes.
        const QString digits = wholeMinutes > 0 ? QString::number(rest).rightJustified(2, u'0')
                                                : QString::number(rest);
        said += u" "_s + digits + u" "_s + counted(rest, u"секунда"_s, u"секунды"_s, u"секунд"_s);
    }
    return said;
}

QString oneMinuteLeft()
{
    return u"Осталась одна минута"_s;
}

QString timeUp()
{
    return u"Время истекло"_s;
}

QString result(const QString &score, std::optional<int> count, const QString &grade)
{
    QString said = u"Правильных ответов "_s + score;
    if (count)
        said += u" из "_s + QString::number(*count);
    return said + u", оценка "_s + grade;
}

} // namespace zant::ui::spoken
