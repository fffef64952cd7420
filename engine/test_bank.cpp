#include "test_bank.h"

#include "bank_content.h"
#include "bank_files.h"
#include "bank_size.h"
#include "descriptor.h"
#include "text.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    // O_NONBLOCK: a named pipe put at the name is refused below rather than
    // waited on.
    const Descriptor fd(::open(QFile::encodeName(path).constData(),
                               O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) {
        const int error = errno;
        if (error == ELOOP)
            return Failure{u"«%1» — символьная ссылка, а не файл"_s.arg(shownPath(path))};
        if (error == ENOENT)
            return Failure{u"файла «%1» нет"_s.arg(shownPath(path))};
        return Failure{
            u"файл «%1» не открывается: %2"_s.arg(shownPath(path), qt_error_string(error))};
    }
    struct stat status = {};
    if (::fstat(fd.get(), &status) != 0)
        return Failure{u"файл «%1» не читается: %2"_s.arg(shownPath(path), qt_error_string(errno))};
    if (!S_ISREG(status.st_mode))
        return Failure{u"«%1» — не обычный файл"_s.arg(shownPath(path))};
    if (status.st_size > kLargestBankFile)
        return Failure{tooLarge(path)};

    // The size may change while it is read: no more than the limit is taken.
    QByteArray bytes;
    bytes.resize(static_cast<qsizetype>(status.st_size) + 1);
    qsizetype got = 0;
    for (;;) {
        if (got == bytes.size()) {
            if (bytes.size() > kLargestBankFile)
                return Failure{tooLarge(path)};
            bytes.resize(std::min<qsizetype>(bytes.size() * 2, kLargestBankFile + 1));
        }
        const ssize_t n =
            ::read(fd.get(), bytes.data() + got, static_cast<std::size_t>(bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Failure{
                u"файл «%1» не читается: %2"_s.arg(shownPath(path), qt_error_string(errno))};
        if (n == 0)
            break;
        got += n;
    }
    if (got > kLargestBankFile)
        return Failure{tooLarge(path)};
    bytes.truncate(got);
    return bytes;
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
