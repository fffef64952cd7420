#include "access_gate.h"
#include "app_identity.h"
#include "file_mode.h"
#include "installation.h"
#include "password_record.h"
#include "record_cost.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <poll.h>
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
    void helpTellsTheOptions();
    void systemFileIsReadableByAll();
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
    Run run(const QStringList &arguments, const QByteArray &input,
            const QString &workingDirectory = QString()) const;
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
                                      const QString &workingDirectory) const
{
    QProcess process;
    process.setProcessEnvironment(environment());
    process.setWorkingDirectory(workingDirectory.isEmpty() ? m_home : workingDirectory);
    process.start(QStringLiteral(ZANT_SETUP_TOOL), arguments);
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
    const Run result = run({u"--config"_s, config, u"--results-dir=Результаты/2008"_s,
                            u"--password-file"_s, m_root->filePath(u"пароли/Топ.txt"_s)},
                           kGoodInput, work);
    QVERIFY2(result.exitCode == 0, result.err.constData());
    QVERIFY(!QFileInfo::exists(userFile()));

    const Installation installation = loadInstallationFrom(config);
    QCOMPARE(installation.problem, QString());
    QCOMPARE(installation.resultsDirectory, work + u"/Результаты/2008"_s);
    QCOMPARE(installation.passwordFilePath, m_root->filePath(u"пароли/Топ.txt"_s));
    QVERIFY(QFileInfo(installation.resultsDirectory).isDir());
    QVERIFY(QFileInfo(m_root->filePath(u"пароли"_s)).isDir());
    QVERIFY(!QFileInfo::exists(installation.passwordFilePath));
    const QString out = QString::fromUtf8(result.out);
    QVERIFY(out.contains(config));
    QVERIFY(out.contains(installation.resultsDirectory));
    QVERIFY(out.contains(installation.passwordFilePath));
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
    QTest::newRow("password file is a folder")
        << QStringList{u"--password-file"_s, u"/tmp"_s} << kGoodInput << false;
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
    for (const QString &option :
         {u"--config"_s, u"--results-dir"_s, u"--password-file"_s, u"--system"_s, u"--help"_s})
        QVERIFY2(out.contains(option), qPrintable(option));
    QVERIFY(out.contains(userFile()));
    QVERIFY(!QFileInfo::exists(userFile()));
}

void TestSetupTool::systemFileIsReadableByAll()
{
    const QString config = m_root->filePath(u"etc-xdg/zant-test/installation.ini"_s);
    const Run result = run({u"--system"_s, u"--config"_s, config}, kGoodInput);
    if (geteuid() != 0) {
        QVERIFY(result.exitCode > 0);
        QVERIFY(!QFileInfo::exists(config));
        return;
    }
    QVERIFY2(result.exitCode == 0, result.err.constData());
    QCOMPARE(fileMode(config), 0644);
    // Only the records: the paths default to each user's own folders.
    const QByteArray text = contents(config);
    QVERIFY(!text.contains("PasswordFilePath"));
    QVERIFY(!text.contains("ResultsDirectory"));
    verifyNoSecretIn(text, "installation file");
    const Installation installation = loadInstallationFrom(config);
    QCOMPARE(installation.problem, QString());
    QCOMPARE(AccessGate(installation.adminRecord).judge(kPassword), GateOutcome::Administrator);
    QVERIFY(!QFileInfo::exists(m_data + u"/zant-test"_s));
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
