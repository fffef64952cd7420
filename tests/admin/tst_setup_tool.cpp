#include "admin/access_gate.h"
#include "admin/app_identity.h"
#include "admin/installation.h"
#include "admin/password_record.h"
#include "bank/test_bank.h"
#include "base/folder_marker.h"
#include "records/collector/results_collector.h"
#include "records/journal.h"
#include "records/results_file.h"
#include "tests/support/child_process.h"
#include "tests/support/file_mode.h"
#include "tests/support/private_mounts.h"
#include "tests/support/record_cost.h"
#include "tests/support/system_folder.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <memory>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

using namespace zant;

class TestSetupTool final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void writesWhatTheGateAccepts();
    void namedPathsAreStoredAndCreated();
    void badInputWritesNothing_data();
    void badInputWritesNothing();
    void argumentFaults_data();
    void argumentFaults();
    void helpTellsTheOptions();
    void systemFileIsReadableByAll();
    void bankIsCheckedCopiedAndPinned();
    void badBankWritesNothing_data();
    void badBankWritesNothing();
    void systemResultsFolderIsShared_data();
    void systemResultsFolderIsShared();
    void keepsWhatItIsNotGiven();
    void keepsThePasswordsUnlessAsked();
    void asksAgainForRecordsItCannotTrust_data();
    void asksAgainForRecordsItCannotTrust();
    void keepsTheSystemPasswords();
    void serverIsWrittenByTheInstallationWriter();
    void warnsWhenShadowed();
    void refusesAFolderExamineesCannotReach();
    void refusesAModeThatDidNotTake();
    void teachersGroupReadsWithoutRoot();
    void terminalInputIsNotEchoed_data();
    void terminalInputIsNotEchoed();

private:
    struct Run
    {
        int exitCode = -1;
        QByteArray out;
        QByteArray err;
    };
    QProcessEnvironment environment() const;
    // With privateMounts, in a private /etc/xdg and /var/lib (private_mounts.h);
    // `after` runs there once the tool has ended.
    Run run(const QStringList &arguments, const QByteArray &input,
            const QString &workingDirectory = QString(), bool privateMounts = false,
            const QString &after = QString()) const;
    QString userFile() const { return m_config + u"/zant-test/installation.ini"_s; }
    static QByteArray contents(const QString &path);

    std::unique_ptr<QTemporaryDir> m_root;
    QString m_home;
    QString m_config;
    QString m_data;
};

namespace {

const QString kPassword = QStringLiteral("Ключ-тест");
const QByteArray kGoodInput = QStringLiteral("Ключ-тест\n0097531\n86420\n").toUtf8();
// Each secret as typed and as stored: none may show up anywhere.
// A teacher's bank of five entries, one line each.
QByteArray fiveEntryBank()
{
    QByteArray text;
    for (int i = 1; i <= 5; ++i) {
        const QByteArray n = QByteArray::number(i);
        text += "Вопрос " + n + "?\tверно " + n + "\tневерно " + n + "а\tневерно " + n +
                "б\tневерно " + n + "в\tверно " + n + "\n";
    }
    return text;
}

const QList<QByteArray> kSecrets = {kPassword.toUtf8(), "0097531", "97531", "86420"};

void verifyNoSecretIn(const QByteArray &bytes, const char *what)
{
    for (const QByteArray &secret : kSecrets)
        QVERIFY2(!bytes.contains(secret), what);
}

} // namespace

void TestSetupTool::initTestCase()
{
    setApplicationIdentity();
}

void TestSetupTool::init()
{
    // A new home for every case, so that no run sees another's files.
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    m_home = m_root->filePath(u"home"_s);
    m_config = m_home + u"/.config"_s;
    m_data = m_home + u"/.local/share"_s;
    QVERIFY(QDir().mkpath(m_home));
    // This process reads the tool's files with the program's own lookup.
    const QProcessEnvironment env = environment();
    for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CONFIG_DIRS"})
        qputenv(name, QFile::encodeName(env.value(QString::fromLatin1(name))));
}

QProcessEnvironment TestSetupTool::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"HOME"_s, m_home);
    env.insert(u"XDG_CONFIG_HOME"_s, m_config);
    env.insert(u"XDG_DATA_HOME"_s, m_data);
    env.insert(u"XDG_CONFIG_DIRS"_s, m_root->filePath(u"etc-xdg"_s));
    return env;
}

TestSetupTool::Run TestSetupTool::run(const QStringList &arguments, const QByteArray &input,
                                      const QString &workingDirectory, bool privateMounts,
                                      const QString &after) const
{
    QProcess process;
    process.setProcessEnvironment(environment());
    process.setWorkingDirectory(workingDirectory.isEmpty() ? m_home : workingDirectory);
    const test::Command command =
        privateMounts ? test::inPrivateMounts(QStringLiteral(ZANT_SETUP_TOOL), arguments, after)
                      : test::Command{QStringLiteral(ZANT_SETUP_TOOL), arguments};
    process.start(command.program, command.arguments);
    Run result;
    if (!process.waitForStarted())
        return result;
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(60000))
        return result;
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

QByteArray TestSetupTool::contents(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

void TestSetupTool::writesWhatTheGateAccepts()
{
    const Run result = run({}, kGoodInput);
    QVERIFY2(result.exitCode == 0, result.err.constData());
    QCOMPARE(fileMode(userFile()), 0600);

    const Installation installation = loadInstallationFrom(userFile());
    QCOMPARE(installation.problem, QString());
    QCOMPARE(installation.warnings, QStringList());
    const AccessGate gate(installation.adminRecord);
    QCOMPARE(gate.judge(kPassword), GateOutcome::Administrator);
    QCOMPARE(gate.judge(u"ключ-тест"_s), GateOutcome::Refused);
    // The code and the fallback are stored as numbers, without leading zeros.
    QVERIFY(verifyPasswordRecord(installation.confirmationRecord, "97531"));
    QVERIFY(verifyPasswordRecord(installation.fallbackRecord, "86420"));
    for (const QByteArray &record :
         {installation.adminRecord, installation.confirmationRecord, installation.fallbackRecord})
        QVERIFY(atLeastInteractive(record));

    // The folders the program needs are there, and the tool says where.
    const QString passwordFile = m_data + u"/zant-test/Топ.txt"_s;
    QCOMPARE(installation.passwordFilePath, passwordFile);
    QCOMPARE(installation.resultsDirectory, m_home);
    QVERIFY(QFileInfo(m_data + u"/zant-test"_s).isDir());
    QCOMPARE(installation.journalDirectory, m_home + u"/Журнал"_s);
    QVERIFY(QFileInfo(installation.journalDirectory).isDir());
    const QString out = QString::fromUtf8(result.out);
    QVERIFY(out.contains(userFile()));
    QVERIFY(out.contains(passwordFile));

    verifyNoSecretIn(contents(userFile()), "installation file");
    verifyNoSecretIn(result.out, "standard output");
    verifyNoSecretIn(result.err, "standard error");

    // The program, which looks the file up itself, finds this one.
    QCOMPARE(loadInstallation().adminRecord, installation.adminRecord);
}

void TestSetupTool::namedPathsAreStoredAndCreated()
{
    const QString work = m_root->filePath(u"work"_s);
    QVERIFY(QDir().mkpath(work));
    const QString config = m_root->filePath(u"other/installation.ini"_s);
    // A relative path is taken from the working folder and stored in full.
    const Run result =
        run({u"--config"_s, config, u"--results-dir=Результаты/2008"_s, u"--password-file"_s,
             m_root->filePath(u"пароли/Топ.txt"_s), u"--journal-dir"_s, u"Журналы/2008"_s},
            kGoodInput, work);
    QVERIFY2(result.exitCode == 0, result.err.constData());
    QVERIFY(!QFileInfo::exists(userFile()));

    const Installation installation = loadInstallationFrom(config);
    QCOMPARE(installation.problem, QString());
    QCOMPARE(installation.resultsDirectory, work + u"/Результаты/2008"_s);
    QCOMPARE(installation.passwordFilePath, m_root->filePath(u"пароли/Топ.txt"_s));
    QCOMPARE(installation.journalDirectory, work + u"/Журналы/2008"_s);
    QVERIFY(QFileInfo(installation.resultsDirectory).isDir());
    QVERIFY(QFileInfo(installation.journalDirectory).isDir());
    QVERIFY(QFileInfo(m_root->filePath(u"пароли"_s)).isDir());
    QVERIFY(!QFileInfo::exists(installation.passwordFilePath));
    const QString out = QString::fromUtf8(result.out);
    QVERIFY(out.contains(config));
    QVERIFY(out.contains(installation.resultsDirectory));
    QVERIFY(out.contains(installation.passwordFilePath));
    QVERIFY(out.contains(installation.journalDirectory));
}

void TestSetupTool::badInputWritesNothing_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("accepted");

    const QStringList none;
    // Ten Cyrillic letters are 20 bytes: the limit counts characters.
    QTest::newRow("ten letters, ten-digit code after zeros")
        << none << QStringLiteral("абвгдежзий\n0001234567890\n007\n").toUtf8() << true;
    QTest::newRow("eleven letters")
        << none << QStringLiteral("абвгдежзийк\n1\n2\n").toUtf8() << false;
    QTest::newRow("empty password") << none << QByteArray("\n97531\n86420\n") << false;
    QTest::newRow("code with a letter") << none << QByteArray("Secret-pw\n975x1\n86420\n") << false;
    QTest::newRow("code with a sign") << none << QByteArray("Secret-pw\n+97531\n86420\n") << false;
    QTest::newRow("code with a blank") << none << QByteArray("Secret-pw\n97531 \n86420\n") << false;
    QTest::newRow("code of eleven digits")
        << none << QByteArray("Secret-pw\n12345678901\n86420\n") << false;
    QTest::newRow("empty code") << none << QByteArray("Secret-pw\n\n86420\n") << false;
    QTest::newRow("fallback with a fraction")
        << none << QByteArray("Secret-pw\n97531\n864.20\n") << false;
    QTest::newRow("empty fallback") << none << QByteArray("Secret-pw\n97531\n\n") << false;
    QTest::newRow("two lines only") << none << QByteArray("Secret-pw\n97531\n") << false;
    QTest::newRow("no input") << none << QByteArray() << false;
    QTest::newRow("not UTF-8") << none << QByteArray("\xff\xfe\xfd\n97531\n86420\n") << false;
    QTest::newRow("unknown option") << QStringList{u"--bogus"_s} << kGoodInput << false;
    QTest::newRow("option without its path") << QStringList{u"--config"_s} << kGoodInput << false;
    QTest::newRow("empty path") << QStringList{u"--results-dir="_s} << kGoodInput << false;
    QTest::newRow("too many questions")
        << QStringList{u"--question-count"_s, u"112"_s} << kGoodInput << false;
    QTest::newRow("a negative time") << QStringList{u"--time-limit=-5"_s} << kGoodInput << false;
    QTest::newRow("settings without a value")
        << QStringList{u"--time-limit"_s} << kGoodInput << false;
    QTest::newRow("password file is a folder")
        << QStringList{u"--password-file"_s, u"/tmp"_s} << kGoodInput << false;
}

void TestSetupTool::argumentFaults_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("fault");

    QTest::newRow("unknown") << QStringList{u"--bogus"_s} << u"неизвестный параметр «--bogus»"_s;
    QTest::newRow("not an option") << QStringList{u"x"_s} << u"неизвестный параметр «x»"_s;
    QTest::newRow("a double dash") << QStringList{u"--"_s} << u"неизвестный параметр «--»"_s;
    QTest::newRow("two short options in one")
        << QStringList{u"-hh"_s} << u"неизвестный параметр «-hh»"_s;
    QTest::newRow("a value to a flag")
        << QStringList{u"--system=yes"_s} << u"неизвестный параметр «--system=yes»"_s;
    QTest::newRow("a path at the end")
        << QStringList{u"--config"_s} << u"после --config нужен путь"_s;
    QTest::newRow("a number at the end")
        << QStringList{u"--question-count"_s} << u"после --question-count нужно число"_s;
    QTest::newRow("an empty path")
        << QStringList{u"--results-dir="_s} << u"путь после --results-dir пуст"_s;
    QTest::newRow("an empty number")
        << QStringList{u"--time-limit"_s, QString()} << u"число после --time-limit пусто"_s;
    QTest::newRow("the first fault in order")
        << QStringList{u"--journal-dir="_s, u"--bogus"_s} << u"путь после --journal-dir пуст"_s;
}

// Each fault is said in the tool's own words, the first one in order, and
// the tool reads nothing from standard input and writes nothing.
void TestSetupTool::argumentFaults()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, fault);

    const Run result = run(arguments, kGoodInput);
    QCOMPARE(result.exitCode, 2);
    QCOMPARE(QString::fromUtf8(result.err),
             u"zant-test-setup: "_s + fault + u". Справка: zant-test-setup --help\n"_s);
    QVERIFY(!QFileInfo::exists(userFile()));
}

void TestSetupTool::badInputWritesNothing()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(bool, accepted);

    const Run result = run(arguments, input);
    if (accepted) {
        QVERIFY2(result.exitCode == 0, result.err.constData());
        const Installation installation = loadInstallationFrom(userFile());
        QCOMPARE(AccessGate(installation.adminRecord).judge(u"абвгдежзий"_s),
                 GateOutcome::Administrator);
        QVERIFY(verifyPasswordRecord(installation.confirmationRecord, "1234567890"));
        return;
    }
    QVERIFY(result.exitCode > 0);
    QVERIFY(result.err.startsWith("zant-test-setup: "));
    QVERIFY(!QFileInfo::exists(userFile()));
    // Whatever was typed stays out of what the tool says.
    for (const QByteArray &line : input.split('\n')) {
        if (line.size() >= 3) {
            QVERIFY2(!result.out.contains(line), line.constData());
            QVERIFY2(!result.err.contains(line), line.constData());
        }
    }
}

void TestSetupTool::helpTellsTheOptions()
{
    const Run result = run({u"--help"_s}, QByteArray());
    QCOMPARE(result.exitCode, 0);
    const QString out = QString::fromUtf8(result.out);
    for (const QString &option : {u"--config"_s, u"--results-dir"_s, u"--journal-dir"_s,
                                  u"--password-file"_s, u"--bank"_s, u"--system"_s, u"--help"_s})
        QVERIFY2(out.contains(option), qPrintable(option));
    QVERIFY(out.contains(userFile()));
    QVERIFY(!QFileInfo::exists(userFile()));
}

void TestSetupTool::systemFileIsReadableByAll()
{
    const QString config = m_root->filePath(u"etc-xdg/zant-test/installation.ini"_s);
    if (geteuid() != 0) {
        const Run refused = run({u"--system"_s, u"--config"_s, config}, kGoodInput);
        QVERIFY(refused.exitCode > 0);
        QVERIFY(!QFileInfo::exists(config));
        return;
    }
    // With a bank of its own, which every account's program reads too.
    const QString bank = m_root->filePath(u"банк.tsv"_s);
    QFile bankFile(bank);
    QVERIFY(bankFile.open(QIODevice::WriteOnly) && bankFile.write(fiveEntryBank()) > 0);
    bankFile.close();
    QVERIFY(bankFile.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    // The shared password folder goes to /var/lib, kept private to the run.
    const Run result = run({u"--system"_s, u"--config"_s, config, u"--bank"_s, bank}, kGoodInput,
                           QString(), true, u"stat -c 'shared: %a %U:%G' /var/lib/zant-test >&2"_s);
    QVERIFY2(result.exitCode == 0, result.err.constData());
    QCOMPARE(fileMode(config), 0644);
    const QString bankCopy = QFileInfo(config).dir().filePath(u"банк.tsv"_s);
    QCOMPARE(fileMode(bankCopy), 0644);
    QCOMPARE(QFileInfo(bankCopy).ownerId(), 0u);
    QCOMPARE(contents(bankCopy), fiveEntryBank());
    // The records, and one password file that works for every account; the
    // results go to each user's home.
    const QByteArray text = contents(config);
    QVERIFY2(text.contains(u"PasswordFilePath=\"/var/lib/zant-test/Топ.txt\""_s.toUtf8()),
             text.constData());
    QVERIFY(!text.contains("ResultsDirectory"));
    QVERIFY(!text.contains("JournalDirectory"));
    QVERIFY2(result.err.contains("shared: 1733 root:root"), result.err.constData());
    verifyNoSecretIn(text, "installation file");
    const Installation installation = loadInstallationFrom(config);
    QCOMPARE(installation.problem, QString());
    QCOMPARE(AccessGate(installation.adminRecord).judge(kPassword), GateOutcome::Administrator);
    QVERIFY(!QFileInfo::exists(m_data + u"/zant-test"_s));
    QVERIFY(!QFileInfo::exists(m_home + u"/Журнал"_s));
}

void TestSetupTool::bankIsCheckedCopiedAndPinned()
{
    const QByteArray bank = fiveEntryBank();
    const QString given = m_root->filePath(u"учитель/Мой банк.tsv"_s);
    QVERIFY(QDir().mkpath(QFileInfo(given).absolutePath()));
    QFile file(given);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bank) == bank.size());
    file.close();

    // Four questions is the most five entries carry.
    const Run result = run({u"--bank"_s, given, u"--question-count"_s, u"4"_s}, kGoodInput);
    QVERIFY2(result.exitCode == 0, result.err.constData());
    const QString copy = m_config + u"/zant-test/Мой банк.tsv"_s;
    QCOMPARE(contents(copy), bank);
    QCOMPARE(fileMode(copy), 0600);
    const QString sha256 =
        QString::fromLatin1(QCryptographicHash::hash(bank, QCryptographicHash::Sha256).toHex());
    const QByteArray text = contents(userFile());
    QVERIFY2(text.contains(u"BankFile=\"Мой банк.tsv\""_s.toUtf8()), text.constData());
    QVERIFY2(text.contains(QByteArray("BankSha256=\"" + sha256.toLatin1() + '"')),
             text.constData());
    QVERIFY2(result.out.contains(sha256.toLatin1()), result.out.constData());

    // The program reads the pinned copy, not the teacher's file.
    const Installation installation = loadInstallation();
    QCOMPARE(installation.problem, QString());
    QCOMPARE(installation.bankFile, copy);
    QVERIFY(QFile::remove(given));
    const Expected<TestBank> loaded = loadTestBank(installation.bankFile, installation.bankSha256);
    QVERIFY2(loaded.hasValue(), qPrintable(loaded.error()));
    QCOMPARE(loaded.value().identity,
             (BankIdentity{u"Мой банк.tsv"_s, sha256, static_cast<int>(5)}));
}

void TestSetupTool::badBankWritesNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bank");
    QTest::addColumn<QStringList>("more");
    // What standard error must hold; FILE stands for the given path.
    QTest::addColumn<QString>("said");

    const QByteArray good = fiveEntryBank();
    QByteArray noAnswer = good;
    noAnswer.replace("\tверно 3\n", "\tнет такого\n");
    QByteArray emptyQuestion = good;
    emptyQuestion.replace("Вопрос 5?", "");
    QTest::newRow("answer matching no option")
        << u"банк.tsv"_s << noAnswer << QStringList() << u"FILE:3: "_s;
    QTest::newRow("empty question on the last line")
        << u"банк.tsv"_s << emptyQuestion << QStringList() << u"FILE:5: "_s;
    QTest::newRow("one entry") << u"банк.tsv"_s << good.left(good.indexOf('\n') + 1)
                               << QStringList() << u"FILE:"_s;
    QTest::newRow("a count five entries cannot carry")
        << u"банк.tsv"_s << good << QStringList{u"--question-count"_s, u"5"_s}
        << u"Количество вопросов не может быть больше 4"_s;
    QTest::newRow("named as the installation file")
        << u"installation.ini"_s << good << QStringList() << u"installation.ini"_s;
    QTest::newRow("no such file") << QString() << QByteArray() << QStringList() << u"FILE"_s;
    QTest::newRow("a link where the copy goes")
        << u"банк.tsv"_s << good << QStringList{u"link"_s} << u"символьная ссылка"_s;
}

void TestSetupTool::badBankWritesNothing()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bank);
    QFETCH(QStringList, more);
    QFETCH(QString, said);

    const QString given = m_root->filePath(name.isEmpty() ? u"нет.tsv"_s : u"учитель/"_s + name);
    if (!name.isEmpty()) {
        QVERIFY(QDir().mkpath(QFileInfo(given).absolutePath()));
        QFile file(given);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bank) == bank.size());
    }
    // A link planted where the copy would go, to a file of the examinee's.
    const QString planted = m_config + u"/zant-test/"_s + name;
    const QString victim = m_root->filePath(u"чужой файл"_s);
    const QByteArray kVictim = u"своё\n"_s.toUtf8();
    if (more.removeAll(u"link"_s) > 0) {
        QVERIFY(QDir().mkpath(m_config + u"/zant-test"_s));
        QFile file(victim);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(kVictim) == kVictim.size());
        QVERIFY(QFile::link(victim, planted));
    }

    const Run result = run(QStringList{u"--bank"_s, given} + more, kGoodInput);
    QVERIFY(result.exitCode > 0);
    const QString err = QString::fromUtf8(result.err);
    QVERIFY2(err.contains(QString(said).replace(u"FILE"_s, given)), qPrintable(err));
    QVERIFY2(err.contains(u"zant-test-setup: "_s), qPrintable(err));
    QVERIFY(!QFileInfo::exists(userFile()));
    if (QFileInfo(planted).isSymLink())
        QCOMPARE(contents(victim), kVictim);
    else
        QVERIFY(!QFileInfo::exists(planted) || name == u"installation.ini"_s);
}

void TestSetupTool::systemResultsFolderIsShared_data()
{
    // The results folder before the run: missing, an account's 0755 one as
    // the old tool left it (or a teacher made by hand), or already right.
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("said");
    QTest::newRow("missing") << u"missing"_s << u"Создана общая папка"_s;
    QTest::newRow("an account's, 0755") << u"account"_s << u"исправлена: было uid 64012"_s;
    QTest::newRow("root's, 1777") << u"open"_s << u"исправлена: было uid 0, gid 0, режим 1777"_s;
    QTest::newRow("already root's, 1733") << u"right"_s << u"уже в порядке"_s;
}

void TestSetupTool::systemResultsFolderIsShared()
{
    QFETCH(QString, before);
    QFETCH(QString, said);
    if (const QString why = test::cannotRunAsOthers(); !why.isEmpty())
        QSKIP(qPrintable(why));

    QVERIFY(::chmod(QFile::encodeName(m_root->path()).constData(), 0755) == 0);
    const QString results = m_root->filePath(u"srv/Результаты"_s);
    const QByteArray encoded = QFile::encodeName(results);
    if (before != u"missing"_s)
        QVERIFY(QDir().mkpath(results));
    if (before == u"account"_s)
        QVERIFY(::chmod(encoded.constData(), 0755) == 0 &&
                ::chown(encoded.constData(), test::kAttackerUid, test::kAttackerUid) == 0);
    if (before == u"open"_s)
        QVERIFY(::chmod(encoded.constData(), 01777) == 0);
    if (before == u"right"_s)
        QVERIFY(::chmod(encoded.constData(), 01733) == 0);

    const QString config = m_root->filePath(u"etc-xdg/zant-test/installation.ini"_s);
    const Run result = run({u"--system"_s, u"--config"_s, config, u"--results-dir"_s, results,
                            u"--question-count"_s, u"5"_s, u"--time-limit"_s, u"600"_s},
                           kGoodInput, QString(), true);
    QVERIFY2(result.exitCode == 0, result.err.constData());
    const QString out = QString::fromUtf8(result.out);
    QVERIFY2(out.contains(said) && out.contains(results), qPrintable(out));
    QVERIFY2(out.contains(u"режим 1733"_s), qPrintable(out));
    struct stat status = {};
    QCOMPARE(::stat(encoded.constData(), &status), 0);
    QCOMPARE(status.st_mode & 07777, 01733u);
    QCOMPARE(status.st_uid, 0u);
    QCOMPARE(status.st_gid, 0u);
    // The journal, in the results folder by default, is shared the same way.
    struct stat journal = {};
    QCOMPARE(::stat(QFile::encodeName(results + u"/Журнал"_s).constData(), &journal), 0);
    QCOMPARE(journal.st_mode & 07777, 01733u);
    QCOMPARE(journal.st_uid, 0u);
    const Installation installation = loadInstallationFrom(config);
    QCOMPARE(installation.resultsDirectory, results);
    QCOMPARE(installation.questionCountText, u"5"_s);
    QCOMPARE(installation.timeLimitText, u"600"_s);
    // Both folders carry the marker, root's and readable by all, as an
    // examinee's program finds it.
    for (const QString &folder : QStringList{results, results + u"/Журнал"_s}) {
        struct stat marker = {};
        const QString path = folder + u'/' + kFolderMarkerName.toString();
        QCOMPARE(::lstat(QFile::encodeName(path).constData(), &marker), 0);
        QVERIFY(S_ISREG(marker.st_mode));
        QCOMPARE(marker.st_mode & 07777, 0644u);
        QCOMPARE(marker.st_uid, 0u);
    }
    const test::ChildRun reader = test::runAs(test::kExamineeUid, [&]() -> QString {
        const Expected<> marked = checkFolderMarker(results);
        return marked ? u"marked"_s : marked.error();
    });
    QVERIFY2(reader.ran, qPrintable(reader.output));
    QCOMPARE(reader.output, u"marked"_s);

    // Each account can save there and cannot list the others.
    const test::ChildRun examinee = test::runAs(test::kExamineeUid, [&]() -> QString {
        const Expected<QString> written = writeResultsFile(results, u"Петров"_s, u"4"_s, u"4"_s);
        if (!written)
            return written.error();
        return QDir(results).entryList(QDir::Files).isEmpty() ? u"saved, cannot list"_s
                                                              : u"listed"_s;
    });
    QVERIFY2(examinee.ran, qPrintable(examinee.output));
    QCOMPARE(examinee.output, u"saved, cannot list"_s);
    QVERIFY(QFileInfo::exists(results + u"/Тест ЗАНТ 2008 Петров.txt"_s));
}

void TestSetupTool::keepsWhatItIsNotGiven()
{
    const QString results = m_root->filePath(u"Результаты"_s);
    const Run first = run(
        {u"--results-dir"_s, results, u"--question-count"_s, u"3"_s, u"--time-limit"_s, u"600"_s},
        kGoodInput);
    QVERIFY2(first.exitCode == 0, first.err.constData());
    const QString given = m_root->filePath(u"банк.tsv"_s);
    QFile file(given);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(fiveEntryBank()) > 0);
    file.close();

    // The bank alone: the folder and the settings stay, and the tool says so.
    const Run second = run({u"--bank"_s, given}, kGoodInput);
    QVERIFY2(second.exitCode == 0, second.err.constData());
    Installation installation = loadInstallationFrom(userFile());
    QCOMPARE(installation.resultsDirectory, results);
    QCOMPARE(installation.questionCountText, u"3"_s);
    QCOMPARE(installation.timeLimitText, u"600"_s);
    QCOMPARE(installation.bankFileName, u"банк.tsv"_s);
    const QString said = QString::fromUtf8(second.out);
    QVERIFY2(said.contains(u"Добавлено: BankFile = банк.tsv"_s), qPrintable(said));
    QVERIFY2(said.contains(u"Оставлено как было: AdminPassword, ConfirmationCode, "
                           u"FallbackPassword, ResultsDirectory, QuestionCount, TimeLimit"_s),
             qPrintable(said));

    // A setting alone: the pinned bank stays, read again to judge the count.
    const Run third = run({u"--time-limit"_s, u"1200"_s}, kGoodInput);
    QVERIFY2(third.exitCode == 0, third.err.constData());
    installation = loadInstallationFrom(userFile());
    QCOMPARE(installation.bankFileName, u"банк.tsv"_s);
    QCOMPARE(installation.problem, QString());
    QCOMPARE(installation.timeLimitText, u"1200"_s);
    QVERIFY2(QString::fromUtf8(third.out).contains(u"Изменено: TimeLimit: было 600, стало 1200"_s),
             third.out.constData());
    // The classroom server, written by --server alone, stays through a run
    // that does not name it.
    const QString server = u"host=/run/postgresql dbname=zant_test user=zant_seat"_s;
    QCOMPARE(run({u"--server"_s, server}, {}).exitCode, 0);
    QCOMPARE(run({u"--time-limit"_s, u"900"_s}, kGoodInput).exitCode, 0);
    installation = loadInstallationFrom(userFile());
    QCOMPARE(installation.server, server);
    QCOMPARE(installation.bankFileName, u"банк.tsv"_s);
    // A count the kept bank cannot carry is refused, the file untouched.
    const QByteArray before = contents(userFile());
    QCOMPARE(run({u"--question-count"_s, u"5"_s}, kGoodInput).exitCode, 2);
    QCOMPARE(contents(userFile()), before);
}

// The three records of one installation file, as the file holds them.
QList<QByteArray> records(const QString &path)
{
    const Installation installation = loadInstallationFrom(path);
    return {installation.adminRecord, installation.confirmationRecord, installation.fallbackRecord};
}

// A run that changes the bank or a setting asks for no password and keeps
// the records; --passwords asks anew, and without the secrets writes nothing.
void TestSetupTool::keepsThePasswordsUnlessAsked()
{
    const Run first = run({u"--time-limit"_s, u"600"_s}, kGoodInput);
    QVERIFY2(first.exitCode == 0, first.err.constData());
    QVERIFY(first.out.contains("Записаны заново: AdminPassword"));
    const QList<QByteArray> made = records(userFile());

    // No input at all: nothing is asked.
    const Run setting = run({u"--time-limit"_s, u"1200"_s}, {});
    QVERIFY2(setting.exitCode == 0, setting.err.constData());
    QCOMPARE(setting.err, QByteArray());
    QVERIFY2(!setting.out.contains("Пароль") && !setting.out.contains("Записаны заново"),
             setting.out.constData());
    QVERIFY2(setting.out.contains("Оставлено как было: AdminPassword, ConfirmationCode, "
                                  "FallbackPassword"),
             setting.out.constData());
    QVERIFY(setting.out.contains("Изменено: TimeLimit: было 600, стало 1200"));
    QCOMPARE(records(userFile()), made);

    // Asked anew, and nothing given: refused, the file as it was.
    const QByteArray before = contents(userFile());
    QCOMPARE(run({u"--passwords"_s}, {}).exitCode, 2);
    QCOMPARE(contents(userFile()), before);

    const Run again = run({u"--passwords"_s}, "Другой\n123\n4567\n");
    QVERIFY2(again.exitCode == 0, again.err.constData());
    QVERIFY(again.out.contains("Записаны заново: AdminPassword, ConfirmationCode, "
                               "FallbackPassword"));
    const Installation installation = loadInstallationFrom(userFile());
    QCOMPARE(installation.timeLimitText, u"1200"_s);
    QCOMPARE(AccessGate(installation.adminRecord).judge(u"Другой"_s), GateOutcome::Administrator);
    QVERIFY(AccessGate(installation.adminRecord).judge(kPassword) != GateOutcome::Administrator);
    QVERIFY(verifyPasswordRecord(installation.confirmationRecord, "123"));
    QVERIFY(verifyPasswordRecord(installation.fallbackRecord, "4567"));
}

void TestSetupTool::asksAgainForRecordsItCannotTrust_data()
{
    QTest::addColumn<QString>("spoil");
    QTest::addColumn<QString>("said");
    QTest::newRow("a damaged record") << u"record"_s << u"нет всех трёх исправных записей"_s;
    QTest::newRow("the file writable by the group")
        << u"mode"_s << u"не принадлежит этой учётной записи или доступен для записи другим"_s;
    QTest::newRow("another account's file")
        << u"owner"_s << u"не принадлежит этой учётной записи или доступен для записи другим"_s;
}

// Records the tool cannot trust are never carried into the file it writes:
// the passwords are asked anew, and without them nothing is written.
void TestSetupTool::asksAgainForRecordsItCannotTrust()
{
    QFETCH(QString, spoil);
    QFETCH(QString, said);
    if (spoil == u"owner"_s && geteuid() != 0)
        QSKIP("handing the file to another account needs root; this run is not root");
    QCOMPARE(run({}, kGoodInput).exitCode, 0);
    const QByteArray path = QFile::encodeName(userFile());
    if (spoil == u"record"_s) {
        QByteArray text = contents(userFile());
        const qsizetype at = text.indexOf("AdminPassword=");
        QVERIFY(at >= 0);
        text.replace(at, 14, "AdminPassword=x");
        QFile file(userFile());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) > 0);
    } else if (spoil == u"mode"_s) {
        QVERIFY(::chmod(path.constData(), 0620) == 0);
    } else {
        QVERIFY(::chown(path.constData(), test::kAttackerUid, test::kAttackerUid) == 0);
    }
    const QByteArray before = contents(userFile());

    const Run refused = run({u"--time-limit"_s, u"1200"_s}, {});
    QCOMPARE(refused.exitCode, 2);
    const QString err = QString::fromUtf8(refused.err);
    QVERIFY2(err.contains(said) && err.contains(u"пароли спрашиваются заново"_s),
             refused.err.constData());
    QCOMPARE(contents(userFile()), before);
    const Run asked = run({u"--time-limit"_s, u"1200"_s}, kGoodInput);
    QVERIFY2(asked.exitCode == 0, asked.err.constData());
    QVERIFY(asked.out.contains("Записаны заново: AdminPassword"));
    QCOMPARE(AccessGate(loadInstallationFrom(userFile()).adminRecord).judge(kPassword),
             GateOutcome::Administrator);
}

// The same for the system-wide file, root's in a private mount namespace:
// a second run with --time-limit alone asks nothing and keeps the records.
void TestSetupTool::keepsTheSystemPasswords()
{
    if (const QString why = test::cannotRunAsOthers(); !why.isEmpty())
        QSKIP(qPrintable(why));
    // The records of a file whose folders others could change are never
    // kept, so in such a checkout the second run asks again, as it should.
    if (const QString why = test::cannotPlantSystemInstallation(); !why.isEmpty())
        QSKIP(qPrintable(why));
    const QString file = systemInstallationFile();
    const QString after =
        u"grep -a '^AdminPassword=' '%1' >&2; \"$0\" --system --time-limit 1200 </dev/null "
        u">&2; echo \"second: $?\" >&2; grep -a '^AdminPassword=' '%1' >&2; "
        u"grep -a '^TimeLimit=' '%1' >&2"_s.arg(file);
    const Run result = run({u"--system"_s}, kGoodInput, QString(), true, after);
    QVERIFY2(result.exitCode == 0, result.err.constData());
    const QList<QByteArray> lines = result.err.split('\n');
    const auto at = [&lines](const QByteArray &start) {
        QList<QByteArray> found;
        for (const QByteArray &line : lines) {
            if (line.startsWith(start))
                found << line;
        }
        return found;
    };
    QVERIFY2(at("second: ") == QList<QByteArray>{"second: 0"}, result.err.constData());
    const QList<QByteArray> admin = at("AdminPassword=");
    QCOMPARE(admin.size(), 2);
    QVERIFY(admin[0].size() > 30);
    QCOMPARE(admin[1], admin[0]);
    QCOMPARE(at("TimeLimit="), QList<QByteArray>{"TimeLimit=\"1200\""});
    QVERIFY2(result.err.contains("Оставлено как было: AdminPassword, ConfirmationCode, "
                                 "FallbackPassword"),
             result.err.constData());
}

// --server writes the installation as every other run does: the same lines
// in the same order, the other keys as they were, the file replaced whole
// (never written through a link at its name) in the user's own mode.
void TestSetupTool::serverIsWrittenByTheInstallationWriter()
{
    const QString server = u"host=/run/postgresql dbname=zant_test user=zant_seat password='x y'"_s;
    const QByteArray header = "; Файл установки zant-test. Пароль администратора, код "
                              "подтверждения и резервный пароль\n; хранятся только как записи "
                              "Argon2id.\n[General]\n";
    QCOMPARE(run({u"--server"_s, server}, {}).exitCode, 0);
    QCOMPARE(contents(userFile()),
             header + "Server=\"host=/run/postgresql dbname=zant_test user=zant_seat "
                      "password='x y'\"\n");
    QCOMPARE(fileMode(userFile()), 0600);

    // Over a file the tool wrote with records and settings: only the Server
    // line is new, and a wider mode is narrowed again.
    QVERIFY(QFile::remove(userFile()));
    const Run full =
        run({u"--time-limit"_s, u"1200"_s, u"--results-dir"_s, m_home + u"/р"_s}, kGoodInput);
    QVERIFY2(full.exitCode == 0, full.err.constData());
    const QByteArray before = contents(userFile());
    QVERIFY(QFile::setPermissions(userFile(), QFile::permissions(userFile()) |
                                                  QFileDevice::ReadOther |
                                                  QFileDevice::WriteOther));
    QCOMPARE(run({u"--server"_s, server}, {}).exitCode, 0);
    QByteArray after = contents(userFile());
    const QByteArray line = "Server=\"" + server.toUtf8() + "\"\n";
    QVERIFY2(after.contains(line), after.constData());
    QCOMPARE(after.replace(line, QByteArray()), before);
    QCOMPARE(fileMode(userFile()), 0600);

    // A link at the name is replaced, its target left as it was.
    const QString target = m_home + u"/target.ini"_s;
    QFile planted(target);
    QVERIFY(planted.open(QIODevice::WriteOnly));
    planted.write("[General]\n");
    planted.close();
    QVERIFY(QFile::remove(userFile()));
    QVERIFY(QFile::link(target, userFile()));
    QCOMPARE(run({u"--server"_s, server}, {}).exitCode, 2);
    QCOMPARE(contents(target), QByteArray("[General]\n"));
}

void TestSetupTool::warnsWhenShadowed()
{
    if (const QString why = test::cannotRunAsOthers(); !why.isEmpty())
        QSKIP(qPrintable(why));
    // A system-wide file is planted in the private folder before the tool
    // runs there for the account alone.
    const QString plant =
        uR"sh(mkdir -p "$(dirname "$1")" && printf '[General]\n' > "$1" && shift && exec "$@")sh"_s;
    const test::Command command =
        test::inPrivateMounts(u"sh"_s, {u"-c"_s, plant, u"sh"_s, systemInstallationFile(),
                                        QStringLiteral(ZANT_SETUP_TOOL)});
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(command.program, command.arguments);
    QVERIFY(process.waitForStarted());
    process.write(kGoodInput);
    process.closeWriteChannel();
    QVERIFY2(process.waitForFinished(60000), "the setup tool did not end in 60 s");
    QCOMPARE(process.exitCode(), 0);
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(err.contains(u"есть общий файл установки %1"_s.arg(systemInstallationFile())) &&
                 err.contains(u"не читает"_s),
             qPrintable(err));
    // Without one, no word of it.
    const Run alone = run({}, kGoodInput);
    QCOMPARE(alone.exitCode, 0);
    QVERIFY2(!alone.err.contains("общий файл"), alone.err.constData());
}

void TestSetupTool::refusesAFolderExamineesCannotReach()
{
    if (const QString why = test::cannotRunAsOthers(); !why.isEmpty())
        QSKIP(qPrintable(why));
    QVERIFY(::chmod(QFile::encodeName(m_root->path()).constData(), 0755) == 0);
    const QString home = m_root->filePath(u"учитель"_s);
    QVERIFY(QDir().mkpath(home));
    QVERIFY(::chmod(QFile::encodeName(home).constData(), 0700) == 0);
    const QString results = home + u"/Результаты"_s;
    const QString config = m_root->filePath(u"etc-xdg/zant-test/installation.ini"_s);
    const Run result = run({u"--system"_s, u"--config"_s, config, u"--results-dir"_s, results},
                           kGoodInput, QString(), true);
    QCOMPARE(result.exitCode, 1);
    const QString err = QString::fromUtf8(result.err);
    QVERIFY2(err.contains(u"папку %1 над ней другие учётные записи не могут пройти"_s.arg(home)),
             qPrintable(err));
    QVERIFY(!QFileInfo::exists(results));
    QVERIFY(!QFileInfo::exists(config));
}

void TestSetupTool::refusesAModeThatDidNotTake()
{
    if (const QString why = test::cannotRunAsOthers(); !why.isEmpty())
        QSKIP(qPrintable(why));
    if (QStandardPaths::findExecutable(u"bindfs"_s).isEmpty())
        QSKIP("bindfs is not installed (scripts/install-deps.sh --tests installs it)");
    // A FUSE folder that says yes to chown and chmod and keeps neither, as a
    // share does.
    QVERIFY(::chmod(QFile::encodeName(m_root->path()).constData(), 0755) == 0);
    const QString below = m_root->filePath(u"below"_s);
    const QString share = m_root->filePath(u"share"_s);
    QVERIFY(QDir().mkpath(below) && QDir().mkpath(share));
    QProcess mount;
    mount.start(u"bindfs"_s,
                {u"--chown-ignore"_s, u"--chgrp-ignore"_s, u"--chmod-ignore"_s, below, share});
    QVERIFY2(mount.waitForFinished(30000), "bindfs did not end in 30 s");
    // A machine without FUSE (no /dev/fuse in a container) cannot have the
    // folder at all.
    if (mount.exitCode() != 0)
        QSKIP(qPrintable(u"bindfs could not mount: "_s +
                         QString::fromLocal8Bit(mount.readAllStandardError()).trimmed()));
    const auto unmountShare = [&share] { QProcess::execute(u"fusermount"_s, {u"-u"_s, share}); };
    const auto unmount = qScopeGuard(unmountShare);
    const QString results = share + u"/Результаты"_s;
    const QString config = m_root->filePath(u"etc-xdg/zant-test/installation.ini"_s);
    const Run result = run({u"--system"_s, u"--config"_s, config, u"--results-dir"_s, results},
                           kGoodInput, QString(), true);
    QCOMPARE(result.exitCode, 1);
    const QString err = QString::fromUtf8(result.err);
    QVERIFY2(err.contains(u"не стала общей"_s) && err.contains(u"режим 0700"_s) &&
                 err.contains(u"режим 1733"_s),
             qPrintable(err));
    QVERIFY(!QFileInfo::exists(config));
}

void TestSetupTool::teachersGroupReadsWithoutRoot()
{
    if (const QString why = test::cannotRunAsOthers(); !why.isEmpty())
        QSKIP(qPrintable(why));
    // Debian's "users" group stands for the teachers' group; the teacher is
    // an account of its own in it, the examinees are not.
    const struct group *users = ::getgrnam("users");
    if (!users)
        QSKIP("this machine has no group \"users\"");
    const gid_t teachers = users->gr_gid;
    constexpr uid_t kTeacherUid = 64013;

    QVERIFY(::chmod(QFile::encodeName(m_root->path()).constData(), 0755) == 0);
    const QString results = m_root->filePath(u"srv/Результаты"_s);
    const QString journal = results + u"/Журнал"_s;
    const QString config = m_root->filePath(u"etc-xdg/zant-test/installation.ini"_s);
    const Run result = run({u"--system"_s, u"--config"_s, config, u"--teachers"_s, u"users"_s,
                            u"--results-dir"_s, results},
                           kGoodInput, QString(), true);
    QVERIFY2(result.exitCode == 0, result.err.constData());
    QVERIFY2(result.out.contains("Группа учителей: users"), result.out.constData());
    for (const QString &folder : {results, journal}) {
        struct stat status = {};
        QCOMPARE(::stat(QFile::encodeName(folder).constData(), &status), 0);
        QCOMPARE(status.st_uid, 0u);
        QCOMPARE(status.st_gid, teachers);
        QCOMPARE(status.st_mode & 07777, 03753u);
    }

    // An examinee saves a result and a journal: both group-readable, of the
    // teachers' group.
    const test::ChildRun examinee = test::runAs(test::kExamineeUid, [&]() -> QString {
        const Expected<QString> written = writeResultsFile(results, u"Петров"_s, u"4"_s, u"4"_s);
        if (!written)
            return written.error();
        JournalStart start;
        start.programName = u"zant-test"_s;
        start.programVersion = u"1.0.0"_s;
        start.bankName = kBuiltInBankName.toString();
        start.bankSha256 = QString(64, u'a');
        start.bankEntries = 10;
        start.computer = u"класс-3"_s;
        start.account = u"examinee"_s;
        start.surname = u"Петров"_s;
        start.questionCount = 1;
        start.timeLimitSeconds = 900;
        start.startedAt = QDateTime::currentDateTime();
        start.suffix = u"000001"_s;
        const Journal attempt(start);
        if (const Expected<> saved = attempt.writeTo(journal); !saved)
            return saved.error();
        QString modes;
        for (const QString &path :
             QStringList{written.value(), journal + u'/' + attempt.fileName()}) {
            struct stat status = {};
            ::stat(QFile::encodeName(path).constData(), &status);
            modes += u"%1 %2;"_s.arg(status.st_mode & 0777, 0, 8).arg(status.st_gid);
        }
        return modes;
    });
    QVERIFY2(examinee.ran, qPrintable(examinee.output));
    QCOMPARE(examinee.output, u"640 %1;640 %1;"_s.arg(teachers));

    // Another examinee reads neither, nor lists the folder.
    const QString file = results + u"/Тест ЗАНТ 2008 Петров.txt"_s;
    const test::ChildRun other = test::runAs(test::kAttackerUid, [&]() -> QString {
        QFile stolen(file);
        const bool read = stolen.open(QIODevice::ReadOnly);
        const bool listed = !QDir(results).entryList(QDir::Files).isEmpty() ||
                            !QDir(journal).entryList(QDir::Files).isEmpty();
        return read || listed ? u"read or listed"_s : u"nothing"_s;
    });
    QVERIFY2(other.ran, qPrintable(other.output));
    QCOMPARE(other.output, u"nothing"_s);

    // The teacher, in the group and without root, runs the report.
    const test::ChildRun teacher = test::runInChild(
        [teachers] {
            return ::setgroups(1, &teachers) == 0 &&
                   ::setresgid(kTeacherUid, kTeacherUid, kTeacherUid) == 0 &&
                   ::setresuid(kTeacherUid, kTeacherUid, kTeacherUid) == 0;
        },
        [&]() -> QString {
            QBuffer out;
            QBuffer err;
            out.open(QIODevice::WriteOnly);
            err.open(QIODevice::WriteOnly);
            const int table = runCollector({results}, out, err);
            const int attempts = runCollector({u"--attempts"_s, results}, out, err);
            return u"%1 %2 %3 %4"_s.arg(table)
                .arg(attempts)
                .arg(QString::fromUtf8(out.data()).count(u"Петров"_s))
                .arg(QString::fromUtf8(err.data()));
        });
    QVERIFY2(teacher.ran, qPrintable(teacher.output));
    QCOMPARE(teacher.output, u"0 0 2 "_s);
}

void TestSetupTool::terminalInputIsNotEchoed_data()
{
    QTest::addColumn<QList<QByteArray>>("answers");
    QTest::addColumn<bool>("accepted");

    const QByteArray password = kPassword.toUtf8();
    QTest::newRow("each typed twice alike")
        << QList<QByteArray>{password, password, "0097531", "0097531", "86420", "86420"} << true;
    QTest::newRow("code typed differently")
        << QList<QByteArray>{password, password, "0097531", "0097532"} << false;
}

void TestSetupTool::terminalInputIsNotEchoed()
{
    QFETCH(QList<QByteArray>, answers);
    QFETCH(bool, accepted);

    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    QVERIFY(master >= 0);
    const auto closeMaster = qScopeGuard([master] { ::close(master); });
    QVERIFY(grantpt(master) == 0 && unlockpt(master) == 0);
    const QByteArray terminal = ptsname(master);

    QProcess process;
    process.setProcessEnvironment(environment());
    process.setWorkingDirectory(m_home);
    // Standard input and error on the terminal, as when typed at one.
    process.setChildProcessModifier([terminal] {
        setsid();
        const int fd = ::open(terminal.constData(), O_RDWR);
        if (fd < 0)
            _exit(127);
        dup2(fd, STDIN_FILENO);
        dup2(fd, STDERR_FILENO);
        if (fd > STDERR_FILENO)
            ::close(fd);
    });
    process.start(QStringLiteral(ZANT_SETUP_TOOL), {});
    QVERIFY(process.waitForStarted());

    // Answer each prompt once it shows; the tool turns echo off before it
    // prints the prompt, so whatever comes back after an answer is echo.
    QByteArray screen;
    qsizetype answered = 0;
    for (;;) {
        pollfd ready{master, POLLIN, 0};
        const int polled = ::poll(&ready, 1, 30000);
        QVERIFY2(polled > 0, "the tool stopped answering");
        char chunk[512];
        const ssize_t got = ::read(master, chunk, sizeof chunk);
        if (got <= 0)
            break; // EIO: the tool has closed the terminal
        screen.append(chunk, got);
        if (screen.endsWith(": ") && answered < answers.size()) {
            const QByteArray line = answers.at(answered++) + '\n';
            QCOMPARE(::write(master, line.constData(), static_cast<size_t>(line.size())),
                     static_cast<ssize_t>(line.size()));
        }
    }
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(answered, answers.size());

    verifyNoSecretIn(screen, "terminal");
    verifyNoSecretIn(process.readAllStandardOutput(), "standard output");
    QCOMPARE(process.exitCode() == 0, accepted);
    QCOMPARE(QFileInfo::exists(userFile()), accepted);
    if (accepted) {
        const Installation installation = loadInstallationFrom(userFile());
        QCOMPARE(AccessGate(installation.adminRecord).judge(kPassword), GateOutcome::Administrator);
    } else {
        QVERIFY(QString::fromUtf8(screen).contains(u"не совпадают"));
    }
}

QTEST_GUILESS_MAIN(TestSetupTool)
#include "tst_setup_tool.moc"
