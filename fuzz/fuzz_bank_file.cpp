// The bank-file reader on any bytes, as TSV and as Aiken: every fault on a
// line that exists, every entry kept within the text rules, and a file
// without faults that reads back to the same entries from each format the
// tool writes and reads.

#include "bank/bank_files.h"
#include "bank/question_data.h"
#include "fuzz_support.h"

using namespace zant;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView bytes(data, static_cast<qsizetype>(size));
    const qsizetype lines = bytes.count('\n') + 1;

    for (const BankFormat format : {BankFormat::Tsv, BankFormat::Aiken}) {
        const BankFile bank = readBankFile(bytes, format);
        ZANT_REQUIRE(bank.entries.size() == bank.entryLines.size());
        ZANT_REQUIRE(bank.entries.size() <= bank.recordCount);
        int previous = 1;
        for (const BankFault &fault : bank.faults) {
            ZANT_REQUIRE(fault.line >= previous && fault.line <= lines);
            ZANT_REQUIRE(!fault.reason.isEmpty());
            previous = fault.line;
        }
        for (const BankEntry &entry : bank.entries)
            ZANT_REQUIRE(!entryFault(entry, TextCharacters::Windows1251));
        if (!bank.faults.isEmpty())
            continue;
        ZANT_REQUIRE(bank.entries.size() >= kFewestBankEntries &&
                     bank.entries.size() <= kMostBankEntries);
        for (const BankFormat written : {BankFormat::Tsv, BankFormat::Aiken}) {
            const BankFile back = readBankFile(writeBank(bank.entries, written));
            ZANT_REQUIRE(back.faults.isEmpty());
            ZANT_REQUIRE(back.format == written);
            ZANT_REQUIRE(back.entries == bank.entries);
        }
    }
    return 0;
}
