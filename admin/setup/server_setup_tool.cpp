#include "server_setup_tool.h"

#include "admin/installation.h"
#include "base/file_access.h"
#include "base/text.h"
#ifndef ZANT_SEAT
#include "admin/settings_readings.h"
#include "bank/bank_content.h"
#include "bank/bank_files.h"
#include "bank/test_bank.h"
#include "server/server_setup.h"
#endif

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

using namespace Qt::StringLiterals;

namespace zant::setup {

namespace {

struct ServerOptions
{
    bool create = false;
    QString conninfo;
    bool record = false;
    bool system = false;
    QString config;
    QString database;
    QString bank;
    QString questionCount;
    QString timeLimit;
    QStringList teachers;
};

void write(QIODevice &device, const QString &text)
{
    device.write(text.toUtf8());
}

int refuse(QIODevice &err, int code, const QString &message)
{
    write(err, u"zant-test-setup: "_s + message + u'\n');
    return code;
}

Expected<ServerOptions> parse(const QStringList &arguments)
{
    ServerOptions options;
    const QStringList valued = {u"--database"_s,   u"--bank"_s,    u"--question-count"_s,
                                u"--time-limit"_s, u"--teacher"_s, u"--config"_s,
                                u"--server"_s};
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (argument == u"--create-server") {
            options.create = true;
            // The connection string is optional: the next argument when it
            // is not an option.
            if (i + 1 < arguments.size() && !arguments[i + 1].startsWith(u"--"))
                options.conninfo = arguments[++i];
            continue;
        }
        if (argument == u"--system") {
            options.system = true;
            continue;
        }
        if (!valued.contains(argument))
            return Failure{u"неизвестный параметр «%1»"_s.arg(argument)};
        if (i + 1 >= arguments.size() || arguments[i + 1].isEmpty())
            return Failure{u"после %1 нужно значение"_s.arg(argument)};
        const QString &value = arguments[++i];
        if (argument == u"--server") {
            options.record = true;
            options.conninfo = value;
        } else if (argument == u"--database") {
            options.database = value;
        } else if (argument == u"--bank") {
            options.bank = value;
        } else if (argument == u"--question-count") {
            options.questionCount = value;
        } else if (argument == u"--time-limit") {
            options.timeLimit = value;
        } else if (argument == u"--teacher") {
            options.teachers << value;
        } else {
            options.config = value;
        }
    }
    if (options.create == options.record)
        return Failure{u"нужен ровно один из параметров --create-server и --server"_s};
    if (options.create && (options.system || !options.config.isEmpty()))
        return Failure{u"--system и --config не применяются с --create-server"_s};
    if (options.record && (!options.database.isEmpty() || !options.bank.isEmpty() ||
                           !options.questionCount.isEmpty() || !options.timeLimit.isEmpty() ||
                           !options.teachers.isEmpty()))
        return Failure{u"с --server задаётся только строка соединения (и --system или --config)"_s};
    return options;
}

#ifndef ZANT_SEAT
Expected<QList<BankEntry>> bankEntries(const QString &path, QIODevice &err)
{
    QList<BankEntry> entries;
    if (path.isEmpty()) {
        QuestionBank bank;
        buildQuestionBank(bank);
        for (qsizetype i = 0; i < bank.size(); ++i)
            entries.append(bank.entryAt(i));
        return entries;
    }
    const Expected<QByteArray> bytes = readBankBytes(path);
    if (!bytes)
        return Failure{u"банк вопросов не принят: "_s + bytes.error()};
    const BankFile bank = readBankFile(bytes.value());
    if (!bank.faults.isEmpty()) {
        write(err, faultLines(path, bank));
        return Failure{u"банк вопросов %1 не принят: ошибок в нём %2; проверьте его командой "
                       u"zant-test-bank check"_s.arg(shownPath(path))
                           .arg(bank.faults.size())};
    }
    return bank.entries;
}

int createServer(const ServerOptions &options, const SecretReader &readSecrets, QIODevice &out,
                 QIODevice &err)
{
    server::ServerSetup setup;
    setup.conninfo = options.conninfo;
    if (!options.database.isEmpty())
        setup.database = options.database;
    setup.teachers = options.teachers;
    Expected<QList<BankEntry>> bank = bankEntries(options.bank, err);
    if (!bank)
        return refuse(err, 2, bank.error());
    setup.bank = bank.value();
    const int largest = static_cast<int>(setup.bank.size()) - 1;
    if (!options.questionCount.isEmpty()) {
        const std::optional<double> count = readQuestionCount(options.questionCount);
        if (!count || *count < 0 || *count > largest || *count != static_cast<int>(*count))
            return refuse(err, 2, u"число вопросов должно быть целым от 0 до %1"_s.arg(largest));
        setup.questionCount = count;
    }
    if (!options.timeLimit.isEmpty()) {
        const std::optional<qint32> limit = readTimeLimit(options.timeLimit);
        if (!limit || *limit < 0)
            return refuse(err, 2, u"время на тест должно быть числом секунд от 0"_s);
        setup.timeLimit = limit;
    }
    SecretBytes admin;
    SecretBytes code;
    SecretBytes fallback;
    if (const Expected<> read = readSecrets(admin, code, fallback); !read)
        return refuse(err, 2, read.error());
    setup.adminPassword = admin.view();
    setup.codeDigits = code.view();
    setup.fallbackDigits = fallback.view();
    const Expected<QString> seat = server::createServer(setup);
    admin.wipe();
    code.wipe();
    fallback.wipe();
    if (!seat)
        return refuse(err, 1, seat.error());
    write(out, u"База данных %1 готова: банк вопросов (записей %2), записи паролей и настройки "
               u"(вопросов %3, время %4 с) сохранены; попытки сохранены как были.\n"_s
                   .arg(setup.database)
                   .arg(setup.bank.size())
                   .arg(QString::number(setup.questionCount.value_or(std::min(20, largest))),
                        setup.timeLimit ? QString::number(*setup.timeLimit) : u"900"_s));
    write(out, u"server: "_s + seat.value() + u'\n');
    return 0;
}

#endif

int recordServer(const ServerOptions &options, QIODevice &out, QIODevice &err)
{
    if (options.system && geteuid() != 0)
        return refuse(err, 1, u"для --system нужны права root"_s);
    QString path = options.config;
    if (path.isEmpty())
        path = options.system
                   ? systemInstallationFile()
                   : QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + u'/' +
                         kInstallationFileName;
    path = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (QFileInfo(path).isSymLink() || QFileInfo(path).isDir())
        return refuse(
            err, 2,
            u"%1 — %2: сервер туда не записывается"_s.arg(
                shownPath(path), notARegularFile(QFileInfo(path).isSymLink() ? S_IFLNK : S_IFDIR)));
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return refuse(
            err, 1,
            u"не удалось создать папку %1"_s.arg(shownPath(QFileInfo(path).absolutePath())));
    // Through the one writer of the installation file, as every other run
    // of the tool: the other keys are kept as read, the file is replaced
    // whole, and its mode is set even when an earlier file had a wider one.
    // (A record that does not read is not kept: it opened nothing.)
    Installation values;
    if (QFileInfo(path).isFile()) {
        values = loadInstallationFrom(path);
        // The paths the program falls back on are not written in their place.
        for (const auto &[key, value] :
             {std::pair{u"PasswordFilePath"_s, &values.passwordFilePath},
              std::pair{u"ResultsDirectory"_s, &values.resultsDirectory},
              std::pair{u"JournalDirectory"_s, &values.journalDirectory}}) {
            if (!values.keys.contains(key))
                value->clear();
        }
    }
    values.server = options.conninfo;
    // World-readable system-wide: every account that sits a test at the seat
    // runs the program, which reads it; the seat role's password in it opens
    // only the sitting's calls. The user's own file is the user's alone.
    const QFileDevice::Permissions mode = options.system
                                              ? QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ReadGroup | QFileDevice::ReadOther
                                              : QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (const Expected<> saved = saveInstallation(values, path, mode); !saved)
        return refuse(err, 1, saved.error());
    write(out, u"Сервер теста записан в файл установки %1\n"_s.arg(shownPath(path)));
    return 0;
}

} // namespace

bool wantsServer(const QStringList &arguments)
{
    return arguments.contains(u"--create-server"_s) || arguments.contains(u"--server"_s);
}

int runServerSetup(const QStringList &arguments, const SecretReader &readSecrets, QIODevice &out,
                   QIODevice &err)
{
    const Expected<ServerOptions> options = parse(arguments);
    if (!options)
        return refuse(err, 2, options.error() + u". Справка: zant-test-setup --help"_s);
#ifndef ZANT_SEAT
    if (options.value().create)
        return createServer(options.value(), readSecrets, out, err);
#else
    // The seat's build carries no bank to load into a server.
    static_cast<void>(readSecrets);
    if (options.value().create)
        return refuse(err, 2,
                      u"--create-server выполняется на компьютере преподавателя (пакет "
                      u"zant-test-teacher): в программе места класса нет банка вопросов"_s);
#endif
    return recordServer(options.value(), out, err);
}

} // namespace zant::setup
