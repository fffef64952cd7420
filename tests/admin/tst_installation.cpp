#include "admin/access_gate.h"
#include "admin/app_identity.h"
#include "admin/installation.h"
#include "admin/password_record.h"
#include "admin/system_installation.h"
#include "tests/support/child_process.h"
#include "tests/support/file_mode.h"
#include "tests/support/system_folder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

using namespace zant;

class TestInstallation final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void brokenFilesCloseTheAdministratorsWay_data();
    void brokenFilesCloseTheAdministratorsWay();
    void handWrittenFilesRead_data();
    void handWrittenFilesRead();
    void missingChangeRecordsAreWarnings();
    void pathsDefaultAndResolve();
    void savedFileReadsBack_data();
    void savedFileReadsBack();
    void testSettingsStartTheSettingsWindow_data();
    void testSettingsStartTheSettingsWindow();
    void saveRefusesWhatCannotBeReadBack_data();
    void saveRefusesWhatCannotBeReadBack();
    void systemFileComesBeforeUserFile_data();
    void systemFileComesBeforeUserFile();
    void systemFileGivenThroughTheCodeIsChecked();
    void systemBankFileMustBeRoots_data();
    void systemBankFileMustBeRoots();

private:
    QString path(const QString &name) const { return m_root.filePath(name); }
    void writeFile(const QString &filePath, const QByteArray &bytes);

    QTemporaryDir m_root;
    QString m_home;
    QString m_userConfig;   // XDG_CONFIG_HOME
    QString m_systemConfig; // XDG_CONFIG_DIRS
    QString m_data;         // XDG_DATA_HOME
    QByteArray m_admin;
    QByteArray m_confirmation;
    QByteArray m_fallback;
};

namespace {
const QString kPassword = QStringLiteral("Ключ-тест");
}

void TestInstallation::initTestCase()
{
    QVERIFY(m_root.isValid());
    // Every folder QStandardPaths hands out lies in the temporary folder.
    m_home = path(u"home"_s);
    m_userConfig = path(u"home/config"_s);
    m_systemConfig = path(u"etc-xdg"_s);
    m_data = path(u"home/data"_s);
    for (const QString &folder : {m_home, m_userConfig, m_systemConfig, m_data})
        QVERIFY(QDir().mkpath(folder));
    qputenv("HOME", QFile::encodeName(m_home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_userConfig));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(m_systemConfig));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_data));
    setApplicationIdentity();

    m_admin = makePasswordRecord(kPassword.toUtf8(), kMinimumCost).value_or(QByteArray());
    m_confirmation = makePasswordRecord("97531", kMinimumCost).value_or(QByteArray());
    m_fallback = makePasswordRecord("86420", kMinimumCost).value_or(QByteArray());
    QVERIFY(isPasswordRecord(m_admin));
    QVERIFY(isPasswordRecord(m_confirmation));
    QVERIFY(isPasswordRecord(m_fallback));
}

void TestInstallation::cleanup()
{
    QFile::remove(m_userConfig + u"/zant-test/installation.ini"_s);
    QFile::remove(m_systemConfig + u"/zant-test/installation.ini"_s);
}

void TestInstallation::writeFile(const QString &filePath, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(filePath).absolutePath());
    QFile file(filePath);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(filePath));
    QCOMPARE(file.write(bytes), bytes.size());
}

void TestInstallation::brokenFilesCloseTheAdministratorsWay_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("asFolder");
    QTest::addColumn<bool>("exists");

    const QByteArray good = "[General]\nAdminPassword=\"" + m_admin + "\"\n";
    QByteArray junk;
    for (int i = 0; i < 4096; ++i)
        junk.append(static_cast<char>((i * 7919 + i / 256) % 256));

    QTest::newRow("missing") << QByteArray() << false << false;
    QTest::newRow("folder") << QByteArray() << true << true;
    QTest::newRow("empty") << QByteArray() << false << true;
    QTest::newRow("truncated in the record") << good.left(good.size() - 20) << false << true;
    QTest::newRow("truncated in the key") << good.left(15) << false << true;
    QTest::newRow("malformed record")
        << QByteArray("AdminPassword=\"$argon2id$nonsense\"\n") << false << true;
    QTest::newRow("plain text password") << QByteArray("AdminPassword=") + kPassword.toUtf8() + '\n'
                                         << false << true;
    QTest::newRow("empty value") << QByteArray("[General]\nAdminPassword=\n") << false << true;
    QTest::newRow("no admin key") << QByteArray("[General]\nConfirmationCode=\"") + m_confirmation +
                                         "\"\n"
                                  << false << true;
    QTest::newRow("typed value") << QByteArray("AdminPassword=@Variant(\\0\\0\\0\\x7f)\n") << false
                                 << true;
    QTest::newRow("binary junk") << junk << false << true;
    // A typo in the cost: a damaged installation, not hours of hashing.
    QByteArray endless = good;
    endless.replace(",t=1,", ",t=4294967295,");
    QTest::newRow("t=4294967295") << endless << false << true;
    // QSettings still reads the key below a broken section header.
    QTest::newRow("unclosed section") << QByteArray("[General\nAdminPassword=\"") + m_admin + "\"\n"
                                      << false << true;
}

void TestInstallation::brokenFilesCloseTheAdministratorsWay()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, asFolder);
    QFETCH(bool, exists);

    const QString file =
        path(u"broken/"_s + QString::fromUtf8(QTest::currentDataTag()) + u"/installation.ini"_s);
    if (asFolder)
        QVERIFY(QDir().mkpath(file));
    else if (exists)
        writeFile(file, content);

    const Installation installation = loadInstallationFrom(file);
    QVERIFY(installation.adminRecord.isEmpty());
    QVERIFY(!installation.problem.isEmpty());
    QVERIFY(!installation.problem.contains(u'\n'));
    QVERIFY(installation.problem.contains(u"zant-test-setup"));
    QVERIFY(!installation.problem.contains(kPassword));
    QCOMPARE(AccessGate(installation.adminRecord).judge(kPassword), GateOutcome::Refused);
    QCOMPARE(AccessGate(installation.adminRecord).judge(QString()), GateOutcome::Examinee);
    QVERIFY(!installation.passwordFilePath.isEmpty());
    QVERIFY(!installation.resultsDirectory.isEmpty());
}

void TestInstallation::handWrittenFilesRead_data()
{
    QTest::addColumn<QByteArray>("content");

    QTest::newRow("quoted") << "[General]\nAdminPassword=\"" + m_admin + "\"\n";
    // Unquoted commas make a list for QSettings; the record must survive it.
    QTest::newRow("unquoted") << "[General]\nAdminPassword=" + m_admin + "\n";
    QTest::newRow("no section") << "AdminPassword=" + m_admin + "\n";
    QTest::newRow("CR LF and blanks around =")
        << "; made by hand\r\n[General]\r\nAdminPassword = " + m_admin + "\r\n";
}

void TestInstallation::handWrittenFilesRead()
{
    QFETCH(QByteArray, content);

    const QString file =
        path(u"hand/"_s + QString::fromUtf8(QTest::currentDataTag()) + u"/installation.ini"_s);
    writeFile(file, content);
    const Installation installation = loadInstallationFrom(file);
    QCOMPARE(installation.problem, QString());
    QCOMPARE(installation.adminRecord, m_admin);
    QCOMPARE(AccessGate(installation.adminRecord).judge(kPassword), GateOutcome::Administrator);
}

void TestInstallation::missingChangeRecordsAreWarnings()
{
    const QString file = path(u"only-admin.ini"_s);
    writeFile(file, "[General]\nAdminPassword=\"" + m_admin +
                        "\"\nConfirmationCode=\"$argon2id$broken\"\n");
    const Installation installation = loadInstallationFrom(file);
    QCOMPARE(installation.problem, QString());
    QCOMPARE(installation.adminRecord, m_admin);
    QVERIFY(installation.confirmationRecord.isEmpty());
    QVERIFY(installation.fallbackRecord.isEmpty());
    QCOMPARE(installation.warnings.size(), 2);
    QVERIFY(installation.warnings.at(0).contains(u"ConfirmationCode"));
    QVERIFY(installation.warnings.at(1).contains(u"FallbackPassword"));
}

void TestInstallation::pathsDefaultAndResolve()
{
    const QString file = path(u"paths.ini"_s);
    writeFile(file, "[General]\nAdminPassword=\"" + m_admin + "\"\n");
    const Installation defaults = loadInstallationFrom(file);
    QCOMPARE(defaults.passwordFilePath, m_data + u"/zant-test/Топ.txt"_s);
    QCOMPARE(defaults.resultsDirectory, m_home);
    QCOMPARE(defaults.journalDirectory, m_home + u"/Журнал"_s);

    writeFile(file,
              "[General]\nAdminPassword=\"" + m_admin +
                  "\"\nResultsDirectory=Результаты/2008\nPasswordFilePath=\"/srv/Топ.txt\"\n");
    const Installation named = loadInstallationFrom(file);
    QCOMPARE(named.resultsDirectory, m_home + u"/Результаты/2008"_s);
    QCOMPARE(named.passwordFilePath, u"/srv/Топ.txt"_s);
    // The journal follows the results folder unless it is named itself.
    QCOMPARE(named.journalDirectory, m_home + u"/Результаты/2008/Журнал"_s);

    writeFile(file, "[General]\nAdminPassword=\"" + m_admin +
                        "\"\nResultsDirectory=/srv/r\nJournalDirectory=Журналы\n");
    QCOMPARE(loadInstallationFrom(file).journalDirectory, m_home + u"/Журналы"_s);
}

void TestInstallation::savedFileReadsBack_data()
{
    QTest::addColumn<QString>("passwordFile");
    QTest::addColumn<QString>("results");

    QTest::newRow("defaults left out") << QString() << QString();
    QTest::newRow("cyrillic") << u"/srv/Пароли/Топ.txt"_s << u"/srv/Результаты"_s;
    QTest::newRow("quotes and backslashes") << u"/srv/\"Топ\"\\x.txt"_s << u"/srv/a\\\\b\""_s;
    QTest::newRow("ini punctuation") << u"/srv/a,b;c#d=e.txt"_s << u"/srv/[General]/x=y"_s;
    QTest::newRow("blanks at both ends") << u"/srv/ Топ.txt "_s << u"/srv/ r "_s;
    QTest::newRow("at sign") << u"/srv/@Variant(x)"_s << u"/@@"_s;
}

void TestInstallation::savedFileReadsBack()
{
    QFETCH(QString, passwordFile);
    QFETCH(QString, results);

    Installation values;
    values.adminRecord = m_admin;
    values.confirmationRecord = m_confirmation;
    values.fallbackRecord = m_fallback;
    values.passwordFilePath = passwordFile;
    values.resultsDirectory = results;
    values.journalDirectory = results.isEmpty() ? QString() : results + u"/Журнал 2"_s;
    values.problem = u"not written"_s;

    const QString file = path(u"saved.ini"_s);
    const Expected<> saved =
        saveInstallation(values, file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QVERIFY2(saved.hasValue(), qPrintable(saved.error()));
    QCOMPARE(saved.error(), QString());
    QCOMPARE(fileMode(file), 0600);

    const Installation read = loadInstallationFrom(file);
    QCOMPARE(read.problem, QString());
    QCOMPARE(read.warnings, QStringList());
    QCOMPARE(read.adminRecord, m_admin);
    QCOMPARE(read.confirmationRecord, m_confirmation);
    QCOMPARE(read.fallbackRecord, m_fallback);
    QCOMPARE(read.passwordFilePath,
             passwordFile.isEmpty() ? m_data + u"/zant-test/Топ.txt"_s : passwordFile);
    QCOMPARE(read.resultsDirectory, results.isEmpty() ? m_home : results);
    QCOMPARE(read.journalDirectory,
             results.isEmpty() ? m_home + u"/Журнал"_s : results + u"/Журнал 2"_s);
}

void TestInstallation::testSettingsStartTheSettingsWindow_data()
{
    // QuestionCount and TimeLimit in the file (empty: absent), and the texts
    // the settings window then starts with; a refused pair gives "20", "900"
    // and a warning.
    QTest::addColumn<QString>("inFileCount");
    QTest::addColumn<QString>("inFileTime");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("time");
    QTest::addColumn<bool>("warned");

    QTest::newRow("none") << QString() << QString() << u"20"_s << u"900"_s << false;
    QTest::newRow("both") << u"5"_s << u"60"_s << u"5"_s << u"60"_s << false;
    QTest::newRow("time only") << QString() << u"1800"_s << u"20"_s << u"1800"_s << false;
    QTest::newRow("a fraction of a second, rounded by the window")
        << QString() << u"12.6"_s << u"20"_s << u"12.6"_s << false;
    QTest::newRow("too many questions") << u"112"_s << u"60"_s << u"20"_s << u"900"_s << true;
    QTest::newRow("negative time") << QString() << u"-1"_s << u"20"_s << u"900"_s << true;
    QTest::newRow("not a number") << u"пять"_s << QString() << u"20"_s << u"900"_s << true;
}

void TestInstallation::testSettingsStartTheSettingsWindow()
{
    QFETCH(QString, inFileCount);
    QFETCH(QString, inFileTime);
    QFETCH(QString, count);
    QFETCH(QString, time);
    QFETCH(bool, warned);

    QByteArray content = "[General]\nAdminPassword=\"" + m_admin + "\"\n";
    if (!inFileCount.isEmpty())
        content += "QuestionCount=\"" + inFileCount.toUtf8() + "\"\n";
    if (!inFileTime.isEmpty())
        content += "TimeLimit=\"" + inFileTime.toUtf8() + "\"\n";
    const QString file =
        path(u"settings/"_s + QString::fromUtf8(QTest::currentDataTag()) + u"/installation.ini"_s);
    writeFile(file, content);
    const Installation read = loadInstallationFrom(file);
    QCOMPARE(read.problem, QString());
    QCOMPARE(read.questionCountText, count);
    QCOMPARE(read.timeLimitText, time);
    const QStringList settingsWarnings = read.warnings.filter(u"Настройки теста"_s);
    QCOMPARE(settingsWarnings.size(), warned ? 1 : 0);

    // The writer takes what the reader accepts and refuses the rest.
    Installation values;
    values.adminRecord = m_admin;
    values.questionCountText = inFileCount;
    values.timeLimitText = inFileTime;
    const QString again = file + u".again"_s;
    const Expected<> saved = saveInstallation(values, again, QFileDevice::ReadOwner);
    QCOMPARE(saved.hasValue(), !warned);
    if (warned) {
        QVERIFY2(saved.error().contains(u"настройки теста не приняты"_s),
                 qPrintable(saved.error()));
    } else {
        const Installation reread = loadInstallationFrom(again);
        QCOMPARE(reread.questionCountText, count);
        QCOMPARE(reread.timeLimitText, time);
    }
}

void TestInstallation::saveRefusesWhatCannotBeReadBack_data()
{
    QTest::addColumn<QByteArray>("adminRecord");
    QTest::addColumn<QString>("results");
    QTest::addColumn<QString>("file");

    QTest::newRow("damaged record") << m_admin.chopped(1) << QString() << u"a.ini"_s;
    QTest::newRow("relative path") << m_admin << u"results"_s << u"b.ini"_s;
    QTest::newRow("line break in path") << m_admin << u"/srv/a\nb"_s << u"c.ini"_s;
    QTest::newRow("missing folder") << m_admin << QString() << u"no-such-folder/d.ini"_s;
}

void TestInstallation::saveRefusesWhatCannotBeReadBack()
{
    QFETCH(QByteArray, adminRecord);
    QFETCH(QString, results);
    QFETCH(QString, file);

    Installation values;
    values.adminRecord = adminRecord;
    values.resultsDirectory = results;
    const QString target = path(u"refused/"_s + file);
    QVERIFY(QDir().mkpath(path(u"refused"_s)));
    const Expected<> saved = saveInstallation(values, target, QFileDevice::ReadOwner);
    QVERIFY(!saved);
    QVERIFY(saved.error().contains(QDir::toNativeSeparators(target)));
    QVERIFY(!QFileInfo::exists(target));
}

void TestInstallation::systemFileComesBeforeUserFile_data()
{
    // The system-wide file's state in a private mount: "" none; "root"
    // root's 0644 in root's folders; otherwise what is wrong with it.
    QTest::addColumn<QString>("system");
    QTest::addColumn<bool>("userFile");
    // XDG_CONFIG_DIRS as the examinee sets it: unset, a folder of their own
    // holding an installation file, or a folder that does not exist.
    QTest::addColumn<QString>("configDirs");
    // Which file counts: "system", "user", "none" or "closed".
    QTest::addColumn<QString>("counts");

    for (const char *dirs : {"", "own", "/nonexistent"}) {
        const QString configDirs = QString::fromLatin1(dirs);
        QTest::addRow("none, XDG_CONFIG_DIRS=%s", dirs)
            << QString() << false << configDirs << u"none"_s;
        QTest::addRow("user only, XDG_CONFIG_DIRS=%s", dirs)
            << QString() << true << configDirs << u"user"_s;
        QTest::addRow("system only, XDG_CONFIG_DIRS=%s", dirs)
            << u"root"_s << false << configDirs << u"system"_s;
        QTest::addRow("both, XDG_CONFIG_DIRS=%s", dirs)
            << u"root"_s << true << configDirs << u"system"_s;
    }
    for (const char *state : {"file of an account", "group-writable file", "folder of an account",
                              "folder writable by all", "link to a user's file"})
        QTest::addRow("system %s, user file too", state)
            << QString::fromLatin1(state) << true << u"own"_s << u"closed"_s;
}

void TestInstallation::systemFileComesBeforeUserFile()
{
    QFETCH(QString, system);
    QFETCH(bool, userFile);
    QFETCH(QString, configDirs);
    QFETCH(QString, counts);
    if (const QString why = test::cannotPlantSystemInstallation(); !why.isEmpty())
        QSKIP(qPrintable(why));

    // Three files with different records: the one read tells which counted.
    const QString user = m_userConfig + u"/zant-test/installation.ini"_s;
    if (userFile)
        writeFile(user, "[General]\nAdminPassword=\"" + m_admin + "\"\n");
    const QString own = path(u"own-xdg"_s);
    writeFile(own + u"/zant-test/installation.ini"_s,
              "[General]\nAdminPassword=\"" + m_fallback + "\"\n");
    const QString systemFile = systemInstallationFile();

    // In a private mount namespace, with the folder above the system-wide
    // one a root-owned tmpfs.
    const test::ChildRun child = test::runWithPrivateEtcXdg([&]() -> QString {
        const QByteArray folder = QFile::encodeName(test::systemInstallationFolder());
        const QByteArray file = QFile::encodeName(systemFile);
        if (!system.isEmpty()) {
            if (::mkdir(folder.constData(), 0755) != 0)
                return u"mkdir failed"_s;
            if (system == u"link to a user's file"_s) {
                if (::symlink(QFile::encodeName(user).constData(), file.constData()) != 0)
                    return u"symlink failed"_s;
            } else {
                QFile out(systemFile);
                if (!out.open(QIODevice::WriteOnly) ||
                    out.write("[General]\nAdminPassword=\"" + m_confirmation + "\"\n") <= 0)
                    return u"cannot write the system file"_s;
                out.close();
                if (::chmod(file.constData(), 0644) != 0)
                    return u"chmod failed"_s;
            }
            int changed = 0;
            if (system == u"file of an account"_s)
                changed = ::chown(file.constData(), test::kAttackerUid, test::kAttackerUid);
            else if (system == u"group-writable file"_s)
                changed = ::chmod(file.constData(), 0664);
            else if (system == u"folder of an account"_s)
                changed = ::chown(folder.constData(), test::kAttackerUid, test::kAttackerUid);
            else if (system == u"folder writable by all"_s)
                changed = ::chmod(folder.constData(), 0777);
            if (changed != 0)
                return u"cannot spoil the system file"_s;
        }
        if (configDirs.isEmpty())
            qunsetenv("XDG_CONFIG_DIRS");
        else
            qputenv("XDG_CONFIG_DIRS",
                    QFile::encodeName(configDirs == u"own"_s ? own : configDirs));

        const Installation installation = loadInstallation();
        QString which = u"closed"_s;
        if (installation.adminRecord == m_confirmation)
            which = u"system"_s;
        else if (installation.adminRecord == m_admin)
            which = u"user"_s;
        else if (installation.adminRecord == m_fallback)
            which = u"examinee's own XDG_CONFIG_DIRS"_s;
        else if (installation.problem.contains(u"не найден"_s))
            which = u"none"_s;
        return which + u'\n' + installation.problem;
    });
    QVERIFY2(child.ran, qPrintable(child.output));
    const QString which = child.output.section(u'\n', 0, 0);
    const QString problem = child.output.section(u'\n', 1);
    QVERIFY2(which == counts, qPrintable(child.output));
    QCOMPARE(problem.isEmpty(), counts == u"system"_s || counts == u"user"_s);
    if (counts == u"none"_s) {
        QVERIFY2(problem.contains(user) && problem.contains(systemFile), qPrintable(problem));
    }
    if (counts == u"closed"_s) {
        // Standard error says why, naming the file and what is wrong.
        QVERIFY2(problem.startsWith(u"Файл установки %1 не принят: "_s.arg(systemFile)),
                 qPrintable(problem));
        QVERIFY2(problem.contains(u"Вход администратора закрыт"_s), qPrintable(problem));
    }
}

void TestInstallation::systemFileGivenThroughTheCodeIsChecked()
{
    // A system file at a path given by the caller is judged the same way: in
    // the temporary folder, below the world-writable /tmp, it never counts,
    // and the user's own file does not stand in for it.
    if (!(QFileInfo(QDir::tempPath()).permissions() & QFileDevice::WriteOther))
        QSKIP("the temporary folder is not writable by all here");
    const QString system = path(u"given/zant-test/installation.ini"_s);
    writeFile(system, "[General]\nAdminPassword=\"" + m_confirmation + "\"\n");
    writeFile(m_userConfig + u"/zant-test/installation.ini"_s,
              "[General]\nAdminPassword=\"" + m_admin + "\"\n");
    const Installation installation = loadInstallation(system);
    QVERIFY(installation.adminRecord.isEmpty());
    QVERIFY2(installation.problem.startsWith(u"Файл установки %1 не принят: "_s.arg(system)),
             qPrintable(installation.problem));
    QVERIFY2(installation.problem.contains(u"«%1» доступна для записи"_s.arg(QDir::tempPath())),
             qPrintable(installation.problem));

    // Missing there: the user's file counts.
    QVERIFY(QFile::remove(system));
    QCOMPARE(loadInstallation(system).adminRecord, m_admin);
}

void TestInstallation::systemBankFileMustBeRoots_data()
{
    // The bank file beside root's installation file: "root" root's 0644;
    // otherwise what an account could have done to it.
    QTest::addColumn<QString>("bank");
    QTest::addColumn<QString>("problem");
    QTest::newRow("root's") << u"root"_s << QString();
    QTest::newRow("file of an account") << u"file of an account"_s << u"принадлежит не root"_s;
    QTest::newRow("group-writable") << u"group-writable"_s << u"для записи группе"_s;
    // Refused for the first step of the way to the file an account can
    // change; here the temporary folder the file lies in.
    QTest::newRow("link to a user's file")
        << u"link to a user's file"_s << u"«%1» доступна для записи"_s.arg(QDir::tempPath());
    // Not there is not a trust problem: the reading at start says so.
    QTest::newRow("missing") << u"missing"_s << QString();
}

void TestInstallation::systemBankFileMustBeRoots()
{
    QFETCH(QString, bank);
    QFETCH(QString, problem);
    if (const QString why = test::cannotPlantSystemInstallation(); !why.isEmpty())
        QSKIP(qPrintable(why));

    const QString users = path(u"users-bank.tsv"_s);
    writeFile(users, "Вопрос?\tа\tб\tв\tг\tа\nДругой?\tа\tб\tв\tг\tб\n");
    QVERIFY(::chown(QFile::encodeName(users).constData(), test::kAttackerUid, test::kAttackerUid) ==
            0);
    const test::ChildRun child = test::runWithPrivateEtcXdg([&]() -> QString {
        const QString folder = test::systemInstallationFolder();
        if (::mkdir(QFile::encodeName(folder).constData(), 0755) != 0)
            return u"mkdir failed"_s;
        QFile ini(folder + u"/installation.ini"_s);
        if (!ini.open(QIODevice::WriteOnly) ||
            ini.write("[General]\nAdminPassword=\"" + m_admin +
                      "\"\nBankFile=\"bank.tsv\"\nBankSha256=\"" + QByteArray(64, 'a') + "\"\n") <=
                0)
            return u"cannot write the system file"_s;
        ini.close();
        // Whatever the umask: a group-writable file would be refused.
        if (::chmod(QFile::encodeName(ini.fileName()).constData(), 0644) != 0)
            return u"cannot set the system file's mode"_s;
        const QByteArray file = QFile::encodeName(folder + u"/bank.tsv"_s);
        if (bank == u"link to a user's file"_s) {
            if (::symlink(QFile::encodeName(users).constData(), file.constData()) != 0)
                return u"symlink failed"_s;
        } else if (bank != u"missing"_s) {
            QFile out(QFile::decodeName(file));
            if (!out.open(QIODevice::WriteOnly) || out.write("x\n") != 2)
                return u"cannot write the bank"_s;
            out.close();
            int changed = ::chmod(file.constData(), 0644);
            if (bank == u"file of an account"_s)
                changed |= ::chown(file.constData(), test::kAttackerUid, test::kAttackerUid);
            else if (bank == u"group-writable"_s)
                changed |= ::chmod(file.constData(), 0664);
            if (changed != 0)
                return u"cannot spoil the bank"_s;
        }
        const Installation installation = loadInstallation();
        return installation.problem + u'\n' + installation.bankFile + u'\n' +
               installation.bankProblem;
    });
    QVERIFY2(child.ran, qPrintable(child.output));
    const QStringList lines = child.output.split(u'\n');
    QCOMPARE(lines.size(), 3);
    // The administrator's way stays open either way; only the bank is refused.
    QCOMPARE(lines[0], QString());
    QCOMPARE(lines[1], test::systemInstallationFolder() + u"/bank.tsv"_s);
    if (problem.isEmpty())
        QCOMPARE(lines[2], QString());
    else
        QVERIFY2(lines[2].contains(problem), qPrintable(lines[2]));
}

QTEST_GUILESS_MAIN(TestInstallation)
#include "tst_installation.moc"
