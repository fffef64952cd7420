#include "settings_readings.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace zant {

namespace {

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == QChar(0x00A0);
}

// The decimal value of a text of the accepted form, or nothing.
std::optional<double> readDecimal(QStringView text)
{
    const std::optional<DecimalParts> parts = splitDecimal(text);
    if (!parts)
        return std::nullopt;

    std::string ascii;
    ascii.reserve(
        static_cast<std::size_t>(parts->integerDigits.size() + parts->fractionDigits.size() + 2));
    if (parts->negative)
        ascii.push_back('-');
    bool integerPartNonZero = false;
    for (QChar c : parts->integerDigits) {
        integerPartNonZero = integerPartNonZero || c != u'0';
        ascii.push_back(static_cast<char>(c.unicode()));
    }
    ascii.push_back('.');
    for (QChar c : parts->fractionDigits)
        ascii.push_back(static_cast<char>(c.unicode()));
    if (parts->integerDigits.isEmpty())
        ascii.insert(ascii.begin() + (parts->negative ? 1 : 0), '0');

    double value = 0;
    const char *first = ascii.data();
    const char *last = first + ascii.size();
    const auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::fixed);
    if (ptr != last)
        return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        // Too small for a double: a fraction of zeros and a far digit is zero.
        if (integerPartNonZero)
            return std::nullopt;
        value = parts->negative ? -0.0 : 0.0;
    } else if (ec != std::errc()) {
        return std::nullopt;
    }
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

std::optional<DecimalParts> splitDecimal(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;

    DecimalParts parts;
    qsizetype digitsBegin = begin;
    if (digitsBegin < end && text[digitsBegin] == u'-') {
        parts.negative = true;
        ++digitsBegin;
    }
    qsizetype separator = -1;
    bool digitSeen = false;
    for (qsizetype i = digitsBegin; i < end; ++i) {
        const char16_t c = text[i].unicode();
        if (c >= u'0' && c <= u'9')
            digitSeen = true;
        else if ((c == u'.' || c == u',') && separator < 0)
            separator = i;
        else
            return std::nullopt;
    }
    if (!digitSeen)
        return std::nullopt;
    if (separator < 0) {
        parts.integerDigits = text.sliced(digitsBegin, end - digitsBegin);
    } else {
        parts.integerDigits = text.sliced(digitsBegin, separator - digitsBegin);
        parts.fractionDigits = text.sliced(separator + 1, end - separator - 1);
    }
    return parts;
}

std::optional<double> readQuestionCount(QStringView text)
{
    return readDecimal(text);
}

std::optional<qint32> readTimeLimit(QStringView text)
{
    const std::optional<double> value = readDecimal(text);
    if (!value)
        return std::nullopt;
    // nearbyint rounds in the default mode: to nearest, a half to even.
    const double rounded = std::nearbyint(*value);
    if (rounded < static_cast<double>(std::numeric_limits<qint32>::min()) ||
        rounded > static_cast<double>(std::numeric_limits<qint32>::max()))
        return std::nullopt;
    return static_cast<qint32>(rounded);
}

} // namespace zant
