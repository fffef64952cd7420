// The three installation secrets and a new password, from the setup tool
// through a whole administrator's way in the windows: none of them may turn
// up in any file the programs write, on the setup tool's output, or in the
// built programs; the files with records have the right owner and mode.

#include "admin/app_identity.h"
#include "admin/installation.h"
#include "admin/password_record.h"
#include "tests/support/file_mode.h"
#include "tests/support/private_mounts.h"
#include "tests/ui/window_fixture.h"
#include "ui/confirmation_window.h"
#include "ui/identification_window.h"
#include "ui/look.h"
#include "ui/new_password_window.h"
#include "ui/password_window.h"
#include "ui/question_window.h"
#include "ui/results_window.h"
#include "ui/settings_window.h"
#include "ui/window_set.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStringEncoder>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

using namespace zant;
using namespace zant::ui;
using namespace zant::test;

namespace {

// This test's own values; nothing in the programs knows them.
const QString kAdminPassword = u"Тайна-42Жx"_s;
const QString kCode = u"7319046285"_s;
const QString kFallback = u"86420975311"_s;
const QString kNewPassword = u"Новый-7Щq"_s;

// Each secret in every form a program might write it: UTF-8, UTF-16 and
// Windows-1251 (the results file's code page).
QList<QByteArray> forms(const QString &secret)
{
    QStringEncoder utf16(QStringEncoder::Utf16LE);
    QStringEncoder cp1251("windows-1251");
    return {secret.toUtf8(), QByteArray(utf16(secret)), QByteArray(cp1251(secret))};
}

// The first secret found in the bytes, or an empty string.
QString secretIn(const QByteArray &bytes)
{
    for (const QString &secret : {kAdminPassword, kCode, kFallback, kNewPassword}) {
        for (const QByteArray &form : forms(secret)) {
            if (bytes.contains(form))
                return secret;
        }
    }
    return {};
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Run
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// With privateMounts, in a private /etc/xdg and /var/lib (what --system
// writes there stays out of the machine).
Run runSetup(const QStringList &arguments, bool privateMounts = false)
{
    QProcess tool;
    const zant::test::Command command =
        privateMounts ? zant::test::inPrivateMounts(QStringLiteral(ZANT_SETUP_TOOL), arguments)
                      : zant::test::Command{QStringLiteral(ZANT_SETUP_TOOL), arguments};
    tool.start(command.program, command.arguments);
    Run run;
    if (!tool.waitForStarted())
        return run;
    tool.write((kAdminPassword + u'\n' + kCode + u'\n' + kFallback + u'\n').toUtf8());
    tool.closeWriteChannel();
    if (!tool.waitForFinished(60000) || tool.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = tool.exitCode();
    run.out = tool.readAllStandardOutput();
    run.err = tool.readAllStandardError();
    return run;
}

// The installation file holds comments, the section, and the known keys;
// the three secrets only as well-formed records.
QString installationFault(const QByteArray &text, bool pathsAllowed)
{
    const QByteArrayList records = {"AdminPassword", "ConfirmationCode", "FallbackPassword"};
    const QByteArrayList paths = {"PasswordFilePath", "ResultsDirectory"};
    int found = 0;
    for (const QByteArray &line : text.split('\n')) {
        if (line.isEmpty() || line.startsWith(';') || line == "[General]")
            continue;
        const qsizetype equals = line.indexOf('=');
        const QByteArray key = line.left(equals);
        QByteArray value = line.mid(equals + 1);
        if (records.contains(key)) {
            if (value.size() < 2 || !value.startsWith('"') || !value.endsWith('"') ||
                !isPasswordRecord(value.sliced(1, value.size() - 2)))
                return u"not a record: "_s + QString::fromUtf8(line);
            ++found;
        } else if (!(pathsAllowed && paths.contains(key))) {
            return u"unexpected line: "_s + QString::fromUtf8(line);
        }
    }
    return found == 3 ? QString() : u"%1 records instead of 3"_s.arg(found);
}

} // namespace

class TestSecrets final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void noSecretLeavesTheAdministratorsWay();
    void systemInstallationHoldsOnlyRecords();
    void programsDoNotCarryTheSecrets_data();
    void programsDoNotCarryTheSecrets();

private:
    std::unique_ptr<PrivateHome> m_home;
};

void TestSecrets::init()
{
    m_home = std::make_unique<PrivateHome>();
}

void TestSecrets::cleanup()
{
    m_home.reset();
}

void TestSecrets::noSecretLeavesTheAdministratorsWay()
{
    // The teacher's own account: the file where the program looks for it.
    const Run setup = runSetup({u"--results-dir"_s, m_home->resultsDirectory(),
                                u"--password-file"_s, m_home->passwordFile()});
    QVERIFY2(setup.exitCode == 0, setup.err.constData());
    QCOMPARE(secretIn(setup.out), QString());
    QCOMPARE(secretIn(setup.err), QString());
    const QString installation = m_home->path() + u"/config/zant-test/installation.ini"_s;
    QCOMPARE(fileMode(installation), 0600);
    QCOMPARE(installationFault(readAll(installation), true), QString());

    // The administrator's way with a password change and the right code,
    // then one question and the results file.
    {
        WindowSet windows;
        windows.start();
        auto *entry = find<QLineEdit>(&windows.password(), control::kPasswordEntry);
        type(entry, kAdminPassword);
        QTest::keyClick(entry, Qt::Key_Return);
        QVERIFY(windows.settings().isVisible());
        auto *count = find<QLineEdit>(&windows.settings(), control::kCountEntry);
        count->selectAll();
        type(count, u"1"_s);
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(windows.settings().focusWidget(), Qt::Key_Tab);
        QTest::keyClick(windows.settings().focusWidget(), Qt::Key_Space);
        auto *newPassword = find<QLineEdit>(&windows.newPassword(), control::kNewPasswordEntry);
        type(newPassword, kNewPassword);
        QTest::keyClick(newPassword, Qt::Key_Return);
        auto *code = find<QLineEdit>(&windows.confirmation(), control::kConfirmationEntry);
        type(code, kCode);
        QTest::keyClick(code, Qt::Key_Return);
        QVERIFY(windows.identification().isVisible());

        auto *surname = find<QLineEdit>(&windows.identification(), control::kSurnameEntry);
        type(surname, u"Лебедев"_s);
        QTest::keyClick(surname, Qt::Key_Return);
        auto *ok = find<QPushButton>(&windows.question(), control::kQuestionOk);
        ok->click();
        ok->click();
        SeenBox prompt;
        answerNextBox(prompt, QMessageBox::Yes);
        QTest::mouseClick(find<QPushButton>(&windows.results(), control::kResultsOk),
                          Qt::LeftButton);
        QVERIFY(windows.hasEnded());
    }

    // The change went through, as the new password's record, owner-only.
    const QByteArray line = readAll(m_home->passwordFile());
    QVERIFY(line.endsWith("\r\n"));
    QVERIFY(verifyPasswordRecord(line.chopped(2), kNewPassword.toUtf8()));
    QCOMPARE(fileMode(m_home->passwordFile()), 0600);
    QVERIFY(QFile::exists(m_home->resultsDirectory() + u"/Тест ЗАНТ 2008 Лебедев.txt"_s));

    // No file anywhere in the home holds a secret in any form.
    QDirIterator it(m_home->path(), QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    int files = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        ++files;
        QVERIFY2(secretIn(readAll(path)).isEmpty(), qPrintable(path));
    }
    QVERIFY(files >= 3);
}

void TestSecrets::systemInstallationHoldsOnlyRecords()
{
    if (::geteuid() != 0)
        QSKIP("--system needs root");
    const QString path = m_home->path() + u"/etc-xdg/zant-test/installation.ini"_s;
    const Run setup = runSetup({u"--system"_s, u"--config"_s, path}, true);
    QVERIFY2(setup.exitCode == 0, setup.err.constData());
    QCOMPARE(secretIn(setup.out), QString());
    QCOMPARE(secretIn(setup.err), QString());

    struct stat status = {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &status), 0);
    QCOMPARE(status.st_mode & 07777, 0644u);
    QCOMPARE(status.st_uid, 0u);
    // The three records and the shared password file's path, nothing else.
    const QByteArray text = readAll(path);
    QCOMPARE(installationFault(text, true), QString());
    QCOMPARE(secretIn(text), QString());
}

void TestSecrets::programsDoNotCarryTheSecrets_data()
{
    QTest::addColumn<QString>("program");
    QTest::newRow("zant-test") << QStringLiteral(ZANT_TEST_PROGRAM);
    QTest::newRow("zant-test-setup") << QStringLiteral(ZANT_SETUP_TOOL);
    QTest::newRow("zant-test-results") << QStringLiteral(ZANT_RESULTS_TOOL);
}

void TestSecrets::programsDoNotCarryTheSecrets()
{
    QFETCH(QString, program);
    const QByteArray bytes = readAll(program);
    QVERIFY(bytes.startsWith("\x7f"
                             "ELF"));
    QCOMPARE(secretIn(bytes), QString());
}

ZANT_WINDOW_TEST_MAIN(TestSecrets)

#include "tst_secrets.moc"
