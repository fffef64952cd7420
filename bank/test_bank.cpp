#include "test_bank.h"

#include "bank_content.h"
#include "bank_files.h"
#include "base/bank_size.h"
#include "base/file_access.h"
#include "base/text.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace zant {

namespace {

QString tooLarge(const QString &path)
{
    return u"файл «%1» больше 64 МиБ"_s.arg(shownPath(path));
}

} // namespace

void TestBank::fill(QuestionBank &pool) const
{
    if (builtIn) {
        buildQuestionBank(pool);
        return;
    }
    for (const BankEntry &entry : entries)
        pool.appendEntry(entry);
}

TestBank builtInTestBank()
{
    TestBank bank;
    bank.identity = {kBuiltInBankName.toString(), builtInBankSha256(), kBankSize};
    return bank;
}

QString sha256Hex(QByteArrayView bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

Expected<QByteArray> readBankBytes(const QString &path)
{
    using Kind = ReadFault::Kind;
    Expected<QByteArray, ReadFault> read =
        readRegularFile(AT_FDCWD, QFile::encodeName(path), kLargestBankFile);
    if (read)
        return std::move(read).value();
    const ReadFault &fault = read.error();
    switch (fault.kind) {
    case Kind::Link:
        return Failure{u"«%1» — %2"_s.arg(shownPath(path), notARegularFile(S_IFLNK))};
    case Kind::CannotOpen:
        if (fault.error == ENOENT)
            return Failure{u"файла «%1» нет"_s.arg(shownPath(path))};
        return Failure{
            u"файл «%1» не открывается: %2"_s.arg(shownPath(path), systemErrorText(fault.error))};
    case Kind::NotRegular:
        return Failure{u"«%1» — %2"_s.arg(shownPath(path), notARegularFile(fault.mode))};
    case Kind::TooLarge:
        return Failure{tooLarge(path)};
    case Kind::CannotRead:
        break;
    }
    return Failure{
        u"файл «%1» не читается: %2"_s.arg(shownPath(path), systemErrorText(fault.error))};
}

Expected<TestBank> loadTestBank(const QString &path, const QString &recordedSha256)
{
    const Expected<QByteArray> bytes = readBankBytes(path);
    if (!bytes)
        return Failure{bytes.error()};
    const QString sha256 = sha256Hex(bytes.value());
    if (sha256 != recordedSha256)
        return Failure{u"файл «%1» не тот, что записан при установке: его SHA-256 другой"_s.arg(
            shownPath(path))};
    BankFile file = readBankFile(bytes.value());
    if (!file.faults.isEmpty()) {
        const BankFault &first = file.faults.constFirst();
        return Failure{u"в файле «%1» ошибок: %2, первая в строке %3: %4"_s.arg(shownPath(path))
                           .arg(file.faults.size())
                           .arg(first.line)
                           .arg(first.reason)};
    }
    TestBank bank;
    bank.builtIn = false;
    bank.identity = {QFileInfo(path).fileName(), sha256, static_cast<int>(file.entries.size())};
    bank.entries = std::move(file.entries);
    return bank;
}

} // namespace zant
