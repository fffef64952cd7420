// The results file name from any surname: always one safe path component
// that the file system takes, and stable when built from its own surname
// part. The file's three lines read back with the score and grade written.

#include "fuzz_support.h"
#include "records/results_file.h"

#include <QStringDecoder>

using namespace Qt::StringLiterals;

using namespace zant;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString surname = fuzz::textFrom(data, size);
    const QString name = resultsFileName(surname);

    ZANT_REQUIRE(!name.contains(u'/'));
    ZANT_REQUIRE(!name.contains(QChar(0)));
    ZANT_REQUIRE(name != u"." && name != u"..");
    ZANT_REQUIRE(name.startsWith(u"Тест ЗАНТ 2008 "));
    ZANT_REQUIRE(name.endsWith(u".txt"));

    // The name has a UTF-8 form (no lone surrogate) of at most 255 bytes.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QByteArray bytes = name.toUtf8();
    ZANT_REQUIRE(QString(utf8.decode(bytes)) == name && !utf8.hasError());
    ZANT_REQUIRE(bytes.size() <= 255);
    ZANT_REQUIRE(!bytes.contains('\0'));

    // Built again from its own surname part, the name stays as it is.
    const QString part = name.sliced(kResultsPrefix.size(),
                                     name.size() - kResultsPrefix.size() - kResultsSuffix.size());
    ZANT_REQUIRE(resultsFileName(part) == name);

    // The content reads back: line 1 keeps one character per character of
    // the surname (a pair counting as one), the score and grade as written.
    const Expected<ResultsRecord> parsed =
        parseResultsFile(resultsFileContent(surname, u"17"_s, u"4"_s));
    ZANT_REQUIRE(parsed.hasValue());
    const ResultsRecord &record = parsed.value();
    ZANT_REQUIRE(record.score == 17 && record.grade == 4);
    qsizetype characters = 0;
    for (qsizetype i = 0; i < surname.size(); ++i) {
        if (surname[i].isHighSurrogate() && i + 1 < surname.size() &&
            surname[i + 1].isLowSurrogate())
            ++i;
        ++characters;
    }
    ZANT_REQUIRE(record.surname.size() == characters);
    return 0;
}
