// The settings texts as numbers: any text reads or does not, never crashes,
// and a reading agrees with an independent reading of the same digits.

#include "admin/settings_readings.h"
#include "fuzz_support.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

using namespace Qt::StringLiterals;

using namespace zant;

namespace {

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == QChar(0x00A0);
}

// The accepted form, written again from the README rather than taken from
// the reader: blanks around, an optional leading minus, digits, at most one
// point or comma, at least one digit. Gives the digits as C-locale text for
// strtod and the number of integer digits after leading zeros.
struct Form
{
    std::string ascii;
    int integerDigits = 0;
};

std::optional<Form> acceptedForm(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    Form form;
    bool separator = false;
    bool digit = false;
    bool leading = true;
    for (qsizetype i = begin; i < end; ++i) {
        const QChar c = text[i];
        if (c >= u'0' && c <= u'9') {
            digit = true;
            if (!separator && !(leading && c == u'0')) {
                leading = false;
                ++form.integerDigits;
            }
            form.ascii.push_back(static_cast<char>(c.unicode()));
        } else if (c == u'-' && i == begin) {
            form.ascii.push_back('-');
        } else if ((c == u'.' || c == u',') && !separator) {
            separator = true;
            form.ascii.push_back('.');
        } else {
            return std::nullopt;
        }
    }
    if (!digit)
        return std::nullopt;
    return form;
}

double cLocaleStrtod(const std::string &ascii)
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
    // strtod reads ".5", "5." and "-.5" as the reader does; the locale is
    // fixed so that the point is always the separator.
    return strtod_l(ascii.c_str(), nullptr, c);
}

bool sameReading(std::optional<double> a, std::optional<double> b)
{
    if (!a || !b)
        return a.has_value() == b.has_value();
    return *a == *b && std::signbit(*a) == std::signbit(*b);
}

QString swapSeparator(QString text)
{
    for (QChar &c : text) {
        if (c == u'.')
            c = u',';
        else if (c == u',')
            c = u'.';
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = fuzz::textFrom(data, size);
    const std::optional<double> count = readQuestionCount(text);
    const std::optional<qint32> limit = readTimeLimit(text);
    const std::optional<Form> form = acceptedForm(text);

    // Only the accepted form reads; of it, only a value too large for a
    // double (309 integer digits and more) fails.
    if (!form) {
        ZANT_REQUIRE(!count);
    } else if (form->integerDigits < 309) {
        ZANT_REQUIRE(count);
    } else if (form->integerDigits > 309) {
        ZANT_REQUIRE(!count);
    }
    if (!count) {
        ZANT_REQUIRE(!limit);
        return 0;
    }

    ZANT_REQUIRE(std::isfinite(*count));
    // The same digits read by the C library; a value below the smallest
    // double comes out as zero in both.
    const double independent = cLocaleStrtod(form->ascii);
    ZANT_REQUIRE(*count == independent);

    // The time limit is the count rounded, a half to even, when that fits 32
    // bits, and does not read otherwise.
    const double rounded = std::nearbyint(*count);
    const bool fits = rounded >= std::numeric_limits<qint32>::min() &&
                      rounded <= std::numeric_limits<qint32>::max();
    ZANT_REQUIRE(limit.has_value() == fits);
    if (limit)
        ZANT_REQUIRE(static_cast<double>(*limit) == rounded);

    // Blanks around the text and the other separator change nothing.
    const QString padded = u" \t"_s + text + QChar(0x00A0);
    ZANT_REQUIRE(sameReading(readQuestionCount(padded), count));
    ZANT_REQUIRE(sameReading(readQuestionCount(swapSeparator(text)), count));

    // Printed back in the shortest fixed notation, the value reads the same.
    char printed[512];
    const auto [end, error] =
        std::to_chars(printed, printed + sizeof printed, *count, std::chars_format::fixed);
    ZANT_REQUIRE(error == std::errc());
    const QString again = QString::fromLatin1(printed, end - printed);
    ZANT_REQUIRE(sameReading(readQuestionCount(again), count));
    return 0;
}
