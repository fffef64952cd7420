// The sitting kept in this process, driven as the windows drive it but with
// no window at all: its replies, its numbers, and the files written from
// them.

#include "base/folder_marker.h"
#include "records/results_file.h"
#include "sitting/in_process_sitting.h"
#include "tests/support/captured_standard_error.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zant;

namespace {

// Time as the test delivers it.
class ManualTime final : public TimeSource
{
public:
    std::chrono::nanoseconds now() const override { return 1000h; }
};

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The press as the question window makes it; the reply must come before the
// call returns.
PressStep pressOk(Sitting &sitting, std::optional<Letter> selected,
                  const std::array<QString, 4> &options)
{
    std::optional<Expected<PressStep>> reply;
    sitting.press({selected, options},
                  [&reply](Expected<PressStep> step) { reply = std::move(step); });
    if (!reply || !*reply)
        qFatal("the press had no reply, or a failure");
    return reply->value();
}

// The letter of the right option of the question shown, looked up in the bank.
Letter rightLetter(const TestBank &bank, const ShownQuestion &shown)
{
    QuestionBank pool;
    bank.fill(pool);
    for (qsizetype p = 0; p < pool.size(); ++p) {
        const BankEntry entry = pool.entryAt(p);
        if (entry.question != shown.question)
            continue;
        for (std::size_t i = 0; i < 4; ++i) {
            if (shown.options[i] == entry.answer)
                return static_cast<Letter>(i);
        }
    }
    qFatal("the question shown is not in the bank");
}

} // namespace

class TestSitting final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void outcomeIsKeptAsNumbers();
    void theClockEndsTheSitting();
    void theJournalNamesTheFileWritten();
    void sharedFoldersAreNeverMade_data();
    void sharedFoldersAreNeverMade();
    void resultKeptInTheStateFolder();
    void aHungFolderDoesNotHoldTheSitting();

private:
    QJsonObject journal(InProcessSitting &sitting);
    void endByTime(InProcessSitting &sitting, const QString &surname);

    std::unique_ptr<QTemporaryDir> m_dir;
    const TestBank m_bank = builtInTestBank();
    ManualTime m_time;
};

void TestSitting::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

QJsonObject TestSitting::journal(InProcessSitting &sitting)
{
    sitting.journal().flush();
    return QJsonDocument::fromJson(readAll(sitting.journal().path())).object();
}

// A one-second test that runs out with nothing answered: grade 2.
void TestSitting::endByTime(InProcessSitting &sitting, const QString &surname)
{
    sitting.useTimeSource(m_time);
    sitting.setQuestionCountText(u"20"_s);
    sitting.setTimeLimitText(u"1"_s);
    sitting.setSurname(surname);
    sitting.begin();
    QVERIFY(pressOk(sitting, std::nullopt, {}).switchClockOn);
    QVERIFY(sitting.startClock());
    sitting.tick();
    QVERIFY(sitting.tick().timeUp);
}

void TestSitting::outcomeIsKeptAsNumbers()
{
    InProcessSitting sitting({m_dir->path(), m_dir->filePath(u"Журнал"_s)},
                             [this] { return &m_bank; }, {});
    sitting.useTimeSource(m_time);
    sitting.setQuestionCountText(u"2"_s);
    sitting.setTimeLimitText(u"60"_s);
    sitting.setSurname(u"Иванов"_s);
    sitting.begin();
    QVERIFY(!sitting.scoreSoFar());

    PressStep step = pressOk(sitting, Letter::C, {});
    QCOMPARE(step.caption, u"Вопрос № 1"_s);
    QVERIFY(step.shown && step.selectOptionA && step.switchClockOn && !step.testEnded);
    QVERIFY(sitting.startClock());
    QVERIFY(!sitting.startClock());
    // The first press scores nothing, whatever was selected.
    QCOMPARE(sitting.scoreSoFar().value_or(-1), 0);

    for (const char16_t *caption : {u"Вопрос № 2", u"Вопрос № 3"}) {
        const ShownQuestion shown = *step.shown;
        step = pressOk(sitting, rightLetter(m_bank, shown), shown.options);
        QCOMPARE(step.caption, QString::fromUtf16(caption));
    }
    // The press that answered the second question ended the test.
    QVERIFY(step.testEnded && !step.shown);
    QVERIFY(!sitting.running());
    QCOMPARE(sitting.scoreSoFar().value_or(-1), 2);

    // Fixed at the end: a count typed afterwards grades nothing again.
    sitting.setQuestionCountText(u"100"_s);
    QCOMPARE(sitting.outcome().score.value_or(-1), 2);
    QCOMPARE(sitting.outcome().grade, 5);
    QVERIFY(pressOk(sitting, Letter::A, {}).testEnded);
    QCOMPARE(sitting.scoreSoFar().value_or(-1), 2);

    // The file takes the surname as it is when it is written.
    sitting.setSurname(u"Петров"_s);
    const Expected<QString> written = sitting.keepResult();
    QVERIFY2(written.hasValue(), qPrintable(written.error()));
    QCOMPARE(written.value(), m_dir->filePath(u"Тест ЗАНТ 2008 Петров.txt"_s));
    QCOMPARE(readAll(written.value()), resultsFileContent(u"Петров"_s, u"2"_s, u"5"_s));
    QCOMPARE(sitting.recordProblem(), QString());

    const QJsonObject record = journal(sitting);
    QCOMPARE(record.value(u"surname"_s).toString(), u"Иванов"_s);
    QCOMPARE(record.value(u"endReason"_s).toString(), u"last-question"_s);
    QCOMPARE(record.value(u"score"_s).toInt(), 2);
    QCOMPARE(record.value(u"grade"_s).toInt(), 5);
}

void TestSitting::theClockEndsTheSitting()
{
    InProcessSitting sitting({m_dir->path(), m_dir->filePath(u"Журнал"_s)},
                             [this] { return &m_bank; }, {});
    sitting.useTimeSource(m_time);
    sitting.setQuestionCountText(u"20"_s);
    sitting.setTimeLimitText(u"2"_s);
    sitting.begin();
    // The limit was read when the test began.
    sitting.setTimeLimitText(u"900"_s);
    QVERIFY(pressOk(sitting, std::nullopt, {}).switchClockOn);
    QVERIFY(sitting.startClock());

    QCOMPARE(sitting.tick().label, u"00:02"_s);
    QCOMPARE(sitting.tick().label, u"00:01"_s);
    const TickOutcome last = sitting.tick();
    QCOMPARE(last.label, u"00:00"_s);
    QVERIFY(last.timeUp);
    QVERIFY(!sitting.running());
    QCOMPARE(sitting.outcome().score.value_or(-1), 0);
    QCOMPARE(sitting.outcome().grade, 2);
    // Over: the end of the program marks nothing interrupted.
    sitting.interrupt();

    const QJsonObject record = journal(sitting);
    QCOMPARE(record.value(u"status"_s).toString(), u"finished"_s);
    QCOMPARE(record.value(u"endReason"_s).toString(), u"time-up"_s);
    QCOMPARE(record.value(u"settings"_s).toObject().value(u"timeLimitSeconds"_s).toInt(), 900);
}

void TestSitting::theJournalNamesTheFileWritten()
{
    // A classmate's folder at the surname's name: the result goes under a
    // name of this account's own, and the journal names that file.
    QVERIFY(QDir(m_dir->path()).mkdir(resultsFileName(u"Сидоров"_s)));
    InProcessSitting sitting({m_dir->path(), m_dir->filePath(u"Журнал"_s)},
                             [this] { return &m_bank; }, {});
    endByTime(sitting, u"Сидоров"_s);

    const Expected<QString> written = sitting.keepResult();
    QVERIFY2(written.hasValue(), qPrintable(written.error()));
    const QString fileName = QFileInfo(written.value()).fileName();
    QVERIFY2(fileName.startsWith(u"Тест ЗАНТ 2008 Сидоров ("_s), qPrintable(fileName));
    const QJsonObject resultsFile = journal(sitting).value(u"resultsFile"_s).toObject();
    QCOMPARE(resultsFile.value(u"name"_s).toString(), fileName);
    QVERIFY(resultsFile.value(u"written"_s).toBool());
}

void TestSitting::sharedFoldersAreNeverMade_data()
{
    QTest::addColumn<bool>("marked");
    QTest::newRow("a share that is not mounted: no marker") << false;
    QTest::newRow("the folder the setup tool made") << true;
}

void TestSitting::sharedFoldersAreNeverMade()
{
    // Under a system-wide installation: the results folder, and its journal
    // folder missing.
    QFETCH(bool, marked);
    const QString results = m_dir->path();
    const QString journalFolder = m_dir->filePath(u"Журнал"_s);
    if (marked) {
        QFile marker(QDir(results).filePath(kFolderMarkerName.toString()));
        QVERIFY(marker.open(QIODevice::WriteOnly));
        QVERIFY(marker.write(folderMarkerContent("made by zant-test-setup\n")) > 0);
    }
    InProcessSitting sitting({results, journalFolder, true}, [this] { return &m_bank; }, {});
    endByTime(sitting, u"Орлов"_s);

    zant::test::CapturedStandardError err;
    const Expected<QString> written = sitting.keepResult();
    const QString said = err.text();
    const QString own = QDir(results).filePath(resultsFileName(u"Орлов"_s));
    if (marked) {
        QVERIFY2(written.hasValue(), qPrintable(written.error()));
        QCOMPARE(written.value(), own);
    } else {
        QVERIFY(!written);
        QVERIFY2(written.error().contains(u".zant-test-folder"_s), qPrintable(written.error()));
        QVERIFY(!QFileInfo::exists(own));
        QVERIFY2(said.contains(written.error()), qPrintable(said));
    }
    // The journal folder is said to be missing, and is not made.
    QVERIFY2(sitting.recordProblem().contains(u"папки «%1» нет"_s.arg(journalFolder)),
             qPrintable(sitting.recordProblem()));
    QVERIFY(!QFileInfo::exists(journalFolder));
}

void TestSitting::resultKeptInTheStateFolder()
{
    const QString state = m_dir->filePath(u"state"_s);
    qputenv("XDG_STATE_HOME", QFile::encodeName(state));
    InProcessSitting sitting({m_dir->filePath(u"нет такой папки"_s), m_dir->filePath(u"Журнал"_s)},
                             [this] { return &m_bank; }, {});
    endByTime(sitting, u"Орлов"_s);
    QVERIFY(!sitting.keepResult());
    const Expected<QString> kept = sitting.keepResultInStateFolder();
    qunsetenv("XDG_STATE_HOME");
    QVERIFY2(kept.hasValue(), qPrintable(kept.error()));
    QCOMPARE(kept.value(), state + u"/zant-test/"_s + resultsFileName(u"Орлов"_s));
    QCOMPARE(readAll(kept.value()), resultsFileContent(u"Орлов"_s, u"0"_s, u"2"_s));
}

// A network folder whose server has stopped answering: a bindfs folder, in
// a mount namespace of this test process, whose daemon is stopped.
void TestSitting::aHungFolderDoesNotHoldTheSitting()
{
    if (::geteuid() != 0)
        QSKIP("a private mount namespace needs root; this run is not root");
    const QString bindfs = QStandardPaths::findExecutable(u"bindfs"_s);
    if (bindfs.isEmpty())
        QSKIP("bindfs is not installed (scripts/install-deps.sh --tests installs it)");
    QVERIFY(::unshare(CLONE_NEWNS) == 0);
    QVERIFY(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0);
    const QString server = m_dir->filePath(u"server"_s);
    const QString share = m_dir->filePath(u"share"_s);
    QVERIFY(QDir().mkpath(server) && QDir().mkpath(share));
    QProcess daemon;
    daemon.setProcessChannelMode(QProcess::ForwardedChannels);
    daemon.start(bindfs, {u"-f"_s, server, share});
    QVERIFY2(daemon.waitForStarted(10000), "bindfs did not start within 10 s");
    const auto mounted = [&share] {
        QFile info(u"/proc/self/mountinfo"_s);
        return info.open(QIODevice::ReadOnly) && info.readAll().contains(QFile::encodeName(share));
    };
    QVERIFY2(QTest::qWaitFor([&] { return mounted(); }, 10000), "bindfs did not mount within 10 s");

    InProcessSitting sitting({share, m_dir->filePath(u"Журнал"_s)}, [this] { return &m_bank; }, {});
    endByTime(sitting, u"Орлов"_s);
    sitting.setWriteWait(std::chrono::milliseconds(300));
    ::kill(static_cast<pid_t>(daemon.processId()), SIGSTOP);
    QElapsedTimer took;
    took.start();
    const Expected<QString> first = sitting.keepResult();
    const Expected<QString> again = sitting.keepResult();
    const qint64 elapsed = took.elapsed();
    ::kill(static_cast<pid_t>(daemon.processId()), SIGCONT);

    // Both calls came back (200 ms, then the 300 ms wait; 5 s for a loaded
    // machine), the second without a write of its own.
    QVERIFY2(elapsed < 5000, qPrintable(u"%1 ms"_s.arg(elapsed)));
    QVERIFY(!first && !again);
    QVERIFY2(first.error().contains(u"папка не отвечает"_s), qPrintable(first.error()));
    QCOMPARE(again.error(), first.error());
    // Once the server answers again, OK writes the file.
    QVERIFY2(QTest::qWaitFor([&] { return sitting.keepResult().hasValue(); }, 10000),
             "sitting.keepResult().hasValue() did not hold within 10000 ms");
    QCOMPARE(readAll(QDir(server).filePath(resultsFileName(u"Орлов"_s))),
             resultsFileContent(u"Орлов"_s, u"0"_s, u"2"_s));
    ::umount2(QFile::encodeName(share).constData(), MNT_DETACH);
    QVERIFY2(daemon.waitForFinished(10000), "bindfs did not end within 10 s of the unmount");
}

QTEST_GUILESS_MAIN(TestSitting)
#include "tst_sitting.moc"
