// zant-test-setup: asks for the administrator's password, the confirmation
// code and the fallback password, and writes the installation file with their
// Argon2id records and the paths the program uses. No secret is ever shown,
// printed or stored as text.

#include "app_identity.h"
#include "checks.h"
#include "installation.h"
#include "password_record.h"
#include "secret_input.h"
#include "text.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringDecoder>
#include <cstdio>
#include <optional>
#include <unistd.h>
#include <utility>

using namespace Qt::StringLiterals;

using namespace zant;

namespace {

// The password box of the program takes no more; counted as the box counts.
constexpr qsizetype kAdminPasswordMaxLength = 10;
// The code is typed into a box of 10 characters.
constexpr qsizetype kCodeMaxDigits = 10;

const QString kSystemInstallationPath = kSystemInstallationFile.toString();

enum ExitCode
{
    ExitSuccess = 0,
    ExitFailure = 1,
    ExitBadInput = 2
};

void print(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
    std::fflush(stream);
}

int fail(ExitCode code, const QString &message)
{
    print(stderr, u"zant-test-setup: "_s + message + u'\n');
    return code;
}

QString userInstallationPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + u'/' +
           kInstallationFileName;
}

QString usage()
{
    return u"Использование: zant-test-setup [ПАРАМЕТРЫ]\n"
           u"\n"
           u"Записывает файл установки программы «Тест ЗАНТ 2008» (zant-test): пароль\n"
           u"администратора, код подтверждения смены пароля и резервный пароль, которые\n"
           u"хранятся только как записи Argon2id, и пути к файлу пароля и к папке\n"
           u"результатов.\n"
           u"\n"
           u"На терминале каждое значение спрашивается дважды и не отображается. Если\n"
           u"стандартный ввод не терминал, значения читаются тремя строками: пароль\n"
           u"администратора, код подтверждения, резервный пароль.\n"
           u"\n"
           u"  пароль администратора  от 1 до 10 символов;\n"
           u"  код подтверждения      только десятичные цифры, не больше 10 без ведущих нулей;\n"
           u"  резервный пароль       только десятичные цифры.\n"
           u"Ведущие нули кода и резервного пароля отбрасываются: они вводятся как числа.\n"
           u"\n"
           u"Параметры:\n"
           u"  --config ФАЙЛ         куда записать файл установки\n"
           u"                        (по умолчанию %1)\n"
           u"  --results-dir ПАПКА   папка файлов результатов (по умолчанию домашняя папка)\n"
           u"  --password-file ПУТЬ  файл пароля (по умолчанию %2)\n"
           u"  --system              общий файл установки для всех пользователей,\n"
           u"                        %3, режим 0644; нужны права root\n"
           u"  --help                эта справка\n"
           u"\n"
           u"Недостающие папки создаются. Общий файл установки, если он есть, важнее\n"
           u"файла пользователя: его может изменить только root.\n"_s.arg(
               shownPath(userInstallationPath()), shownPath(defaultPasswordFilePath()),
               kSystemInstallationPath);
}

struct Options
{
    QString configPath;
    QString resultsDirectory;
    QString passwordFile;
    bool system = false;
    bool help = false;
};

std::optional<Options> parseArguments(const QStringList &arguments, QString *error)
{
    Options options;
    const struct
    {
        QStringView name;
        QString *value;
    } valued[] = {
        {u"--config", &options.configPath},
        {u"--results-dir", &options.resultsDirectory},
        {u"--password-file", &options.passwordFile},
    };
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (argument == u"--help" || argument == u"-h") {
            options.help = true;
            continue;
        }
        if (argument == u"--system") {
            options.system = true;
            continue;
        }
        bool known = false;
        for (const auto &option : valued) {
            if (argument == option.name) {
                if (i + 1 >= arguments.size()) {
                    *error = u"после %1 нужен путь"_s.arg(option.name);
                    return std::nullopt;
                }
                *option.value = arguments[++i];
            } else if (argument.startsWith(option.name + u'=')) {
                *option.value = argument.mid(option.name.size() + 1);
            } else {
                continue;
            }
            if (option.value->isEmpty()) {
                *error = u"путь после %1 пуст"_s.arg(option.name);
                return std::nullopt;
            }
            known = true;
            break;
        }
        if (!known) {
            *error = u"неизвестный параметр «%1»"_s.arg(argument);
            return std::nullopt;
        }
    }
    return options;
}

QString absolute(const QString &path)
{
    return path.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// One secret: typed twice on a terminal, one line otherwise.
std::optional<QString> askSecret(const QString &name, const QString &hint, bool terminal,
                                 QString *error)
{
    std::optional<QByteArray> line = setup::readSecretLine(name + hint + u": ", terminal);
    if (!line) {
        *error = terminal ? u"ввод прерван"_s
                          : u"на стандартном вводе ожидались три строки: пароль администратора, "
                            u"код подтверждения, резервный пароль"_s;
        return std::nullopt;
    }
    if (terminal) {
        std::optional<QByteArray> again =
            setup::readSecretLine(u"Повторите: "_s + name.toLower() + u": ", terminal);
        const bool same = again && *again == *line;
        if (again)
            wipeSecret(*again);
        if (!same) {
            wipeSecret(*line);
            *error = u"%1: введённые значения не совпадают"_s.arg(name.toLower());
            return std::nullopt;
        }
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder(*line);
    wipeSecret(*line);
    if (decoder.hasError()) {
        wipeSecret(text);
        *error = u"%1: текст не в кодировке UTF-8"_s.arg(name.toLower());
        return std::nullopt;
    }
    return text;
}

} // namespace

int main(int argc, char *argv[])
{
    setApplicationIdentity();
    const QCoreApplication application(argc, argv);

    QString error;
    const std::optional<Options> options = parseArguments(QCoreApplication::arguments(), &error);
    if (!options)
        return fail(ExitBadInput, error + u". Справка: zant-test-setup --help");
    if (options->help) {
        print(stdout, usage());
        return ExitSuccess;
    }
    if (options->system && geteuid() != 0)
        return fail(ExitFailure, u"для --system нужны права root"_s);

    const QString configPath =
        absolute(options->configPath.isEmpty()
                     ? (options->system ? kSystemInstallationPath : userInstallationPath())
                     : options->configPath);
    Installation values;
    values.passwordFilePath = absolute(options->passwordFile);
    values.resultsDirectory = absolute(options->resultsDirectory);
    // What the program will use: the named paths or the reader's defaults.
    const QString passwordFile =
        values.passwordFilePath.isEmpty() ? defaultPasswordFilePath() : values.passwordFilePath;
    const QString resultsDirectory =
        values.resultsDirectory.isEmpty() ? defaultResultsDirectory() : values.resultsDirectory;
    if (QFileInfo(configPath).isDir())
        return fail(ExitBadInput,
                    u"%1 — папка, а нужен путь к файлу установки"_s.arg(shownPath(configPath)));
    if (QFileInfo(passwordFile).isDir())
        return fail(ExitBadInput,
                    u"%1 — папка, а нужен путь к файлу пароля"_s.arg(shownPath(passwordFile)));

    const bool terminal = setup::inputIsTerminal();
    std::optional<QString> adminPassword =
        askSecret(u"Пароль администратора"_s, u" (от 1 до 10 символов)"_s, terminal, &error);
    if (!adminPassword)
        return fail(ExitBadInput, error);
    if (adminPassword->isEmpty() || adminPassword->size() > kAdminPasswordMaxLength) {
        wipeSecret(*adminPassword);
        return fail(ExitBadInput, u"пароль администратора должен содержать от 1 до 10 символов"_s);
    }

    std::optional<QString> code =
        askSecret(u"Код подтверждения"_s, u" (до 10 цифр)"_s, terminal, &error);
    std::optional<QString> codeDigits = code ? wholeNumberDigits(*code) : std::nullopt;
    if (code)
        wipeSecret(*code);
    if (!code || !codeDigits || codeDigits->size() > kCodeMaxDigits) {
        wipeSecret(*adminPassword);
        if (codeDigits)
            wipeSecret(*codeDigits);
        return fail(ExitBadInput, !code ? error
                                        : u"код подтверждения должен состоять только из десятичных "
                                          u"цифр, не больше 10 без ведущих нулей"_s);
    }

    std::optional<QString> fallback =
        askSecret(u"Резервный пароль"_s, u" (только цифры)"_s, terminal, &error);
    std::optional<QString> fallbackDigits = fallback ? wholeNumberDigits(*fallback) : std::nullopt;
    if (fallback)
        wipeSecret(*fallback);
    if (!fallback || !fallbackDigits) {
        wipeSecret(*adminPassword);
        wipeSecret(*codeDigits);
        return fail(ExitBadInput,
                    !fallback ? error
                              : u"резервный пароль должен состоять только из десятичных цифр"_s);
    }

    // The folders the program needs. For the system-wide file only the ones
    // named here: the defaults lie in each user's own home.
    QStringList folders{QFileInfo(configPath).absolutePath()};
    if (!options->system || !values.resultsDirectory.isEmpty())
        folders << resultsDirectory;
    if (!options->system || !values.passwordFilePath.isEmpty())
        folders << QFileInfo(passwordFile).absolutePath();
    for (const QString &folder : std::as_const(folders)) {
        if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir()) {
            wipeSecret(*adminPassword);
            wipeSecret(*codeDigits);
            wipeSecret(*fallbackDigits);
            return fail(ExitFailure, u"не удалось создать папку %1"_s.arg(shownPath(folder)));
        }
    }

    QByteArray adminBytes = adminPassword->toUtf8();
    QByteArray codeBytes = codeDigits->toLatin1();
    QByteArray fallbackBytes = fallbackDigits->toLatin1();
    wipeSecret(*adminPassword);
    wipeSecret(*codeDigits);
    wipeSecret(*fallbackDigits);
    const std::optional<QByteArray> adminRecord = makePasswordRecord(adminBytes, kInteractiveCost);
    const std::optional<QByteArray> codeRecord = makePasswordRecord(codeBytes, kInteractiveCost);
    const std::optional<QByteArray> fallbackRecord =
        makePasswordRecord(fallbackBytes, kInteractiveCost);
    wipeSecret(adminBytes);
    wipeSecret(codeBytes);
    wipeSecret(fallbackBytes);
    if (!adminRecord || !codeRecord || !fallbackRecord)
        return fail(ExitFailure, u"не удалось вычислить записи Argon2id: не хватает памяти"_s);
    values.adminRecord = *adminRecord;
    values.confirmationRecord = *codeRecord;
    values.fallbackRecord = *fallbackRecord;

    // World-readable system-wide: it holds records only, and every user's
    // program must read it.
    const QFileDevice::Permissions permissions =
        options->system ? QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                              QFileDevice::ReadGroup | QFileDevice::ReadOther
                        : QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const Expected<> saved = saveInstallation(values, configPath, permissions);
    if (!saved)
        return fail(ExitFailure, saved.error());

    QString summary = u"Файл установки записан: %1\n"_s.arg(shownPath(configPath));
    if (options->system && values.passwordFilePath.isEmpty())
        summary += u"Файл пароля: у каждого пользователя свой, %1 (его папку программа не "
                   u"создаёт)\n"_s.arg(shownPath(defaultPasswordFilePath()));
    else
        summary += u"Файл пароля: %1\n"_s.arg(shownPath(passwordFile));
    if (options->system && values.resultsDirectory.isEmpty())
        summary += u"Папка результатов: домашняя папка каждого пользователя\n"_s;
    else
        summary += u"Папка результатов: %1\n"_s.arg(shownPath(resultsDirectory));
    if (options->system)
        summary += u"Этот общий файл важнее файлов установки пользователей.\n"_s;
    print(stdout, summary);
    return ExitSuccess;
}
