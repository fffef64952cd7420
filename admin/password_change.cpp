#include "password_change.h"

#include "base/file_access.h"
#include "base/text.h"
#include "checks.h"
#include "password_record.h"
#include "secret.h"
#include "settings_readings.h"

#include <QFileInfo>
#include <optional>

using namespace Qt::StringLiterals;

namespace zant {

std::optional<QString> codePlainDigits(QStringView codeEntry)
{
    const std::optional<DecimalParts> parts = splitDecimal(codeEntry);
    if (!parts)
        return std::nullopt;
    for (QChar c : parts->fractionDigits) {
        if (c != u'0')
            return std::nullopt;
    }
    QStringView digits = parts->integerDigits;
    while (digits.size() > 1 && digits.front() == u'0')
        digits = digits.sliced(1);
    if (digits.isEmpty())
        digits = u"0";
    // A negative value never equals a code; minus zero is zero.
    if (parts->negative && digits != u"0")
        return std::nullopt;
    return digits.toString();
}

namespace {

// The code entry is read as the settings boxes read a number ("12345",
// " 12345", "12345,0" and "012345" alike); it matches when its value is
// whole and, written in plain digits, checks against the confirmation
// record. The digits are gathered in a buffer that is wiped when it goes.
bool codeMatches(QStringView codeEntry, const QByteArray &confirmationRecord)
{
    std::optional<QString> digits = codePlainDigits(codeEntry);
    if (!digits)
        return false;
    QByteArray bytes = digits->toLatin1();
    wipeBuffer(*digits);
    const SecretBytes code(bytes);
    wipeBuffer(bytes);
    return verifyPasswordRecord(confirmationRecord, code.view());
}

} // namespace

bool passwordChangePossible(const Installation &installation)
{
    return isPasswordRecord(installation.fallbackRecord);
}

Expected<> passwordChange(QStringView newPassword, QStringView codeEntry,
                          const Installation &installation)
{
    const QString path = installation.passwordFilePath;
    const auto failed = [&path](const QString &reason) {
        return Failure{u"Не удалось записать файл пароля %1: %2"_s.arg(shownPath(path), reason)};
    };

    if (!passwordChangePossible(installation))
        return failed(u"в файле установки нет исправной записи FallbackPassword. "
                      u"Запишите её командой zant-test-setup"_s);

    // The new password's record is made whatever the code, so neither a
    // failure here nor the time taken tells which record goes in.
    const std::optional<QByteArray> newRecord =
        makePasswordRecord(SecretBytes::fromText(newPassword).view());
    if (!newRecord)
        return failed(u"не хватило памяти для записи пароля"_s);

    const QByteArray &record = codeMatches(codeEntry, installation.confirmationRecord)
                                   ? *newRecord
                                   : installation.fallbackRecord;
    return writePasswordRecord(path, record);
}

Expected<> writePasswordRecord(const QString &path, const QByteArray &record)
{
    const auto failed = [&path](const QString &reason) {
        return Failure{u"Не удалось записать файл пароля %1: %2"_s.arg(shownPath(path), reason)};
    };
    const QByteArray line = record + "\r\n";
    // An existing file keeps its mode; a new one is the owner's alone. In a
    // folder all accounts share (zant-test-setup --system) the name may be
    // another account's: this account's file then has its name added.
    const QFileInfo target(path);
    QString name = target.fileName();
    if (nameIsTaken(target.path(), name))
        name = target.completeBaseName() + u" ("_s + accountName() + u')' +
               (target.suffix().isEmpty() ? QString() : u'.' + target.suffix());
    if (auto written = writeFileWhole(target.path(), name, line,
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        !written)
        return failed(written.error());
    return {};
}

} // namespace zant
