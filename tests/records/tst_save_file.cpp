// The one writer every file goes through: it never follows a link at the
// file's name, never writes outside the folder it was given, and never takes
// another account's file; the results writer then keeps the result under a
// name of the examinee's own.

#include "base/file_access.h"
#include "records/results_file.h"
#include "tests/support/child_process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <sched.h>
#include <sys/mount.h>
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
    void shareWhoseFilesShowOneOwner();
    void shareThatRefusesToRenameOpenFiles();
    void systemReasonsAreRussian_data();
    void systemReasonsAreRussian();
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
    QTest::newRow("a folder") << u"folder"_s;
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
        if (kind == u"folder"_s)
            return QDir().mkdir(squatted) ? QString() : u"cannot make a folder"_s;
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

// A FUSE folder on which every file shows one owner, another account than
// the examinee's, as on sshfs or a Samba share: bindfs --force-user, in a
// mount namespace of the test's own.
void TestSaveFile::shareWhoseFilesShowOneOwner()
{
    if (const QString why = test::cannotRunAsOthers(); !why.isEmpty())
        QSKIP(qPrintable(why));
    const QString bindfs = QStandardPaths::findExecutable(u"bindfs"_s);
    if (bindfs.isEmpty())
        QSKIP("bindfs is not installed (scripts/install-deps.sh --tests installs it)");

    QTemporaryDir root;
    QVERIFY(root.isValid());
    QVERIFY(::chmod(QFile::encodeName(root.path()).constData(), 0755) == 0);
    const QString underneath = root.filePath(u"server"_s);
    const QString share = root.filePath(u"share"_s);
    QVERIFY(QDir().mkpath(underneath) && QDir().mkpath(share));
    const QByteArray command = "'" + QFile::encodeName(bindfs) +
                               "' --force-user=" + QByteArray::number(test::kAttackerUid) +
                               " --force-group=" + QByteArray::number(test::kAttackerUid) +
                               " --perms=a+rwX -o allow_other '" + QFile::encodeName(underneath) +
                               "' '" + QFile::encodeName(share) + "'";
    const auto enter = [&] {
        return ::unshare(CLONE_NEWNS) == 0 &&
               ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
               std::system(command.constData()) == 0;
    };
    const test::ChildRun run = test::runInChild(enter, [&]() -> QString {
        const test::ChildRun examinee = test::runAs(test::kExamineeUid, [&]() -> QString {
            QStringList seen;
            // A retake: the same surname twice.
            for (const char *score : {"15", "16"}) {
                const Expected<QString> written =
                    writeResultsFile(share, u"Петров"_s, QString::fromLatin1(score), u"4"_s);
                seen << (written ? QFileInfo(written.value()).fileName() : written.error());
            }
            // A journal written again and again under one name.
            for (const char *text : {"{1}", "{2}", "{3}"}) {
                const auto again = writeFileWhole(share, u"journal.json"_s, text, kOwnerOnly);
                seen << (again ? u"written"_s : again.error());
            }
            seen << QDir(share)
                        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                        .join(u',');
            return seen.join(u'|');
        });
        ::umount2(QFile::encodeName(share).constData(), MNT_DETACH);
        return examinee.ran ? examinee.output : u"examinee: "_s + examinee.output;
    });
    if (!run.ran && run.output.contains(u"could not be prepared"_s))
        QSKIP("bindfs could not mount here (no /dev/fuse, or mounts refused)");
    QVERIFY2(run.ran, qPrintable(run.output));
    const QString name = resultsFileName(u"Петров"_s);
    QCOMPARE(run.output, QStringList({name, name, u"written"_s, u"written"_s, u"written"_s,
                                      QStringList({u"journal.json"_s, name}).join(u',')})
                             .join(u'|'));
    // The server holds the second result and the last journal, nothing else.
    QCOMPARE(readAll(QDir(underneath).filePath(name)),
             resultsFileContent(u"Петров"_s, u"16"_s, u"4"_s));
    QCOMPARE(readAll(QDir(underneath).filePath(u"journal.json"_s)), QByteArray("{3}"));
}

// A FUSE folder that refuses to rename or remove an open file, as SMB does
// (tests/support/busy_rename_fs.py), in a mount namespace of the test's own.
void TestSaveFile::shareThatRefusesToRenameOpenFiles()
{
    if (const QString why = test::cannotRunAsOthers(); !why.isEmpty())
        QSKIP(qPrintable(why));
    const QByteArray python = "/usr/bin/python3";
    if (::access(python.constData(), X_OK) != 0 ||
        std::system("/usr/bin/python3 -c 'import fusepy' 2>/dev/null") != 0)
        QSKIP("python3-fusepy is not installed (scripts/install-deps.sh --tests installs it)");

    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString underneath = root.filePath(u"server"_s);
    const QString share = root.filePath(u"share"_s);
    QVERIFY(QDir().mkpath(underneath) && QDir().mkpath(share));
    const QByteArray command = python + " '" ZANT_SOURCE_DIR "/tests/support/busy_rename_fs.py' '" +
                               QFile::encodeName(underneath) + "' '" + QFile::encodeName(share) +
                               "' </dev/null >/dev/null 2>&1 &";
    const QByteArray mountPoint = " " + QFile::encodeName(share) + " ";
    const auto enter = [&] {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            std::system(command.constData()) != 0)
            return false;
        // Mounted within 10 s, or the child could not be prepared.
        for (int i = 0; i < 200; ++i) {
            QFile info(u"/proc/self/mountinfo"_s);
            if (info.open(QIODevice::ReadOnly) && info.readAll().contains(mountPoint))
                return true;
            ::usleep(50000);
        }
        return false;
    };
    const test::ChildRun run = test::runInChild(enter, [&]() -> QString {
        QStringList seen;
        for (const char *score : {"15", "16"}) {
            const Expected<QString> written =
                writeResultsFile(share, u"Петров"_s, QString::fromLatin1(score), u"4"_s);
            seen << (written ? QFileInfo(written.value()).fileName() : written.error());
        }
        const auto journal = writeFileWhole(share, u"journal.json"_s, "{1}", kOwnerOnly);
        seen << (journal ? u"written"_s : journal.error());
        seen << QDir(share)
                    .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                    .join(u',');
        ::umount2(QFile::encodeName(share).constData(), MNT_DETACH);
        return seen.join(u'|');
    });
    if (!run.ran && run.output.contains(u"could not be prepared"_s))
        QSKIP("the FUSE folder could not be mounted here (no /dev/fuse, or mounts refused)");
    QVERIFY2(run.ran, qPrintable(run.output));
    const QString name = resultsFileName(u"Петров"_s);
    QCOMPARE(run.output, QStringList({name, name, u"written"_s,
                                      QStringList({u"journal.json"_s, name}).join(u',')})
                             .join(u'|'));
    QCOMPARE(readAll(QDir(underneath).filePath(name)),
             resultsFileContent(u"Петров"_s, u"16"_s, u"4"_s));
}

void TestSaveFile::systemReasonsAreRussian_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a folder the account may not write") << u"read-only"_s << u"нет прав доступа"_s;
    QTest::newRow("a full disk") << u"full"_s << u"на диске нет места"_s;
}

void TestSaveFile::systemReasonsAreRussian()
{
    QFETCH(QString, fault);
    QFETCH(QString, reason);
    if (const QString why = test::cannotRunAsOthers(); !why.isEmpty())
        QSKIP(qPrintable(why));

    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString folder = root.filePath(u"folder"_s);
    QVERIFY(QDir().mkpath(folder));
    const QByteArray encoded = QFile::encodeName(folder);
    const auto enter = [&]() -> bool {
        if (fault == u"read-only"_s)
            return ::chown(encoded.constData(), test::kExamineeUid, test::kExamineeUid) == 0 &&
                   ::chmod(encoded.constData(), 0555) == 0 &&
                   test::becomeAccount(test::kExamineeUid);
        // A tmpfs of one page in a mount namespace of the child's own.
        return ::unshare(CLONE_NEWNS) == 0 &&
               ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
               ::mount("tmpfs", encoded.constData(), "tmpfs", 0, "size=4k") == 0;
    };
    const test::ChildRun run = test::runInChild(enter, [&]() -> QString {
        const auto written =
            writeFileWhole(folder, u"Топ.txt"_s, QByteArray(qsizetype{64} * 1024, 'x'), kOwnerOnly);
        return written ? u"written"_s : written.error();
    });
    QVERIFY2(run.ran, qPrintable(run.output));
    QCOMPARE(run.output, reason);
}

QTEST_GUILESS_MAIN(TestSaveFile)
#include "tst_save_file.moc"
