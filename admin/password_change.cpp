#include "password_change.h"

#include "checks.h"
#include "file_errors.h"
#include "password_record.h"
#include "save_file.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <optional>

using namespace Qt::StringLiterals;

namespace zant {

namespace {

bool codeMatches(const QString &codeEntry, const QByteArray &confirmationRecord)
{
    std::optional<QString> digits = wholeNumberDigits(codeEntry);
    if (!digits)
        return false;
    QByteArray bytes = digits->toLatin1();
    const bool matches = verifyPasswordRecord(confirmationRecord, bytes);
    wipeSecret(bytes);
    wipeSecret(*digits);
    return matches;
}

} // namespace

ChangeResult passwordChange(const QString &newPassword, const QString &codeEntry,
                            const Installation &installation)
{
    const QString path = installation.passwordFilePath;
    const auto failed = [&path](const QString &reason) {
        return ChangeResult{false, u"Не удалось записать файл пароля %1: %2"_s.arg(
                                       QDir::toNativeSeparators(path), reason)};
    };

    if (!isPasswordRecord(installation.fallbackRecord))
        return failed(u"в файле установки нет исправной записи FallbackPassword. "
                      u"Запишите её командой zant-test-setup"_s);

    const bool isNew = !QFileInfo::exists(path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return failed(writeFailureReason(path, file));
    // An existing file keeps its mode; a new one is the owner's alone.
    if (isNew && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return failed(file.errorString());

    // The new password's record is made whatever the code, so neither a
    // failure here nor the time taken tells which record goes in.
    QByteArray utf8 = newPassword.toUtf8();
    const std::optional<QByteArray> newRecord = makePasswordRecord(utf8);
    wipeSecret(utf8);
    if (!newRecord)
        return failed(u"не хватило памяти для записи пароля"_s);

    const QByteArray &record = codeMatches(codeEntry, installation.confirmationRecord)
                                   ? *newRecord
                                   : installation.fallbackRecord;
    const QByteArray line = record + "\r\n";
    if (const QString failure = commitWhole(file, line); !failure.isEmpty())
        return failed(failure);
    return {true, QString()};
}

} // namespace zant
