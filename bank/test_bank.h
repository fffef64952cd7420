#pragma once

#include "base/expected.h"
#include "question_bank.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

namespace zant {

// How the attempt journal names the bank a test runs on: "built-in" or the
// bank file's name, the hex SHA-256 (64 lower-case digits; of questions.tsv
// for the compiled-in bank, of the file's bytes for a bank file), and the
// number of entries.
struct BankIdentity
{
    QString name;
    QString sha256;
    int entries = 0;

    friend bool operator==(const BankIdentity &, const BankIdentity &) = default;
};

// The bank a test runs on: the compiled-in one, or the bank file that the
// installation names.
struct TestBank
{
    BankIdentity identity;
    // The file's entries in file order; empty for the compiled-in bank, whose
    // texts are static data and are not copied.
    QList<BankEntry> entries;
    bool builtIn = true;

    // The most questions a test on this bank may have: one fewer than it
    // holds, as the draw counter starts at the bank's size - 1.
    int largestQuestionCount() const { return identity.entries - 1; }

    // Appends the bank's entries to an empty pool, entry 0 first.
    void fill(QuestionBank &pool) const;
};

// The compiled-in bank. Reads nothing and copies no text.
TestBank builtInTestBank();

// The lower-case hex SHA-256 of the bytes.
QString sha256Hex(QByteArrayView bytes);

// A bank file's bytes, read without following a link at the name: a link, a
// named pipe, a device or a folder there is refused, and so is a file over
// kLargestBankFile. The failure is a short Russian phrase naming the path.
Expected<QByteArray> readBankBytes(const QString &path);

// The bank file an installation names, read as the program reads it at
// start: its bytes (as readBankBytes), their SHA-256 against the recorded
// one, then its entries, which must be without a fault. The failure is a
// short Russian phrase, the reason the examinee is shown.
Expected<TestBank> loadTestBank(const QString &path, const QString &recordedSha256);

} // namespace zant
