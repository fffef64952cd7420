#include "access_gate.h"
#include "app_identity.h"
#include "file_mode.h"
#include "installation.h"
#include "password_record.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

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
    void saveRefusesWhatCannotBeReadBack_data();
    void saveRefusesWhatCannotBeReadBack();
    void systemFileComesBeforeUserFile_data();
    void systemFileComesBeforeUserFile();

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

    writeFile(file,
              "[General]\nAdminPassword=\"" + m_admin +
                  "\"\nResultsDirectory=Результаты/2008\nPasswordFilePath=\"/srv/Топ.txt\"\n");
    const Installation named = loadInstallationFrom(file);
    QCOMPARE(named.resultsDirectory, m_home + u"/Результаты/2008"_s);
    QCOMPARE(named.passwordFilePath, u"/srv/Топ.txt"_s);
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
    QTest::addColumn<bool>("userFile");
    QTest::addColumn<bool>("systemFile");

    QTest::newRow("none") << false << false;
    QTest::newRow("system only") << false << true;
    QTest::newRow("user only") << true << false;
    QTest::newRow("both") << true << true;
}

void TestInstallation::systemFileComesBeforeUserFile()
{
    QFETCH(bool, userFile);
    QFETCH(bool, systemFile);

    // The two files hold different records: the one read tells which file
    // counted.
    if (userFile)
        writeFile(m_userConfig + u"/zant-test/installation.ini"_s,
                  "[General]\nAdminPassword=\"" + m_admin + "\"\n");
    if (systemFile)
        writeFile(m_systemConfig + u"/zant-test/installation.ini"_s,
                  "[General]\nAdminPassword=\"" + m_confirmation + "\"\n");

    // Only root writes the system-wide file; the user's own cannot override it.
    const Installation installation = loadInstallation();
    if (systemFile)
        QCOMPARE(installation.adminRecord, m_confirmation);
    else if (userFile)
        QCOMPARE(installation.adminRecord, m_admin);
    else {
        QVERIFY(installation.adminRecord.isEmpty());
        QVERIFY(installation.problem.contains(m_userConfig + u"/zant-test/installation.ini"_s));
        QVERIFY(installation.problem.contains(m_systemConfig + u"/zant-test/installation.ini"_s));
    }
    QCOMPARE(installation.problem.isEmpty(), userFile || systemFile);
}

QTEST_GUILESS_MAIN(TestInstallation)
#include "tst_installation.moc"
