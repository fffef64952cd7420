#pragma once

#include "base/bank_size.h"
#include "base/expected.h"
#include "question_bank.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <optional>

namespace zant {

// A teacher's question bank in a file: the formats read and written, the
// faults found, as zant-test-bank reports them. docs/BANKS.md shows every
// format with an example.

enum class BankFormat
{
    Tsv,       // six TAB-separated fields a line, as bank/questions.tsv
    Aiken,     // question, "A. text" to "D. text", "ANSWER: X", blank line
    Gift,      // written only
    MoodleXml, // written only
};

enum class BankEncoding
{
    Utf8,
    Utf8WithBom,
    Windows1251,
};

inline constexpr qsizetype kFewestBankEntries = 2;
inline constexpr qsizetype kMostBankEntries = kMostBankFileEntries;
// Far above 10,000 entries of the longest texts; a larger file is refused
// before it is read.
inline constexpr qint64 kLargestBankFile = qint64{64} * 1024 * 1024;

// One fault: the 1-based line it is on and what is wrong there, in Russian.
struct BankFault
{
    int line = 0;
    QString reason;

    friend bool operator==(const BankFault &, const BankFault &) = default;
};

// What a bank file holds: the entries without a fault, each with its first
// line, and every fault in line order. An entry with a fault is left out.
struct BankFile
{
    BankFormat format = BankFormat::Tsv;
    BankEncoding encoding = BankEncoding::Utf8;
    QList<BankEntry> entries;
    QList<int> entryLines;
    QList<BankFault> faults;
    // Entries found, with or without a fault.
    qsizetype recordCount = 0;
};

// The format of a file's text: TSV when its first line that is not blank
// holds a TAB, Aiken otherwise.
BankFormat detectBankFormat(QByteArrayView bytes);

// Reads a bank file's bytes in any encoding and with LF or CR LF line ends.
// UTF-8 with or without a byte order mark; bytes that are not UTF-8 are read
// as Windows-1251. Any bytes are safe input.
BankFile readBankFile(QByteArrayView bytes, BankFormat format);
BankFile readBankFile(QByteArrayView bytes);

// Reads the file at path, a link followed to the file it names; fails only
// when that is not a regular file of at most 64 MiB that can be read.
Expected<BankFile> loadBankFile(const QString &path);

// The entries in that format, UTF-8 without a byte order mark, LF line ends.
QByteArray writeBank(const QList<BankEntry> &entries, BankFormat format);

// "tsv", "aiken", "gift", "moodle-xml" and back.
std::optional<BankFormat> bankFormatFromName(const QString &name);
QString bankFormatName(BankFormat format);
QString bankEncodingName(BankEncoding encoding);

// Every fault as the tools report it, a line each: "PATH:LINE: reason".
QString faultLines(const QString &path, const BankFile &bank);

// The 0-based option (0 for A) whose text is the answer; -1 when none is.
qsizetype rightOption(const BankEntry &entry);

// The entries of the compiled-in bank, in index order.
QList<BankEntry> compiledBankEntries();

} // namespace zant
