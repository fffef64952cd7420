#include "installation.h"

#include "access_gate.h"
#include "base/file_access.h"
#include "base/text.h"
#include "checks.h"
#include "password_record.h"
#include "settings_readings.h"
#include "system_installation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <cerrno>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace zant {

namespace {

constexpr QStringView kAdminKey = u"AdminPassword";
constexpr QStringView kConfirmationKey = u"ConfirmationCode";
constexpr QStringView kFallbackKey = u"FallbackPassword";
constexpr QStringView kPasswordFileKey = u"PasswordFilePath";
constexpr QStringView kResultsDirectoryKey = u"ResultsDirectory";
constexpr QStringView kJournalDirectoryKey = u"JournalDirectory";
constexpr QStringView kQuestionCountKey = u"QuestionCount";
constexpr QStringView kTimeLimitKey = u"TimeLimit";
constexpr QStringView kBankFileKey = u"BankFile";
constexpr QStringView kBankSha256Key = u"BankSha256";
constexpr QStringView kTeachersGroupKey = u"TeachersGroup";
constexpr QStringView kServerKey = u"Server";

const QString kSetupHint = u"zant-test-setup"_s;

Installation defaults()
{
    Installation installation;
    installation.passwordFilePath = defaultPasswordFilePath();
    installation.resultsDirectory = defaultResultsDirectory();
    installation.journalDirectory = defaultJournalDirectory(installation.resultsDirectory);
    installation.questionCountText = QString::number(kDefaultQuestionCount);
    installation.timeLimitText = QString::number(kDefaultTimeLimit);
    return installation;
}

// A value as text. QSettings reads an unquoted value with commas, as a
// hand-written record has, as a list; joined again it is the line as written.
QString textValue(const QSettings &settings, QStringView key)
{
    const QVariant value = settings.value(key.toString());
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(u',');
    if (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray)
        return value.toString();
    return QString();
}

enum class RecordState
{
    Missing,
    Malformed,
    Usable
};

RecordState readRecord(const QSettings &settings, QStringView key, QByteArray *record)
{
    const QString text = textValue(settings, key);
    if (text.isEmpty())
        return RecordState::Missing;
    const QByteArray bytes = text.toUtf8();
    if (!isPasswordRecord(bytes))
        return RecordState::Malformed;
    *record = bytes;
    return RecordState::Usable;
}

QString readPath(const QSettings &settings, QStringView key, const QString &fallback)
{
    const QString text = textValue(settings, key);
    if (text.isEmpty())
        return fallback;
    return QDir::cleanPath(QDir(QDir::homePath()).absoluteFilePath(text));
}

// Quoted, so that commas, semicolons, "=" and blanks at either end stay part
// of the value; inside the quotes QSettings unescapes only "\\" and "\"".
QByteArray iniValue(const QString &text)
{
    QString escaped = text;
    escaped.replace(u'\\', u"\\\\"_s);
    escaped.replace(u'"', u"\\\""_s);
    return '"' + escaped.toUtf8() + '"';
}

// The bank file the installation names, in its own folder. Only the name and
// the digest are looked at here; the file is read at start.
void readBank(const QSettings &settings, const QString &folder, const QString &where,
              Installation &installation)
{
    const QString name = textValue(settings, kBankFileKey);
    const QString sha256 = textValue(settings, kBankSha256Key);
    if (name.isEmpty() && sha256.isEmpty())
        return;
    installation.bankFileName = name;
    // Until the file is read, the count is judged against the most any bank
    // file could carry.
    installation.largestQuestionCount = kMostBankFileEntries - 1;
    if (!isBankFileName(name)) {
        installation.bankProblem =
            u"в файле установки %1 запись %2 не имя файла в папке установки"_s.arg(where,
                                                                                   kBankFileKey);
        return;
    }
    if (!isSha256Hex(sha256)) {
        installation.bankProblem =
            u"в файле установки %1 нет исправной записи %2"_s.arg(where, kBankSha256Key);
        return;
    }
    installation.bankFile = QDir(folder).filePath(name);
    installation.bankSha256 = sha256;
}

// Under the system-wide installation the bank file must be root's as the
// installation file is; a missing one is left to the reading, which says so.
void trustBankFile(Installation &installation)
{
    if (installation.bankFile.isEmpty() || !installation.bankProblem.isEmpty())
        return;
    struct stat status = {};
    if (::lstat(QFile::encodeName(installation.bankFile).constData(), &status) != 0 &&
        errno == ENOENT)
        return;
    if (const Expected<> trusted = checkRootOwned(installation.bankFile); !trusted)
        installation.bankProblem = trusted.error();
}

} // namespace

bool isBankFileName(QStringView name)
{
    return !name.isEmpty() && !name.contains(u'/') && !hasControlCharacter(name) && name != u"." &&
           name != u".." && name != kInstallationFileName;
}

void fitSettingsToBank(Installation &installation, int largestCount)
{
    installation.largestQuestionCount = largestCount;
    const QString fallback = QString::number(defaultQuestionCount(largestCount));
    if (installation.questionCountRecorded) {
        const Expected<> check =
            settingsCheck(installation.questionCountText, installation.timeLimitText, largestCount);
        if (check)
            return;
        installation.warnings << u"Число вопросов %1 из файла установки не принято (%2): окно "
                                 u"настроек начнёт с %3. Запишите его заново командой %4"_s.arg(
                                     installation.questionCountText, check.error(), fallback,
                                     kSetupHint);
        installation.questionCountRecorded = false;
    }
    installation.questionCountText = fallback;
}

QString defaultPasswordFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + u"/Топ.txt";
}

QString defaultResultsDirectory()
{
    return QDir::homePath();
}

QString defaultJournalDirectory(const QString &resultsDirectory)
{
    return QDir(resultsDirectory).filePath(kJournalFolderName.toString());
}

Installation loadInstallation()
{
    return loadInstallation(systemInstallationFile());
}

namespace {

Installation loadFirstInstallation(const QString &systemFile);

} // namespace

Installation loadInstallation(const QString &systemFile)
{
    Installation installation = loadFirstInstallation(systemFile);
    // Whatever file was read, a process that may have mounted it itself
    // does not get the administrator's way.
    if (const QString inNamespace = userNamespaceProblem(); !inNamespace.isEmpty()) {
        installation.adminRecord.clear();
        installation.problem = inNamespace + u'.';
    }
    return installation;
}

namespace {

Installation loadFirstInstallation(const QString &systemFile)
{
    // A system-wide installation, which only root can write, wins over the
    // user's own: otherwise an examinee on a shared PC could write a file of
    // their own and set the administrator's password. Its place is fixed, and
    // it counts only when nobody but root could have written it. The user's
    // file serves where no system-wide one exists (a teacher's own account).
    struct stat status = {};
    if (::lstat(QFile::encodeName(systemFile).constData(), &status) == 0 || errno != ENOENT) {
        if (auto trusted = checkRootOwned(systemFile); !trusted) {
            Installation installation = defaults();
            installation.problem =
                u"Файл установки %1 не принят: %2. Вход администратора закрыт. Файл и все "
                u"папки над ним должны принадлежать root и не быть доступны для записи "
                u"группе и всем; создайте его заново командой sudo %3 --system"_s.arg(
                    shownPath(systemFile), trusted.error(), kSetupHint);
            return installation;
        }
        Installation installation = loadInstallationFrom(systemFile);
        installation.systemWide = true;
        trustBankFile(installation);
        return installation;
    }

    const QString userFile = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
                             u'/' + kInstallationFileName;
    if (QFileInfo::exists(userFile))
        return loadInstallationFrom(userFile);

    Installation installation = defaults();
    installation.problem =
        u"Файл установки не найден (%1, %2): вход администратора закрыт. "
        u"Создайте его командой %3"_s.arg(shownPath(systemFile), shownPath(userFile), kSetupHint);
    return installation;
}

} // namespace

Installation loadInstallationFrom(const QString &iniPath)
{
    Installation installation = defaults();
    const QFileInfo info(iniPath);
    const QString where = shownPath(info.absoluteFilePath());
    if (!info.exists()) {
        installation.problem = u"Файла установки %1 нет: вход администратора закрыт. "
                               u"Создайте его командой %2"_s.arg(where, kSetupHint);
        return installation;
    }
    if (!info.isFile() || !info.isReadable()) {
        installation.problem = u"Файл установки %1 не читается: вход администратора закрыт. "
                               u"Создайте его заново командой %2"_s.arg(where, kSetupHint);
        return installation;
    }

    const QSettings settings(iniPath, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError) {
        // A damaged file is trusted in nothing, not even its paths.
        installation.problem = u"Файл установки %1 испорчен: вход администратора закрыт. "
                               u"Создайте его заново командой %2"_s.arg(where, kSetupHint);
        return installation;
    }

    installation.server = textValue(settings, kServerKey);
    if (installation.server.isEmpty()) {
        switch (readRecord(settings, kAdminKey, &installation.adminRecord)) {
        case RecordState::Missing:
            installation.problem =
                u"В файле установки %1 нет записи %2: вход администратора закрыт. "
                u"Запишите её командой %3"_s.arg(where, kAdminKey, kSetupHint);
            break;
        case RecordState::Malformed:
            installation.problem =
                u"Запись %2 в файле установки %1 испорчена: вход администратора "
                u"закрыт. Запишите её заново командой %3"_s.arg(where, kAdminKey, kSetupHint);
            break;
        case RecordState::Usable:
            break;
        }
        if (readRecord(settings, kConfirmationKey, &installation.confirmationRecord) !=
            RecordState::Usable)
            installation.warnings
                << u"В файле установки %1 нет исправной записи %2: при смене пароля "
                   u"ни один код не подойдёт. Запишите её командой %3"_s.arg(
                       where, kConfirmationKey, kSetupHint);
        if (readRecord(settings, kFallbackKey, &installation.fallbackRecord) != RecordState::Usable)
            installation.warnings << u"В файле установки %1 нет исправной записи %2: смена пароля "
                                     u"ничего не запишет. Запишите её командой %3"_s.arg(
                                         where, kFallbackKey, kSetupHint);
    }

    installation.passwordFilePath =
        readPath(settings, kPasswordFileKey, installation.passwordFilePath);
    installation.resultsDirectory =
        readPath(settings, kResultsDirectoryKey, installation.resultsDirectory);
    installation.journalDirectory = readPath(
        settings, kJournalDirectoryKey, defaultJournalDirectory(installation.resultsDirectory));

    readBank(settings, info.absolutePath(), where, installation);
    installation.teachersGroup = textValue(settings, kTeachersGroupKey);
    installation.keys = settings.allKeys();

    // The test's settings, judged as the settings window judges its texts.
    const QString count = textValue(settings, kQuestionCountKey);
    const QString time = textValue(settings, kTimeLimitKey);
    if (!count.isEmpty() || !time.isEmpty()) {
        const QString countText = count.isEmpty() ? installation.questionCountText : count;
        const QString timeText = time.isEmpty() ? installation.timeLimitText : time;
        if (const Expected<> check =
                settingsCheck(countText, timeText, installation.largestQuestionCount);
            check) {
            installation.questionCountText = countText;
            installation.timeLimitText = timeText;
            installation.questionCountRecorded = !count.isEmpty();
        } else {
            installation.warnings << u"Настройки теста в файле установки %1 не приняты (%2): "
                                     u"окно настроек начнёт с %3 и %4. Запишите их заново "
                                     u"командой %5"_s.arg(where, check.error(),
                                                          installation.questionCountText,
                                                          installation.timeLimitText, kSetupHint);
        }
    }
    return installation;
}

Expected<> saveInstallation(const Installation &values, const QString &iniPath,
                            QFileDevice::Permissions permissions)
{
    const QString where = shownPath(QFileInfo(iniPath).absoluteFilePath());
    const auto failed = [&where](const QString &reason) {
        return Failure{u"Не удалось записать файл установки %1: %2"_s.arg(where, reason)};
    };

    QByteArray text = "; Файл установки zant-test. Пароль администратора, код подтверждения и "
                      "резервный пароль\n; хранятся только как записи Argon2id.\n[General]\n";
    const auto addRecord = [&text](QStringView key, const QByteArray &record) {
        if (record.isEmpty())
            return true;
        if (!isPasswordRecord(record))
            return false;
        text += key.toUtf8() + '=' + iniValue(QString::fromLatin1(record)) + '\n';
        return true;
    };
    const auto addPath = [&text](QStringView key, const QString &path) {
        if (path.isEmpty())
            return true;
        // An absolute path never starts with "@", which QSettings would read
        // as a typed value.
        if (QDir::isRelativePath(path) || hasControlCharacter(path))
            return false;
        text += key.toUtf8() + '=' + iniValue(path) + '\n';
        return true;
    };

    if (!addRecord(kAdminKey, values.adminRecord) ||
        !addRecord(kConfirmationKey, values.confirmationRecord) ||
        !addRecord(kFallbackKey, values.fallbackRecord))
        return failed(u"запись пароля испорчена"_s);
    if (!addPath(kPasswordFileKey, values.passwordFilePath) ||
        !addPath(kResultsDirectoryKey, values.resultsDirectory) ||
        !addPath(kJournalDirectoryKey, values.journalDirectory))
        return failed(u"путь должен быть полным и без управляющих символов"_s);
    if (!values.bankFileName.isEmpty() || !values.bankSha256.isEmpty()) {
        if (!isBankFileName(values.bankFileName) || !isSha256Hex(values.bankSha256))
            return failed(u"имя или SHA-256 файла банка не годятся"_s);
        text += kBankFileKey.toUtf8() + '=' + iniValue(values.bankFileName) + '\n';
        text += kBankSha256Key.toUtf8() + '=' + iniValue(values.bankSha256) + '\n';
    }
    if (!values.teachersGroup.isEmpty()) {
        if (hasControlCharacter(values.teachersGroup))
            return failed(u"имя группы учителей с управляющими символами"_s);
        text += kTeachersGroupKey.toUtf8() + '=' + iniValue(values.teachersGroup) + '\n';
    }
    // The classroom server, kept by every later run of the setup tool.
    if (!values.server.isEmpty()) {
        if (hasControlCharacter(values.server))
            return failed(u"строка соединения с сервером с управляющими символами"_s);
        text += kServerKey.toUtf8() + '=' + iniValue(values.server) + '\n';
    }
    const QString defaultCount = QString::number(defaultQuestionCount(values.largestQuestionCount));
    const QString defaultTime = QString::number(kDefaultTimeLimit);
    const bool ownCount =
        !values.questionCountText.isEmpty() && values.questionCountText != defaultCount;
    const bool ownTime = !values.timeLimitText.isEmpty() && values.timeLimitText != defaultTime;
    if (ownCount || ownTime) {
        const Expected<> check = settingsCheck(ownCount ? values.questionCountText : defaultCount,
                                               ownTime ? values.timeLimitText : defaultTime,
                                               values.largestQuestionCount);
        if (!check)
            return failed(u"настройки теста не приняты: "_s + check.error());
        if (ownCount)
            text += kQuestionCountKey.toUtf8() + '=' + iniValue(values.questionCountText) + '\n';
        if (ownTime)
            text += kTimeLimitKey.toUtf8() + '=' + iniValue(values.timeLimitText) + '\n';
    }

    // Also for a file that exists: its old mode may be wider than wanted.
    const QFileInfo info(iniPath);
    if (const Expected<> written =
            writeFileWholeInMode(info.absolutePath(), info.fileName(), text, permissions);
        !written)
        return failed(written.error());
    return {};
}

} // namespace zant
