#include "checks.h"

#include "messages.h"
#include "settings_readings.h"

#include <algorithm>
#include <cmath>

namespace zant {

namespace {

Failure refused(QStringView message)
{
    return {message.toString()};
}

} // namespace

Expected<> settingsCheck(QStringView questionCount, QStringView timeLimit, int largestCount)
{
    const std::optional<double> count = readQuestionCount(questionCount);
    if (!count)
        return refused(questionCountNotWhole(largestCount));
    if (*count > largestCount)
        return refused(tooManyQuestions(largestCount));
    // A negative count or one with a fraction is never reached, so the test
    // could end only by the clock. "-0" is zero and passes.
    if (*count < 0 || std::trunc(*count) != *count)
        return refused(questionCountNotWhole(largestCount));

    const std::optional<qint32> limit = readTimeLimit(timeLimit);
    // A negative limit would keep most tests from ever ending by time.
    if (!limit || *limit < 0)
        return refused(kTimeLimitOutOfRange);
    return {};
}

int defaultQuestionCount(int largestCount)
{
    return std::min(kDefaultQuestionCount, largestCount);
}

Expected<> surnameCheck(QStringView surname)
{
    if (surname.isEmpty())
        return refused(kEnterSurname);
    return {};
}

std::optional<QString> wholeNumberDigits(QStringView text)
{
    if (text.isEmpty())
        return std::nullopt;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    qsizetype first = 0;
    while (first < text.size() - 1 && text[first] == u'0')
        ++first;
    return text.mid(first).toString();
}

} // namespace zant
