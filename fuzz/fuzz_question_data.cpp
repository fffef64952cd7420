// The question-data reader on any bytes: entries that keep the content
// rules, or the first fault on a line that exists.

#include "bank/question_data.h"
#include "fuzz_support.h"

using namespace zant;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView bytes(data, static_cast<qsizetype>(size));
    const QuestionData result = parseQuestionData(bytes);
    const qsizetype lineFeeds = bytes.count('\n');

    if (!result) {
        const QuestionDataError &error = result.error();
        ZANT_REQUIRE(error.line >= 1 && error.line <= lineFeeds + 1);
        ZANT_REQUIRE(!error.fault.isEmpty());
        return 0;
    }

    // Accepted: every line is one entry, the data ends with a line feed.
    const QList<BankEntry> &entries = result.value();
    ZANT_REQUIRE(entries.size() == lineFeeds);
    ZANT_REQUIRE(bytes.isEmpty() || bytes.back() == '\n');
    for (const BankEntry &entry : entries) {
        const QString texts[6] = {entry.question, entry.optionA, entry.optionB,
                                  entry.optionC,  entry.optionD, entry.answer};
        for (const QString &text : texts) {
            ZANT_REQUIRE(!text.isEmpty());
            ZANT_REQUIRE(!text.startsWith(u' ') && !text.endsWith(u' '));
            ZANT_REQUIRE(!text.contains(u'\t') && !text.contains(u'\n') && !text.contains(u'\r'));
        }
        int matches = 0;
        for (int i = 1; i <= 4; ++i)
            matches += texts[i] == entry.answer ? 1 : 0;
        ZANT_REQUIRE(matches == 1);
    }
    return 0;
}
