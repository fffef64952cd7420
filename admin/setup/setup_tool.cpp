// zant-test-setup: asks for the administrator's password, the confirmation
// code and the fallback password, and writes the installation file with their
// Argon2id records and the paths the program uses, and with --bank copies a
// question bank file next to it and pins it by its SHA-256. No secret is ever
// shown, printed or stored as text.

#include "setup_tool.h"

#include "admin/checks.h"
#include "admin/installation.h"
#include "admin/password_record.h"
#include "admin/secret.h"
#include "admin/settings_readings.h"
#include "admin/shared_folder.h"
#include "admin/system_installation.h"
#include "bank/bank_files.h"
#include "bank/test_bank.h"
#include "base/command_line.h"
#include "base/file_access.h"
#include "base/text.h"
#include "secret_input.h"
#include "server_setup_tool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringDecoder>
#include <array>
#include <grp.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

using namespace Qt::StringLiterals;

using namespace zant;

namespace {

// The password box of the program takes no more; counted as the box counts.
constexpr qsizetype kAdminPasswordMaxLength = 10;
// The code is typed into a box of 10 characters.
constexpr qsizetype kCodeMaxDigits = 10;

const QString kSystemInstallationPath = systemInstallationFile();
// Under --system without --password-file: one folder all accounts share
// (root's, 1733), in which each account's password change writes its own file.
const QString kSharedPasswordFile = u"/var/lib/zant-test/Топ.txt"_s;

enum ExitCode
{
    ExitSuccess = 0,
    // The file could not be written: no root for --system, a folder that
    // could not be made, memory short for the records, a write that failed.
    ExitFailure = 1,
    // What was given is wrong: an argument, a path, a secret.
    ExitBadInput = 2
};

// Written out at once: the secrets' prompts go straight to the terminal or
// standard error, and must come after what was said before them.
void print(QIODevice &stream, const QString &text)
{
    stream.write(text.toUtf8());
    if (auto *file = qobject_cast<QFileDevice *>(&stream))
        file->flush();
}

int fail(QIODevice &err, ExitCode code, const QString &message)
{
    print(err, u"zant-test-setup: "_s + message + u'\n');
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
           u"хранятся только как записи Argon2id, и пути к файлу пароля, к папке\n"
           u"результатов и к папке журнала попыток.\n"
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
           u"  --journal-dir ПАПКА   папка журнала попыток (по умолчанию папка «Журнал»\n"
           u"                        в папке результатов)\n"
           u"  --password-file ПУТЬ  файл пароля (по умолчанию %2)\n"
           u"  --question-count N    число вопросов теста (как в окне настроек, 0–111;\n"
           u"                        с --bank — до числа записей банка без одной)\n"
           u"  --time-limit С        время на весь тест в секундах (как в окне настроек)\n"
           u"                        С ними окно настроек открывается с этими числами\n"
           u"                        вместо 20 и 900, и тест экзаменуемого идёт по ним.\n"
           u"  --bank ФАЙЛ           свой банк вопросов (TSV или Aiken, см. zant-test-bank):\n"
           u"                        файл проверяется и копируется без изменений рядом\n"
           u"                        с файлом установки, а его имя и SHA-256\n"
           u"                        записываются в файл установки. Программа\n"
           u"                        задаёт вопросы только из него и не начинает тест,\n"
           u"                        если файл изменён. Без --bank — встроенный банк.\n"
           u"  --system              общий файл установки для всех пользователей,\n"
           u"                        %3, режим 0644; нужны права root.\n"
           u"                        Папка --results-dir создаётся или исправляется:\n"
           u"                        владелец root, режим 1733 (каждый пишет свой файл,\n"
           u"                        чужих не видит и не заменяет; читает root). Файл\n"
           u"                        пароля по умолчанию: %4 в такой же папке\n"
           u"  --teachers ГРУППА     с --system: папки результатов и журнала отдаются группе\n"
           u"                        учителей: владелец root, группа ГРУППА, режим 3753;\n"
           u"                        файлы в них создаются читаемыми для группы, и учитель\n"
           u"                        из неё читает отчёт без прав root, а экзаменуемые\n"
           u"                        по-прежнему не видят чужих файлов\n"
           u"  --passwords           спросить пароли заново; без него записи паролей\n"
           u"                        из файла установки остаются как были (при первой\n"
           u"                        установке пароли спрашиваются всегда)\n"
           u"  --help                эта справка\n"
           u"\n"
           u"Сервер теста (PostgreSQL; см. docs/SERVER.md):\n"
           u"  --create-server [СТРОКА]  создать или обновить базу сервера (нужны права\n"
           u"                        суперпользователя базы; без СТРОКИ соединения —\n"
           u"                        умолчания libpq и переменные PG*): роли, банк\n"
           u"                        (встроенный или --bank), записи трёх секретов со\n"
           u"                        стандартного ввода, настройки попытки\n"
           u"                        (--question-count, --time-limit). Последняя строка\n"
           u"                        вывода «server: СТРОКА» — строка для мест. Повторный\n"
           u"                        запуск заменяет всё это и сохраняет попытки\n"
           u"  --database ИМЯ        с --create-server: имя базы (по умолчанию zant_test)\n"
           u"  --teacher ЛОГИН       с --create-server: логин преподавателя (создаётся,\n"
           u"                        если его нет); можно несколько раз\n"
           u"  --server СТРОКА       записать сервер теста в файл установки (ключ Server;\n"
           u"                        с --system — в общий, с --config — в этот файл);\n"
           u"                        остальные ключи не меняются, секреты не спрашиваются\n"
           u"\n"
           u"Меняется только то, что задано: остальные ключи файла установки остаются\n"
           u"как были (пароли тоже, если не задан --passwords), и сказано, что изменено.\n"
           u"Недостающие папки создаются. Пока общий файл установки есть, файл\n"
           u"пользователя не читается; общий принимается, только если он и все папки\n"
           u"над ним принадлежат root и не доступны для записи группе и остальным.\n"_s.arg(
               shownPath(userInstallationPath()), shownPath(defaultPasswordFilePath()),
               kSystemInstallationPath, shownPath(kSharedPasswordFile));
}

struct Options
{
    QString configPath;
    QString resultsDirectory;
    QString journalDirectory;
    QString passwordFile;
    QString questionCount;
    QString timeLimit;
    QString bankFile;
    QString teachers;
    bool system = false;
    bool passwords = false;
    bool help = false;
};

constexpr QStringView kConfigOption = u"config";
constexpr QStringView kResultsDirOption = u"results-dir";
constexpr QStringView kJournalDirOption = u"journal-dir";
constexpr QStringView kPasswordFileOption = u"password-file";
constexpr QStringView kSystemOption = u"system";
constexpr QStringView kQuestionCountOption = u"question-count";
constexpr QStringView kTimeLimitOption = u"time-limit";
constexpr QStringView kBankOption = u"bank";
constexpr QStringView kTeachersOption = u"teachers";
constexpr QStringView kPasswordsOption = u"passwords";

// The tool takes no other arguments; every fault is worded by us: an
// unknown argument (anything that is not one of the options, "--" and
// "-hh" included), a path or number option at the end without its value,
// or an empty value. The first one in order is named.
Expected<Options> parseArguments(const QStringList &arguments)
{
    QList<CommandLineOption> options{CommandLineOption::flag({u"--help"_s, u"-h"_s}),
                                     CommandLineOption::flag({u"--"_s + kSystemOption}),
                                     CommandLineOption::flag({u"--"_s + kPasswordsOption})};
    for (const QStringView option :
         {kConfigOption, kResultsDirOption, kJournalDirOption, kPasswordFileOption,
          kQuestionCountOption, kTimeLimitOption, kBankOption, kTeachersOption}) {
        const QString name = u"--"_s + option;
        const bool number = option == kQuestionCountOption || option == kTimeLimitOption;
        const bool group = option == kTeachersOption;
        const QString empty = (number  ? u"число после %1 пусто"_s
                               : group ? u"имя группы после %1 пусто"_s
                                       : u"путь после %1 пуст"_s)
                                  .arg(name);
        const QString missing = (number  ? u"после %1 нужно число"_s
                                 : group ? u"после %1 нужно имя группы"_s
                                         : u"после %1 нужен путь"_s)
                                    .arg(name);
        options.append(CommandLineOption::withValue(name, missing,
                                                    [empty](const QString &value) -> Expected<> {
                                                        if (value.isEmpty())
                                                            return Failure{empty};
                                                        return {};
                                                    }));
    }
    const CommandLine line = CommandLine::read(arguments, options, false);
    const QString unknown = u"неизвестный параметр «%1»"_s;
    if (const Expected<> fault = line.firstFault({unknown, unknown}, 0); !fault)
        return Failure{fault.error()};

    const auto valueOf = [&line](QStringView option) {
        return line.value(QString(u"--"_s + option));
    };
    Options parsed;
    parsed.help = line.isSet(u"--help");
    parsed.system = line.isSet(QString(u"--"_s + kSystemOption));
    parsed.passwords = line.isSet(QString(u"--"_s + kPasswordsOption));
    parsed.configPath = valueOf(kConfigOption);
    parsed.resultsDirectory = valueOf(kResultsDirOption);
    parsed.journalDirectory = valueOf(kJournalDirOption);
    parsed.passwordFile = valueOf(kPasswordFileOption);
    parsed.questionCount = valueOf(kQuestionCountOption);
    parsed.timeLimit = valueOf(kTimeLimitOption);
    parsed.bankFile = valueOf(kBankOption);
    parsed.teachers = valueOf(kTeachersOption);
    return parsed;
}

QString absolute(const QString &path)
{
    return path.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Where everything goes: the installation file, and the paths it names
// (empty for the reader's defaults) beside the ones the program will use.
struct Plan
{
    QString configPath;
    Installation values;
    QString passwordFile;
    QString resultsDirectory;
    QString journalDirectory;
    // The settings texts the program will start with.
    QString questionCountText;
    QString timeLimitText;
    // The bank file's bytes, copied unchanged next to the installation file,
    // and how many entries it holds; nothing without --bank.
    QByteArray bankBytes;
    qsizetype bankEntries = 0;
    // The teachers' group the shared folders are given to.
    std::optional<gid_t> teachersGid;
    // The installation file as it was before this run; empty when none.
    Installation earlier;
    // Its three password records go into the new file as they are: no
    // secret is asked for.
    bool recordsKept = false;
};

// The bank file given with --bank, checked as zant-test-bank checks it: on a
// fault its lines "FILE:LINE: reason" go to standard error and the plan is
// refused. The name it will have next to the installation file must be free
// of links.
Expected<> planBank(const QString &given, Plan &plan, QIODevice &err)
{
    const Expected<QByteArray> bytes = readBankBytes(given);
    if (!bytes)
        return Failure{u"банк вопросов не принят: "_s + bytes.error()};
    const BankFile bank = readBankFile(bytes.value());
    if (!bank.faults.isEmpty()) {
        print(err, faultLines(given, bank));
        return Failure{u"банк вопросов %1 не принят: ошибок в нём %2; проверьте его командой "
                       u"zant-test-bank check"_s.arg(shownPath(given))
                           .arg(bank.faults.size())};
    }
    const QString name = QFileInfo(given).fileName();
    if (!isBankFileName(name))
        return Failure{u"имя файла банка «%1» не годится: оно не должно совпадать с именем "
                       u"файла установки или содержать управляющие символы"_s.arg(name)};
    const QString target = QFileInfo(plan.configPath).dir().filePath(name);
    if (QFileInfo(target).isSymLink())
        return Failure{
            u"«%1» — символьная ссылка: банк вопросов туда не копируется"_s.arg(shownPath(target))};
    plan.bankBytes = bytes.value();
    plan.bankEntries = bank.entries.size();
    plan.values.bankFileName = name;
    plan.values.bankSha256 = sha256Hex(plan.bankBytes);
    plan.values.largestQuestionCount = static_cast<int>(bank.entries.size()) - 1;
    return {};
}

// The value given on the command line, else the one the installation file
// already holds under that key: a run changes only what it is given.
QString givenOrKept(const QString &given, const Installation &earlier, QStringView key,
                    const QString &kept)
{
    if (!given.isEmpty())
        return given;
    return earlier.keys.contains(key.toString()) ? kept : QString();
}

// The bank the installation already pins, kept when --bank is not given:
// read again, so that the settings are judged against what it carries.
Expected<> keepBank(Plan &plan)
{
    const Installation &earlier = plan.earlier;
    if (!earlier.keys.contains(u"BankFile"_s))
        return {};
    const Expected<TestBank> bank = loadTestBank(earlier.bankFile, earlier.bankSha256);
    if (!earlier.bankProblem.isEmpty() || !bank)
        return Failure{u"банк вопросов установки %1 не читается (%2): задайте его заново "
                       u"параметром --bank"_s.arg(
                           shownPath(earlier.bankFile),
                           earlier.bankProblem.isEmpty() ? bank.error() : earlier.bankProblem)};
    plan.values.bankFileName = earlier.bankFileName;
    plan.values.bankSha256 = earlier.bankSha256;
    plan.values.largestQuestionCount = bank.value().largestQuestionCount();
    plan.bankEntries = bank.value().identity.entries;
    return {};
}

// The teachers' group by its name; root's own group is no teachers' group.
Expected<gid_t> teachersGroupId(const QString &name)
{
    std::array<char, 16384> buffer{};
    struct group entry = {};
    struct group *found = nullptr;
    const QByteArray encoded = name.toLocal8Bit();
    if (::getgrnam_r(encoded.constData(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        !found)
        return Failure{
            u"группы «%1» нет: создайте её (groupadd) и включите в неё учителей"_s.arg(name)};
    if (found->gr_gid == 0)
        return Failure{u"группа «%1» — группа root, а не группа учителей"_s.arg(name)};
    return found->gr_gid;
}

Expected<Plan> planPaths(const Options &options, QIODevice &err)
{
    Plan plan;
    plan.configPath =
        absolute(options.configPath.isEmpty()
                     ? (options.system ? kSystemInstallationPath : userInstallationPath())
                     : options.configPath);
    if (QFileInfo(plan.configPath).isFile())
        plan.earlier = loadInstallationFrom(plan.configPath);
    const Installation &earlier = plan.earlier;
    plan.values.passwordFilePath = givenOrKept(absolute(options.passwordFile), earlier,
                                               u"PasswordFilePath", earlier.passwordFilePath);
    if (options.system && plan.values.passwordFilePath.isEmpty())
        plan.values.passwordFilePath = kSharedPasswordFile;
    plan.values.resultsDirectory = givenOrKept(absolute(options.resultsDirectory), earlier,
                                               u"ResultsDirectory", earlier.resultsDirectory);
    plan.values.journalDirectory = givenOrKept(absolute(options.journalDirectory), earlier,
                                               u"JournalDirectory", earlier.journalDirectory);
    plan.values.teachersGroup =
        givenOrKept(options.teachers, earlier, u"TeachersGroup", earlier.teachersGroup);
    // The classroom server is set by --server alone; every other run keeps it.
    plan.values.server = givenOrKept(QString(), earlier, u"Server", earlier.server);
    if (!plan.values.teachersGroup.isEmpty()) {
        if (!options.system)
            return Failure{u"--teachers только вместе с --system: группа учителей читает общие "
                           u"папки"_s};
        const Expected<gid_t> gid = teachersGroupId(plan.values.teachersGroup);
        if (!gid)
            return Failure{gid.error()};
        plan.teachersGid = gid.value();
    }
    if (!options.bankFile.isEmpty()) {
        if (const Expected<> bank = planBank(options.bankFile, plan, err); !bank)
            return Failure{bank.error()};
    } else if (const Expected<> kept = keepBank(plan); !kept) {
        return Failure{kept.error()};
    }
    // The test's settings, judged as the settings window judges its boxes,
    // against what the bank can carry.
    const int largest = plan.values.largestQuestionCount;
    plan.values.questionCountText =
        givenOrKept(options.questionCount, earlier, u"QuestionCount", earlier.questionCountText);
    plan.values.timeLimitText =
        givenOrKept(options.timeLimit, earlier, u"TimeLimit", earlier.timeLimitText);
    plan.questionCountText = plan.values.questionCountText.isEmpty()
                                 ? QString::number(defaultQuestionCount(largest))
                                 : plan.values.questionCountText;
    plan.timeLimitText = plan.values.timeLimitText.isEmpty() ? QString::number(kDefaultTimeLimit)
                                                             : plan.values.timeLimitText;
    if (const Expected<> check = settingsCheck(plan.questionCountText, plan.timeLimitText, largest);
        !check)
        return Failure{u"настройки теста не приняты: "_s + check.error()};
    plan.passwordFile = plan.values.passwordFilePath.isEmpty() ? defaultPasswordFilePath()
                                                               : plan.values.passwordFilePath;
    plan.resultsDirectory = plan.values.resultsDirectory.isEmpty() ? defaultResultsDirectory()
                                                                   : plan.values.resultsDirectory;
    plan.journalDirectory = plan.values.journalDirectory.isEmpty()
                                ? defaultJournalDirectory(plan.resultsDirectory)
                                : plan.values.journalDirectory;
    if (QFileInfo(plan.configPath).isDir())
        return Failure{
            u"%1 — папка, а нужен путь к файлу установки"_s.arg(shownPath(plan.configPath))};
    if (QFileInfo(plan.passwordFile).isDir())
        return Failure{
            u"%1 — папка, а нужен путь к файлу пароля"_s.arg(shownPath(plan.passwordFile))};
    return plan;
}

// One secret: typed twice on a terminal, one line otherwise.
Expected<SecretText> askSecret(const QString &name, const QString &hint, bool terminal)
{
    std::optional<SecretBytes> line = setup::readSecretLine(name + hint + u": ", terminal);
    if (!line)
        return Failure{terminal ? u"ввод прерван"_s
                                : u"на стандартном вводе ожидались три строки: пароль "
                                  u"администратора, код подтверждения, резервный пароль"_s};
    if (terminal) {
        const std::optional<SecretBytes> again =
            setup::readSecretLine(u"Повторите: "_s + name.toLower() + u": ", terminal);
        if (!again || again->view() != line->view())
            return Failure{u"%1: введённые значения не совпадают"_s.arg(name.toLower())};
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder(line->view());
    SecretText secret(text);
    wipeBuffer(text);
    if (decoder.hasError())
        return Failure{u"%1: текст не в кодировке UTF-8"_s.arg(name.toLower())};
    return secret;
}

// The plain decimal digits of a number typed as a secret, without leading
// zeros; nothing when it is not one.
std::optional<SecretBytes> digitsOf(const SecretText &text)
{
    std::optional<QString> digits = wholeNumberDigits(text.view());
    if (!digits)
        return std::nullopt;
    std::optional<SecretBytes> bytes(SecretBytes::fromText(*digits));
    wipeBuffer(*digits);
    return bytes;
}

// The three secrets as the records are made of them.
struct Secrets
{
    SecretBytes adminPassword;
    SecretBytes codeDigits;
    SecretBytes fallbackDigits;
};

Expected<Secrets> readSecrets()
{
    const bool terminal = setup::inputIsTerminal();
    Secrets secrets;

    Expected<SecretText> admin =
        askSecret(u"Пароль администратора"_s, u" (от 1 до 10 символов)"_s, terminal);
    if (!admin)
        return Failure{admin.error()};
    if (admin.value().isEmpty() || admin.value().view().size() > kAdminPasswordMaxLength)
        return Failure{u"пароль администратора должен содержать от 1 до 10 символов"_s};
    secrets.adminPassword = admin.value().toUtf8();

    const Expected<SecretText> code =
        askSecret(u"Код подтверждения"_s, u" (до 10 цифр)"_s, terminal);
    if (!code)
        return Failure{code.error()};
    std::optional<SecretBytes> codeDigits = digitsOf(code.value());
    if (!codeDigits || codeDigits->view().size() > kCodeMaxDigits)
        return Failure{u"код подтверждения должен состоять только из десятичных цифр, не больше "
                       u"10 без ведущих нулей"_s};
    secrets.codeDigits = std::move(*codeDigits);

    const Expected<SecretText> fallback =
        askSecret(u"Резервный пароль"_s, u" (только цифры)"_s, terminal);
    if (!fallback)
        return Failure{fallback.error()};
    std::optional<SecretBytes> fallbackDigits = digitsOf(fallback.value());
    if (!fallbackDigits)
        return Failure{u"резервный пароль должен состоять только из десятичных цифр"_s};
    secrets.fallbackDigits = std::move(*fallbackDigits);
    return secrets;
}

// The folders the program needs. For the system-wide file only the ones
// named here (the default results folder is each user's home), and those
// every account writes into are made shared: root's, 1733. Gives what was
// done to the shared ones, for the summary.
Expected<QString> makeFolders(const Plan &plan, bool system)
{
    QStringList folders{QFileInfo(plan.configPath).absolutePath()};
    QStringList shared;
    // The results and the journal are the teachers' to read; the password
    // file's folder never is.
    QStringList teachers;
    if (!system) {
        folders << plan.resultsDirectory << plan.journalDirectory
                << QFileInfo(plan.passwordFile).absolutePath();
    } else {
        if (!plan.values.resultsDirectory.isEmpty())
            teachers << plan.resultsDirectory;
        // The journal lies in the results folder unless named: shared too,
        // whenever the results folder is one folder for every account.
        if (!plan.values.resultsDirectory.isEmpty() || !plan.values.journalDirectory.isEmpty())
            teachers << plan.journalDirectory;
        shared << QFileInfo(plan.passwordFile).absolutePath();
    }
    for (const QString &folder : std::as_const(folders)) {
        if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir())
            return Failure{u"не удалось создать папку %1"_s.arg(shownPath(folder))};
    }
    // Every shared folder is judged before any is made: one that examinees
    // could not reach refuses the whole run.
    for (const QString &folder : teachers + shared) {
        if (const QString closed = firstUnpassableFolder(QFileInfo(folder).path());
            !closed.isEmpty())
            return Failure{u"общая папка %1 не годится: папку %2 над ней другие учётные записи "
                           u"не могут пройти, и экзаменуемые до неё не дойдут; выберите папку "
                           u"вне её"_s.arg(shownPath(folder), shownPath(closed))};
    }
    QString report;
    for (const QString &folder : std::as_const(teachers)) {
        const Expected<QString> prepared = prepareSharedFolder(folder, plan.teachersGid);
        if (!prepared)
            return Failure{prepared.error()};
        report += prepared.value() + u".\n"_s;
    }
    for (const QString &folder : std::as_const(shared)) {
        const Expected<QString> prepared = prepareSharedFolder(folder);
        if (!prepared)
            return Failure{prepared.error()};
        report += prepared.value() + u".\n"_s;
    }
    return report;
}

// Whether the records the installation file holds may go into the new file
// unchanged: all three usable, in a file nobody else could have written
// (root's under --system, with every folder above it; the account's own
// otherwise), or else why not. A record planted by someone else is never
// carried into a file this tool writes.
Expected<> keepableRecords(const Plan &plan, bool system)
{
    const Installation &earlier = plan.earlier;
    if (!isPasswordRecord(earlier.adminRecord) || !isPasswordRecord(earlier.confirmationRecord) ||
        !isPasswordRecord(earlier.fallbackRecord))
        return Failure{u"в файле установки %1 нет всех трёх исправных записей паролей"_s.arg(
            shownPath(plan.configPath))};
    if (system)
        return checkRootOwned(plan.configPath);
    struct stat status = {};
    if (::stat(QFile::encodeName(plan.configPath).constData(), &status) != 0 ||
        status.st_uid != ::geteuid() || (status.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return Failure{u"файл установки %1 не принадлежит этой учётной записи или доступен "
                       u"для записи другим"_s.arg(shownPath(plan.configPath))};
    return {};
}

Expected<> makeRecords(const Secrets &secrets, Installation &values)
{
    const std::optional<QByteArray> adminRecord =
        makePasswordRecord(secrets.adminPassword.view(), kInteractiveCost);
    const std::optional<QByteArray> codeRecord =
        makePasswordRecord(secrets.codeDigits.view(), kInteractiveCost);
    const std::optional<QByteArray> fallbackRecord =
        makePasswordRecord(secrets.fallbackDigits.view(), kInteractiveCost);
    if (!adminRecord || !codeRecord || !fallbackRecord)
        return Failure{u"не удалось вычислить записи Argon2id: не хватает памяти"_s};
    values.adminRecord = *adminRecord;
    values.confirmationRecord = *codeRecord;
    values.fallbackRecord = *fallbackRecord;
    return {};
}

QFileDevice::Permissions fileMode(bool system)
{
    // World-readable system-wide: the installation holds records only, and
    // every user's program must read it and the bank.
    return system ? QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                        QFileDevice::ReadOther
                  : QFileDevice::ReadOwner | QFileDevice::WriteOwner;
}

// The bank's bytes, unchanged, next to the installation file, in the mode
// the installation file has.
Expected<> copyBank(const Plan &plan, bool system)
{
    // Only a bank given with --bank is copied; a kept one is in place.
    if (plan.bankBytes.isEmpty())
        return {};
    const QString folder = QFileInfo(plan.configPath).absolutePath();
    if (const Expected<> written = writeFileWholeInMode(folder, plan.values.bankFileName,
                                                        plan.bankBytes, fileMode(system));
        !written)
        return Failure{u"не удалось записать файл банка %1: %2"_s.arg(
            shownPath(QDir(folder).filePath(plan.values.bankFileName)), written.error())};
    return {};
}

Expected<> save(const Plan &plan, bool system)
{
    return saveInstallation(plan.values, plan.configPath, fileMode(system));
}

// What this run changed in the installation file, key by key, and which
// keys it kept as they were.
QString changes(const Plan &plan)
{
    const Installation &before = plan.earlier;
    const Installation &after = plan.values;
    const auto recorded = [&before](QStringView key, const QString &value) {
        return before.keys.contains(key.toString()) ? value : QString();
    };
    const QString defaultCount = QString::number(defaultQuestionCount(after.largestQuestionCount));
    const QString defaultTime = QString::number(kDefaultTimeLimit);
    const auto written = [](const QString &value, const QString &byDefault) {
        return value == byDefault ? QString() : value;
    };
    const std::array<std::array<QString, 3>, 9> keys = {{
        {u"PasswordFilePath"_s, recorded(u"PasswordFilePath", before.passwordFilePath),
         after.passwordFilePath},
        {u"ResultsDirectory"_s, recorded(u"ResultsDirectory", before.resultsDirectory),
         after.resultsDirectory},
        {u"JournalDirectory"_s, recorded(u"JournalDirectory", before.journalDirectory),
         after.journalDirectory},
        {u"QuestionCount"_s, recorded(u"QuestionCount", before.questionCountText),
         written(after.questionCountText, defaultCount)},
        {u"TimeLimit"_s, recorded(u"TimeLimit", before.timeLimitText),
         written(after.timeLimitText, defaultTime)},
        {u"BankFile"_s, recorded(u"BankFile", before.bankFileName), after.bankFileName},
        {u"BankSha256"_s, recorded(u"BankSha256", before.bankSha256), after.bankSha256},
        {u"TeachersGroup"_s, recorded(u"TeachersGroup", before.teachersGroup), after.teachersGroup},
        {u"Server"_s, recorded(u"Server", before.server), after.server},
    }};
    QString text = plan.recordsKept
                       ? QString()
                       : u"Записаны заново: AdminPassword, ConfirmationCode, FallbackPassword\n"_s;
    QStringList kept;
    if (plan.recordsKept)
        kept << u"AdminPassword"_s << u"ConfirmationCode"_s << u"FallbackPassword"_s;
    for (const auto &[key, was, now] : keys) {
        if (was == now) {
            if (!was.isEmpty())
                kept << key;
        } else if (was.isEmpty()) {
            text += u"Добавлено: %1 = %2\n"_s.arg(key, now);
        } else if (now.isEmpty()) {
            text += u"Убрано: %1 (было %2)\n"_s.arg(key, was);
        } else {
            text += u"Изменено: %1: было %2, стало %3\n"_s.arg(key, was, now);
        }
    }
    if (!kept.isEmpty())
        text += u"Оставлено как было: %1\n"_s.arg(kept.join(u", "));
    return text;
}

QString summary(const Plan &plan, bool system, const QString &sharedFolders)
{
    QString text = u"Файл установки записан: %1\n"_s.arg(shownPath(plan.configPath));
    text += u"Файл пароля: %1\n"_s.arg(shownPath(plan.passwordFile));
    if (system && plan.values.resultsDirectory.isEmpty())
        text += u"Папка результатов: домашняя папка каждого пользователя\n"_s;
    else
        text += u"Папка результатов: %1\n"_s.arg(shownPath(plan.resultsDirectory));
    if (system && plan.values.resultsDirectory.isEmpty() && plan.values.journalDirectory.isEmpty())
        text += u"Папка журнала: папка «%1» в папке результатов каждого пользователя\n"_s.arg(
            kJournalFolderName);
    else
        text += u"Папка журнала: %1\n"_s.arg(shownPath(plan.journalDirectory));
    if (!plan.values.questionCountText.isEmpty() || !plan.values.timeLimitText.isEmpty())
        text += u"Настройки теста: вопросов %1, время %2 с\n"_s.arg(plan.questionCountText,
                                                                    plan.timeLimitText);
    if (!plan.values.bankFileName.isEmpty())
        text +=
            u"Банк вопросов: %1 (записей %2, SHA-256 %3)\n"_s
                .arg(shownPath(QFileInfo(plan.configPath).dir().filePath(plan.values.bankFileName)))
                .arg(plan.bankEntries)
                .arg(plan.values.bankSha256);
    if (!plan.values.teachersGroup.isEmpty())
        text += u"Группа учителей: %1 (читает результаты и журнал без прав root)\n"_s.arg(
            plan.values.teachersGroup);
    text += sharedFolders;
    text += changes(plan);
    if (system)
        text += u"Пока этот общий файл есть, файлы установки пользователей не читаются.\n"_s;
    return text;
}

} // namespace

// The whole tool, step by step; the secrets are wiped whichever step ends it.
int zant::setup::runSetup(const QStringList &arguments, QIODevice &out, QIODevice &err)
{
    // The classroom server (server_setup_tool.cpp) takes the secrets as read here.
    if (setup::wantsServer(arguments)) {
        return setup::runServerSetup(
            arguments,
            [](SecretBytes &admin, SecretBytes &code, SecretBytes &fallback) -> Expected<> {
                Expected<Secrets> read = readSecrets();
                if (!read)
                    return Failure{read.error()};
                admin = std::move(read.value().adminPassword);
                code = std::move(read.value().codeDigits);
                fallback = std::move(read.value().fallbackDigits);
                return {};
            },
            out, err);
    }
    const Expected<Options> options = parseArguments(arguments);
    if (!options)
        return fail(err, ExitBadInput, options.error() + u". Справка: zant-test-setup --help");
    if (options.value().help) {
        print(out, usage());
        return ExitSuccess;
    }
    const bool system = options.value().system;
    if (system && geteuid() != 0)
        return fail(err, ExitFailure, u"для --system нужны права root"_s);

    Expected<Plan> plan = planPaths(options.value(), err);
    if (!plan)
        return fail(err, ExitBadInput, plan.error());
    if (!system && QFileInfo::exists(kSystemInstallationPath) &&
        plan.value().configPath == absolute(userInstallationPath()))
        print(err, u"zant-test-setup: внимание: есть общий файл установки %1; пока он есть, "
                   u"программа этот файл пользователя не читает.\n"_s.arg(kSystemInstallationPath));
    // The passwords are asked for at the first set-up and with --passwords;
    // otherwise the records the file holds stay.
    std::optional<Secrets> secrets;
    if (const bool earlierFile = !plan.value().earlier.keys.isEmpty();
        earlierFile && !options.value().passwords) {
        if (const Expected<> keepable = keepableRecords(plan.value(), system); keepable) {
            Installation &values = plan.value().values;
            values.adminRecord = plan.value().earlier.adminRecord;
            values.confirmationRecord = plan.value().earlier.confirmationRecord;
            values.fallbackRecord = plan.value().earlier.fallbackRecord;
            plan.value().recordsKept = true;
        } else {
            print(err,
                  u"zant-test-setup: %1: пароли спрашиваются заново.\n"_s.arg(keepable.error()));
        }
    }
    if (!plan.value().recordsKept) {
        Expected<Secrets> read = readSecrets();
        if (!read)
            return fail(err, ExitBadInput, read.error());
        secrets.emplace(std::move(read).value());
    }
    const Expected<QString> folders = makeFolders(plan.value(), system);
    if (!folders)
        return fail(err, ExitFailure, folders.error());
    if (secrets) {
        if (const Expected<> made = makeRecords(*secrets, plan.value().values); !made)
            return fail(err, ExitFailure, made.error());
    }
    if (const Expected<> copied = copyBank(plan.value(), system); !copied)
        return fail(err, ExitFailure, copied.error());
    if (const Expected<> saved = save(plan.value(), system); !saved)
        return fail(err, ExitFailure, saved.error());
    print(out, summary(plan.value(), system, folders.value()));
    return ExitSuccess;
}
