// The one writer every file goes through: it never follows a link at the
// file's name, never writes outside the folder it was given, and never takes
// another account's file; the results writer then keeps the result under a
// name of the examinee's own.

#include "child_process.h"
#include "file_access.h"
#include "results_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace zant;

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool writePlain(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The kind of node at a path, without following a link.
mode_t nodeType(const QString &path)
{
    struct stat status = {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return 0;
    return status.st_mode & S_IFMT;
}

// The permission bits of what the path names, a link followed.
mode_t modeOf(const QString &path)
{
    struct stat status = {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return 0;
    return status.st_mode & 07777;
}

QString linkTarget(const QString &path)
{
    return QFileInfo(path).symLinkTarget();
}

constexpr auto kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

} // namespace

class TestSaveFile final : public QObject
{
    Q_OBJECT

private slots:
    void refusesWhatIsNotAFile_data();
    void refusesWhatIsNotAFile();
    void writesThroughTheFoldersOwnLink();
    void inModeSetsTheModeOfTheFileNotOfALink_data();
    void inModeSetsTheModeOfTheFileNotOfALink();
    void anotherAccountsNameKeepsTheResult_data();
    void anotherAccountsNameKeepsTheResult();
};

void TestSaveFile::refusesWhatIsNotAFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");

    QTest::newRow("a link to a file") << u"link"_s << u"символьная ссылка, а не файл"_s;
    QTest::newRow("a link to nothing") << u"dangling"_s << u"символьная ссылка, а не файл"_s;
    QTest::newRow("a named pipe") << u"fifo"_s << u"именованный канал, а не файл"_s;
    QTest::newRow("a device") << u"device"_s << u"устройство, а не файл"_s;
    QTest::newRow("a folder") << u"folder"_s << u"это папка, а не файл"_s;
}

void TestSaveFile::refusesWhatIsNotAFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString folder = root.filePath(u"folder"_s);
    const QString outside = root.filePath(u"outside.txt"_s);
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(writePlain(outside, "someone's own file\n"));
    const QString name = u"Тест ЗАНТ 2008 Петров.txt"_s;
    const QString path = QDir(folder).filePath(name);
    const QByteArray encoded = QFile::encodeName(path);

    mode_t expectedType = S_IFLNK;
    if (kind == u"link"_s) {
        QVERIFY(QFile::link(outside, path));
    } else if (kind == u"dangling"_s) {
        QVERIFY(QFile::link(root.filePath(u"new.txt"_s), path));
    } else if (kind == u"fifo"_s) {
        QVERIFY(::mkfifo(encoded.constData(), 0666) == 0);
        expectedType = S_IFIFO;
    } else if (kind == u"device"_s) {
        if (::mknod(encoded.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
            QSKIP("this machine does not let the test make a device node");
        expectedType = S_IFCHR;
    } else {
        QVERIFY(QDir().mkpath(path));
        expectedType = S_IFDIR;
    }

    const auto written = writeFileWhole(folder, name, "Петров\r\n", kOwnerOnly);
    QVERIFY(!written);
    QVERIFY2(written.error().contains(reason), qPrintable(written.error()));
    if (kind != u"folder"_s)
        QVERIFY2(written.error().contains(u"«%1»"_s.arg(name)), qPrintable(written.error()));

    // The name holds what it held, and nothing was written anywhere else.
    QCOMPARE(nodeType(path), expectedType);
    QCOMPARE(readAll(outside), QByteArray("someone's own file\n"));
    QVERIFY(!QFileInfo::exists(root.filePath(u"new.txt"_s)));
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                                    QDir::System),
             QStringList{name});
}

void TestSaveFile::inModeSetsTheModeOfTheFileNotOfALink_data()
{
    QTest::addColumn<bool>("link");
    QTest::newRow("an own file, once world-writable") << false;
    QTest::newRow("a link to an own file") << true;
}

void TestSaveFile::inModeSetsTheModeOfTheFileNotOfALink()
{
    QFETCH(bool, link);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString outside = root.filePath(u"outside.ini"_s);
    QVERIFY(writePlain(outside, "old\n"));
    QVERIFY(::chmod(QFile::encodeName(outside).constData(), 0666) == 0);
    const QString name = u"installation.ini"_s;
    const QString path = root.filePath(name);
    if (link)
        QVERIFY(QFile::link(outside, path));
    else
        QVERIFY(QFile::rename(outside, path));

    const Expected<> written = writeFileWholeInMode(root.path(), name, "new\n", kOwnerOnly);
    if (link) {
        QVERIFY(!written);
        QVERIFY2(written.error().contains(u"символьная ссылка"_s), qPrintable(written.error()));
        QCOMPARE(nodeType(path), mode_t{S_IFLNK});
        QCOMPARE(modeOf(outside), mode_t{0666});
        QCOMPARE(readAll(outside), QByteArray("old\n"));
    } else {
        QVERIFY2(written.hasValue(), qPrintable(written.error()));
        QCOMPARE(readAll(path), QByteArray("new\n"));
        QCOMPARE(modeOf(path), mode_t{0600});
    }
}

void TestSaveFile::writesThroughTheFoldersOwnLink()
{
    // The administrator may reach the results folder through a link of their
    // own, e.g. /srv/zant-results -> /data/results.
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString real = root.filePath(u"data/results"_s);
    const QString via = root.filePath(u"zant-results"_s);
    QVERIFY(QDir().mkpath(real));
    QVERIFY(QFile::link(real, via));

    const Expected<QString> outcome = writeResultsFile(via, u"Сидоров"_s, u"12"_s, u"3"_s);
    QVERIFY2(outcome.hasValue(), qPrintable(outcome.error()));
    QVERIFY(!writtenElsewhere(via, u"Сидоров"_s, outcome.value()));
    const QString inReal = QDir(real).filePath(u"Тест ЗАНТ 2008 Сидоров.txt"_s);
    QCOMPARE(readAll(inReal), resultsFileContent(u"Сидоров"_s, u"12"_s, u"3"_s));
    QCOMPARE(nodeType(inReal), mode_t(S_IFREG));
    QCOMPARE(nodeType(via), mode_t(S_IFLNK));
}

void TestSaveFile::anotherAccountsNameKeepsTheResult_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("another account's file") << u"file"_s;
    QTest::newRow("a link to the attacker's own file") << u"link"_s;
    QTest::newRow("a link to the examinee's own file") << u"victim-link"_s;
    QTest::newRow("a named pipe") << u"fifo"_s;
}

void TestSaveFile::anotherAccountsNameKeepsTheResult()
{
    QFETCH(QString, kind);
    if (const QString why = test::cannotRunAsOthers(); !why.isEmpty())
        QSKIP(qPrintable(why));

    // The shared folder as the setup tool makes it: root's, mode 1733.
    QTemporaryDir root;
    QVERIFY(root.isValid());
    QVERIFY(::chmod(QFile::encodeName(root.path()).constData(), 0755) == 0);
    const QString shared = root.filePath(u"shared"_s);
    const QString attackerHome = root.filePath(u"attacker"_s);
    const QString examineeHome = root.filePath(u"examinee"_s);
    for (const QString &dir : {shared, attackerHome, examineeHome})
        QVERIFY(QDir().mkpath(dir));
    QVERIFY(::chmod(QFile::encodeName(shared).constData(), 01733) == 0);
    QVERIFY(::chown(QFile::encodeName(attackerHome).constData(), test::kAttackerUid,
                    test::kAttackerUid) == 0);
    QVERIFY(::chown(QFile::encodeName(examineeHome).constData(), test::kExamineeUid,
                    test::kExamineeUid) == 0);

    const QString name = resultsFileName(u"Петров"_s);
    const QString squatted = QDir(shared).filePath(name);
    const QString attackerFile = QDir(attackerHome).filePath(u"forged.txt"_s);
    const QString examineeFile = QDir(examineeHome).filePath(u".bashrc"_s);

    // The attacker, as an ordinary account, takes the examinee's name.
    const test::ChildRun attack = test::runAs(test::kAttackerUid, [&]() -> QString {
        if (!writePlain(attackerFile, "forged\r\n"))
            return u"cannot write the attacker's file"_s;
        const QByteArray at = QFile::encodeName(squatted);
        if (kind == u"file"_s)
            return writePlain(squatted, "forged\r\n") ? QString() : u"cannot squat"_s;
        if (kind == u"link"_s)
            return QFile::link(attackerFile, squatted) ? QString() : u"cannot link"_s;
        if (kind == u"victim-link"_s)
            return QFile::link(examineeFile, squatted) ? QString() : u"cannot link"_s;
        return ::mkfifo(at.constData(), 0666) == 0 ? QString() : u"cannot make a pipe"_s;
    });
    QVERIFY2(attack.ran, qPrintable(attack.output));
    QVERIFY2(attack.output.isEmpty(), qPrintable(attack.output));
    const mode_t squatType = nodeType(squatted);

    // Petrov finishes his test as his own ordinary account.
    const test::ChildRun examinee = test::runAs(test::kExamineeUid, [&]() -> QString {
        if (!writePlain(examineeFile, "# my own\n"))
            return u"cannot write the examinee's file"_s;
        // The writer alone refuses the name.
        if (const auto direct = writeFileWhole(shared, name, "x", kOwnerOnly); direct)
            return u"writeFileWhole took the name"_s;
        const Expected<QString> outcome = writeResultsFile(shared, u"Петров"_s, u"15"_s, u"4"_s);
        if (!outcome)
            return u"not written: "_s + outcome.error();
        return outcome.value() + u'\n' +
               writtenElsewhere(shared, u"Петров"_s, outcome.value()).value_or(QString());
    });
    QVERIFY2(examinee.ran, qPrintable(examinee.output));
    const QStringList lines = examinee.output.split(u'\n');
    QVERIFY2(lines.size() == 2, qPrintable(examinee.output));
    const QString &writtenPath = lines.at(0);
    const QString &notice = lines.at(1);

    // The result is in the same folder under a name of Petrov's own, and he
    // is told where.
    QCOMPARE(QFileInfo(writtenPath).path(), shared);
    QCOMPARE(QFileInfo(writtenPath).fileName(),
             u"Тест ЗАНТ 2008 Петров (%1).txt"_s.arg(test::kExamineeUid));
    QCOMPARE(readAll(writtenPath), resultsFileContent(u"Петров"_s, u"15"_s, u"4"_s));
    QVERIFY2(notice.contains(writtenPath) && notice.contains(squatted), qPrintable(notice));

    // Nothing the attacker put there, or pointed at, was touched.
    QCOMPARE(nodeType(squatted), squatType);
    QCOMPARE(readAll(attackerFile), QByteArray("forged\r\n"));
    QCOMPARE(readAll(examineeFile), QByteArray("# my own\n"));
    if (kind == u"file"_s)
        QCOMPARE(readAll(squatted), QByteArray("forged\r\n"));
    if (kind == u"link"_s)
        QCOMPARE(linkTarget(squatted), attackerFile);
}

QTEST_GUILESS_MAIN(TestSaveFile)
#include "tst_save_file.moc"
