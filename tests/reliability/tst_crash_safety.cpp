// A writer killed with SIGKILL at random moments, hundreds of times: the
// file it replaces must afterwards be missing (only before its first write),
// or exactly one of the two contents it alternates, never anything else.

#include "admin/app_identity.h"
#include "admin/installation.h"
#include "admin/password_change.h"
#include "admin/password_record.h"
#include "records/collector/results_collector.h"
#include "records/results_file.h"
#include "tests/support/test_seed.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <array>
#include <csignal>
#include <functional>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

using namespace zant;

namespace {

// Writer number `writer` writes content 0 or 1 into its own folder.
using Write = std::function<void(int writer, int content)>;

struct Tally
{
    int kills = 0;
    int absent = 0;
    std::array<int, 2> seen{};
    // Kills after which the file differed from what the one before found:
    // the writer had finished at least one write in between.
    int changes = 0;
    QStringList leftovers;
    // Leftovers that hold exactly one of the two contents.
    int completeLeftovers = 0;
    QString fault;
};

QByteArray readAll(const QString &path, bool *exists)
{
    QFile file(path);
    *exists = file.open(QIODevice::ReadOnly);
    return *exists ? file.readAll() : QByteArray();
}

// How long `writers` children started at once take to finish one write each,
// under the same load as the kill rounds that follow.
std::chrono::microseconds timeOneWrite(int writers, const Write &write)
{
    QElapsedTimer since;
    since.start();
    std::vector<pid_t> children;
    for (int w = 0; w < writers; ++w) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            write(w, 0);
            ::_exit(0);
        }
        if (pid > 0)
            children.push_back(pid);
    }
    // A write that never ends is a fault of its own: after 30 s the child is
    // killed, and the time says so.
    for (const pid_t pid : children) {
        while (::waitpid(pid, nullptr, WNOHANG) == 0) {
            if (since.hasExpired(30000)) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
                qWarning("a writer had not finished its one write after 30 s");
                return std::chrono::microseconds::max();
            }
            ::usleep(1000);
        }
    }
    return std::chrono::microseconds(since.nsecsElapsed() / 1000);
}

// Starts `writers` children at once, each writing its own file in a loop,
// and kills each at a random moment within maxDelay; repeats until `kills`
// children have been killed, or 15 s have passed on a slow machine. The delays are the point of the
// test: they put the kill anywhere in a write, from the first open to the rename.
Tally killWhileWriting(const QStringList &folders, const QString &fileName,
                       const std::array<QByteArray, 2> &contents, const Write &write, int kills,
                       std::chrono::microseconds maxDelay)
{
    Tally tally;
    const auto writers = static_cast<int>(folders.size());
    std::vector<QByteArray> last(static_cast<std::size_t>(writers));
    std::vector<bool> everWritten(static_cast<std::size_t>(writers), false);

    std::mt19937 random(test::testSeed("kill moments"));
    std::uniform_int_distribution<long> delay(0, static_cast<long>(maxDelay.count()));

    QElapsedTimer budget;
    budget.start();
    while (tally.kills < kills && tally.fault.isEmpty() && !budget.hasExpired(15000)) {
        std::vector<pid_t> children;
        for (int w = 0; w < writers; ++w) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                // The child only writes, alternating, until it is killed.
                for (unsigned n = 0;; ++n)
                    write(w, static_cast<int>(n % 2));
            }
            if (pid < 0) {
                tally.fault = u"fork failed"_s;
                break;
            }
            children.push_back(pid);
        }
        std::vector<std::pair<long, std::size_t>> moments;
        moments.reserve(children.size());
        for (std::size_t c = 0; c < children.size(); ++c)
            moments.emplace_back(delay(random), c);
        std::sort(moments.begin(), moments.end());
        QElapsedTimer since;
        since.start();
        for (const auto &[at, child] : moments) {
            const long waited = static_cast<long>(since.nsecsElapsed() / 1000);
            if (at > waited)
                ::usleep(static_cast<useconds_t>(at - waited));
            ::kill(children[child], SIGKILL);
        }
        for (std::size_t c = 0; c < children.size(); ++c) {
            int status = 0;
            ::waitpid(children[c], &status, 0);
            if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL)
                tally.fault = u"a writer ended by itself (status %1)"_s.arg(status);
            ++tally.kills;

            const QString &folder = folders[static_cast<qsizetype>(c)];
            bool exists = false;
            const QByteArray now = readAll(QDir(folder).filePath(fileName), &exists);
            if (!exists) {
                if (everWritten[c])
                    tally.fault = u"the file vanished after kill %1"_s.arg(tally.kills);
                ++tally.absent;
            } else if (now == contents[0] || now == contents[1]) {
                ++tally.seen[now == contents[0] ? 0 : 1];
                if (everWritten[c] && now != last[c])
                    ++tally.changes;
                everWritten[c] = true;
                last[c] = now;
            } else {
                tally.fault = u"after kill %1 the file holds %2 bytes of neither content: %3"_s.arg(
                    QString::number(tally.kills), QString::number(now.size()),
                    QString::fromLatin1(now.toHex()));
            }
        }
    }
    for (const QString &folder : folders) {
        const QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot |
                                                         QDir::Hidden | QDir::System);
        for (const QString &name : names) {
            if (name == fileName)
                continue;
            tally.leftovers << name;
            bool exists = false;
            const QByteArray bytes = readAll(QDir(folder).filePath(name), &exists);
            if (bytes == contents[0] || bytes == contents[1])
                ++tally.completeLeftovers;
        }
    }
    return tally;
}

void report(const char *what, std::chrono::microseconds oneWrite, const Tally &tally)
{
    qInfo("%s: one write took %lld us; %d kills; afterwards the file was missing %d times, "
          "content A %d times, content B %d times; %d kills found it changed since the one "
          "before; %lld leftovers (%d of them complete): %s",
          what, static_cast<long long>(oneWrite.count()), tally.kills, tally.absent, tally.seen[0],
          tally.seen[1], tally.changes, static_cast<long long>(tally.leftovers.size()),
          tally.completeLeftovers,
          tally.leftovers.isEmpty() ? "none" : qPrintable(tally.leftovers.join(u", ")));
}

} // namespace

class TestCrashSafety final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void resultsFileIsOldOrNew();
    void passwordFileIsOldOrNew();

private:
    QTemporaryDir m_root;
};

void TestCrashSafety::initTestCase()
{
    QVERIFY(m_root.isValid());
    qputenv("HOME", QFile::encodeName(m_root.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_root.filePath(u"config"_s)));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_root.filePath(u"data"_s)));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(m_root.filePath(u"etc-xdg"_s)));
    setApplicationIdentity();
}

void TestCrashSafety::resultsFileIsOldOrNew()
{
    const QString folder = m_root.filePath(u"results"_s);
    QVERIFY(QDir().mkpath(folder));
    const QString surname = u"Иванов"_s;
    const std::array<QString, 2> scores{u"17"_s, u"3"_s};
    const std::array<QString, 2> grades{u"4"_s, u"2"_s};
    const std::array<QByteArray, 2> contents{resultsFileContent(surname, scores[0], grades[0]),
                                             resultsFileContent(surname, scores[1], grades[1])};
    const Write write = [&](int, int c) {
        const auto i = static_cast<std::size_t>(c);
        if (!writeResultsFile(folder, surname, scores[i], grades[i]))
            ::_exit(3);
    };

    const QString fileName = resultsFileName(surname);
    // Kill moments spread over three writes' time: before the first write,
    // during it and the ones after.
    const auto oneWrite = timeOneWrite(1, write);
    QVERIFY2(oneWrite != std::chrono::microseconds::max(), "the one timed write never ended");
    QVERIFY(QFile::remove(QDir(folder).filePath(fileName)));
    const Tally tally = killWhileWriting({folder}, fileName, contents, write, 300, oneWrite * 3);
    report("results file", oneWrite, tally);
    QVERIFY2(tally.fault.isEmpty(), qPrintable(tally.fault));
    for (const QString &name : std::as_const(tally.leftovers))
        QVERIFY2(name.startsWith(fileName + u'.'), qPrintable(name));
    // Both contents turned up, so the kills really came between and during
    // writes, not all before the first one.
    QVERIFY(tally.seen[0] > 0 && tally.seen[1] > 0);
    QVERIFY(tally.changes > 0);

    // Whatever QSaveFile may have left beside the file, the collector (the
    // only reader of a results folder) finds exactly the one complete file.
    const auto collected = collectResults(folder);
    QVERIFY2(collected.hasValue(), qPrintable(collected.error()));
    const Collection &collection = collected.value();
    QCOMPARE(collection.results.size(), 1);
    QCOMPARE(collection.leftOut.size(), 0);
    QCOMPARE(collection.results.first().record.surname, surname);
}

void TestCrashSafety::passwordFileIsOldOrNew()
{
    // Two installations whose fallback records differ; a wrong code makes
    // each change write its fallback, so the file alternates between them.
    std::array<Installation, 2> installations;
    std::array<QByteArray, 2> contents;
    for (std::size_t i = 0; i < 2; ++i) {
        installations[i].fallbackRecord =
            makePasswordRecord(QByteArray::number(86420 + static_cast<int>(i)), kMinimumCost)
                .value_or(QByteArray());
        installations[i].confirmationRecord =
            makePasswordRecord("97531", kMinimumCost).value_or(QByteArray());
        QVERIFY(isPasswordRecord(installations[i].fallbackRecord));
        contents[i] = installations[i].fallbackRecord + "\r\n";
    }

    // Each change hashes the new password at the program's own cost first,
    // so a write takes that long; six writers at once keep the run short.
    // Kill moments spread over three changes' time, measured under the same
    // load: before the first write, during it and the ones after.
    QStringList folders;
    for (int w = 0; w < 6; ++w) {
        folders << m_root.filePath(u"password-%1"_s.arg(w));
        QVERIFY(QDir().mkpath(folders.last()));
    }
    const QString fileName = u"Топ.txt"_s;
    const Write write = [&](int w, int c) {
        Installation installation = installations[static_cast<std::size_t>(c)];
        installation.passwordFilePath = QDir(folders[w]).filePath(fileName);
        if (!passwordChange(u"новый"_s, u"1"_s, installation))
            ::_exit(3);
    };
    const auto oneChange = timeOneWrite(static_cast<int>(folders.size()), write);
    QVERIFY2(oneChange != std::chrono::microseconds::max(), "a timed change never ended");
    for (const QString &folder : std::as_const(folders))
        QVERIFY(QFile::remove(QDir(folder).filePath(fileName)));
    const Tally tally = killWhileWriting(folders, fileName, contents, write, 200, oneChange * 3);
    report("password file", oneChange, tally);
    QVERIFY2(tally.fault.isEmpty(), qPrintable(tally.fault));
    QVERIFY(tally.seen[0] > 0 && tally.seen[1] > 0);
    QVERIFY(tally.changes > 0);
    // The program reads no file beside the password file; where QSaveFile
    // had to fall back from O_TMPFILE, its named temporary files may stay.
    for (const QString &name : std::as_const(tally.leftovers))
        QVERIFY2(name.startsWith(fileName + u'.'), qPrintable(name));
}

QTEST_GUILESS_MAIN(TestCrashSafety)
#include "tst_crash_safety.moc"
