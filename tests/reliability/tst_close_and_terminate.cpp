// Leaving the program: inside a running event loop no close request, quit
// or close-all ends the test; only the exit prompt's Yes does. SIGTERM (a
// logout), SIGHUP and SIGINT end it at once with status 0, in this process
// and in a real zant-test, and leave no file that is not complete.

#include "admin/app_identity.h"
#include "admin/installation.h"
#include "admin/password_record.h"
#include "records/results_file.h"
#include "sitting/journal_keeper.h"
#include "tests/support/captured_standard_error.h"
#include "tests/support/child_process.h"
#include "tests/support/journal_check.h"
#include "tests/ui/window_fixture.h"
#include "ui/identification_window.h"
#include "ui/look.h"
#include "ui/off_thread.h"
#include "ui/password_window.h"
#include "ui/question_window.h"
#include "ui/results_window.h"
#include "ui/termination.h"
#include "ui/window_set.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QStandardPaths>
#include <QWindow>
#include <csignal>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

using namespace zant;
using namespace zant::ui;
using namespace zant::test;

namespace {

// The examinee's way to the first question.
QuestionWindow &firstQuestion(WindowSet &windows, const QString &surname)
{
    windows.start();
    QuestionWindow &question = startTest(windows, surname);
    find<QPushButton>(&question, control::kQuestionOk)->click();
    return question;
}

// Every file below the folder with its bytes.
QMap<QString, QByteArray> filesBelow(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        files.insert(path, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("?"));
    }
    return files;
}

// A guard, not a wait: ends a loop that nothing else ended, with a status
// of its own. It goes with the scope, so it never reaches a later loop.
constexpr int kStuck = 99;

class LoopGuard
{
public:
    LoopGuard()
    {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer,
                         [] { QCoreApplication::exit(kStuck); });
        m_timer.start(10000);
    }

private:
    QTimer m_timer;
};

// A network share as FUSE gives one: a bindfs folder over `share`, served
// from `server` by a daemon of the test's own (so that it can be stopped, as
// a server that stops answering), in a mount namespace of this process.
class FuseShare
{
public:
    FuseShare() = default;
    FuseShare(const FuseShare &) = delete;
    FuseShare &operator=(const FuseShare &) = delete;
    ~FuseShare()
    {
        if (!m_mounted)
            return;
        resume();
        ::umount2(QFile::encodeName(m_share).constData(), MNT_DETACH);
        if (!m_daemon.waitForFinished(10000))
            qWarning("bindfs did not end within 10 s of the unmount");
    }

    // Empty once mounted; otherwise why not, for QSKIP.
    QString mount(const QString &server, const QString &share, const QStringList &options = {})
    {
        if (QString why = cannotRunAsOthers(); !why.isEmpty())
            return why;
        const QString bindfs = QStandardPaths::findExecutable(u"bindfs"_s);
        if (bindfs.isEmpty())
            return u"bindfs is not installed (scripts/install-deps.sh --tests installs it)"_s;
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return u"a private mount namespace was refused"_s;
        m_share = share;
        m_daemon.setProcessChannelMode(QProcess::ForwardedChannels);
        m_daemon.start(bindfs, options + QStringList{u"-f"_s, server, share});
        if (!m_daemon.waitForStarted(10000))
            return u"bindfs did not start within 10 s"_s;
        const QByteArray point = " " + QFile::encodeName(share) + " ";
        m_mounted = QTest::qWaitFor(
            [&point] {
                QFile info(u"/proc/self/mountinfo"_s);
                return info.open(QIODevice::ReadOnly) && info.readAll().contains(point);
            },
            10000);
        if (!m_mounted) {
            m_daemon.kill();
            m_daemon.waitForFinished(10000);
            return u"bindfs could not mount here within 10 s (no /dev/fuse?)"_s;
        }
        return {};
    }

    // The server stops answering, and answers again.
    void stop() { ::kill(static_cast<pid_t>(m_daemon.processId()), SIGSTOP); }
    void resume() { ::kill(static_cast<pid_t>(m_daemon.processId()), SIGCONT); }

private:
    QProcess m_daemon;
    QString m_share;
    bool m_mounted = false;
};

QJsonObject readJournal(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object()
                                          : QJsonObject();
}

} // namespace

class TestCloseAndTerminate final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void onlyTheExitPromptEndsTheTest();
    void terminationEndsTheTestFromTheEventLoop_data();
    void terminationEndsTheTestFromTheEventLoop();
    void terminationIsServedDuringACostlyCheck();
    void terminationWithTheResultsFolderGoneKeepsTheResult();
    void aHungJournalFolderHoldsNeitherTheWindowNorTheEnd();
    void terminationAtTheExitPromptOnAShareWritesOnce();
    void terminationEndsARealProgram_data();
    void terminationEndsARealProgram();

private:
    std::unique_ptr<PrivateHome> m_home;
};

void TestCloseAndTerminate::init()
{
    m_home = std::make_unique<PrivateHome>();
    m_home->writeInstallation(u"4321"_s, u"12345"_s, u"7777"_s);
}

void TestCloseAndTerminate::cleanup()
{
    m_home.reset();
}

void TestCloseAndTerminate::onlyTheExitPromptEndsTheTest()
{
    WindowSet windows;
    QuestionWindow &question = firstQuestion(windows, u"Орлов"_s);
    QVERIFY(question.timer().isActive());
    const QString caption = question.windowTitle();

    // Everything that asks a program to close, from inside the running loop:
    // the window manager's close on each window, quit, close-all. Then one
    // more turn of the loop, and a way out of our own.
    QTimer::singleShot(0, [&] {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (window->windowHandle())
                window->windowHandle()->close();
            window->close();
        }
        QCoreApplication::quit();
        QApplication::closeAllWindows();
        QTimer::singleShot(0, [] { QCoreApplication::exit(7); });
    });
    QCOMPARE(QApplication::exec(), 7);
    QVERIFY(!windows.hasEnded());
    QVERIFY(question.isVisible());
    QVERIFY(question.timer().isActive());
    QCOMPARE(question.windowTitle(), caption);

    // To the results; No at the prompt keeps the program, then Yes ends the
    // loop with status 0.
    auto *ok = find<QPushButton>(&question, control::kQuestionOk);
    for (int n = 1; n <= 20; ++n)
        ok->click();
    ResultsWindow &results = windows.results();
    SeenBox no;
    SeenBox yes;
    QTimer::singleShot(0, [&] {
        answerNextBox(no, QMessageBox::No);
        find<QPushButton>(&results, control::kResultsOk)->click();
        QTimer::singleShot(0, [&] {
            answerNextBox(yes, QMessageBox::Yes);
            find<QPushButton>(&results, control::kResultsOk)->click();
        });
    });
    const LoopGuard guard;
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(no.seen && yes.seen);
    QVERIFY(windows.hasEnded());
    QVERIFY(!results.isVisible());
}

void TestCloseAndTerminate::terminationEndsTheTestFromTheEventLoop_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<bool>("atResults");
    for (const auto &[number, name] : {std::pair{SIGTERM, "SIGTERM"}, std::pair{SIGHUP, "SIGHUP"},
                                       std::pair{SIGINT, "SIGINT"}}) {
        QTest::addRow("%s, question window, clock running", name) << number << false;
        QTest::addRow("%s, results window, OK not yet pressed", name) << number << true;
    }
}

void TestCloseAndTerminate::terminationEndsTheTestFromTheEventLoop()
{
    QFETCH(int, signalNumber);
    QFETCH(bool, atResults);

    WindowSet windows;
    TerminationSignals termination;
    QVERIFY(termination.isWatching());
    QList<int> seen;
    connect(&termination, &TerminationSignals::terminationRequested, &termination, [&](int number) {
        seen << number;
        windows.endFromOutside();
    });
    QuestionWindow &question = firstQuestion(windows, u"Орлова"_s);
    if (atResults) {
        for (int n = 1; n <= 20; ++n)
            find<QPushButton>(&question, control::kQuestionOk)->click();
        QVERIFY(windows.results().isVisible());
    }

    QTimer::singleShot(0, [signalNumber] { std::raise(signalNumber); });
    const LoopGuard guard;
    QCOMPARE(QApplication::exec(), 0);
    QCOMPARE(seen, QList<int>{signalNumber});
    QVERIFY(windows.hasEnded());
    QVERIFY(!question.isVisible());
    QVERIFY(!question.timer().isActive());
    QVERIFY(!windows.resultsExists() || !windows.results().isVisible());
    // A test that had ended keeps its result, written whole; one that was
    // still running leaves no results file, and its journal says it was
    // interrupted, with the question on screen unconfirmed.
    QMap<QString, QByteArray> files = filesBelow(m_home->resultsDirectory());
    const QString journalPath = windows.journal().path();
    QVERIFY(files.contains(journalPath));
    const QJsonObject journal = QJsonDocument::fromJson(files.take(journalPath)).object();
    QCOMPARE(journalFaults({journalPath}), QString());
    const QJsonArray answers = journal.value(u"answers"_s).toArray();
    if (atResults) {
        QCOMPARE(files.size(), 1);
        const auto *score = find<QLineEdit>(&windows.results(), control::kScoreBox);
        const auto *grade = find<QLineEdit>(&windows.results(), control::kGradeBox);
        QCOMPARE(files.first(), resultsFileContent(u"Орлова"_s, score->text(), grade->text()));
        QCOMPARE(journal.value(u"status"_s).toString(), u"finished"_s);
        QCOMPARE(journal.value(u"score"_s).toInt(), score->text().toInt());
        QCOMPARE(journal.value(u"resultsFile"_s).toObject().value(u"written"_s).toBool(), true);
        QCOMPARE(answers.size(), 20);
    } else {
        QCOMPARE(files.size(), 0);
        QCOMPARE(journal.value(u"status"_s).toString(), u"interrupted"_s);
        QVERIFY(journal.value(u"endReason"_s).isNull());
        QVERIFY(journal.value(u"score"_s).isNull());
        QCOMPARE(answers.size(), 1);
        QVERIFY(answers[0].toObject().value(u"chosen"_s).isNull());
    }
}

void TestCloseAndTerminate::terminationIsServedDuringACostlyCheck()
{
    // The administrator's record with a dear cost the limits allow (t=10,
    // 256 MiB: more than a second here). Only its cost is changed, so the
    // check runs it in full and then refuses; the outcome never comes.
    QByteArray record = makePasswordRecord("4321", kMinimumCost).value_or(QByteArray());
    QVERIFY(record.contains("m=8,t=1,p=1"));
    record.replace("m=8,t=1,p=1", "m=262144,t=10,p=1");
    QVERIFY(isPasswordRecord(record));
    Installation values;
    values.adminRecord = record;
    values.resultsDirectory = m_home->resultsDirectory();
    const Expected<> saved =
        saveInstallation(values, m_home->path() + u"/config/zant-test/installation.ini"_s,
                         QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QVERIFY2(saved.hasValue(), qPrintable(saved.error()));

    WindowSet windows;
    TerminationSignals termination;
    connect(&termination, &TerminationSignals::terminationRequested, &termination,
            [&] { windows.endFromOutside(); });
    windows.start();
    auto *entry = find<QLineEdit>(&windows.password(), u"Text1"_s);
    type(entry, u"4321"_s);

    // While the entry is checked: the window thread runs its timers, a
    // second press (on the now empty box, which would be the examinee's
    // way) is not taken, and SIGTERM ends the program.
    int served = 0;
    QTimer beat;
    connect(&beat, &QTimer::timeout, &beat, [&] { ++served; });
    beat.start(10);
    QTimer::singleShot(kQuietWait + 50ms, entry,
                       [entry] { QTest::keyClick(entry, Qt::Key_Return); });
    QTimer::singleShot(kQuietWait + 100ms, [] { std::raise(SIGTERM); });
    QTest::keyClick(entry, Qt::Key_Return);
    beat.stop();

    QVERIFY(served > 0);
    QVERIFY(windows.hasEnded());
    QVERIFY(!windows.settingsExists());
    QVERIFY(!windows.identification().isVisible());
    QVERIFY(!windows.password().isVisible());
    QCOMPARE(filesBelow(m_home->resultsDirectory()).size(), 0);
}

// SIGTERM at the results window after the results folder went away (a
// share unmounted): nobody sees a window any more, so standard error says
// why, and the result is kept in the account's own state folder.
void TestCloseAndTerminate::terminationWithTheResultsFolderGoneKeepsTheResult()
{
    const QString state = m_home->path() + u"/state"_s;
    qputenv("XDG_STATE_HOME", QFile::encodeName(state));
    WindowSet windows;
    QuestionWindow &question = firstQuestion(windows, u"Орлова"_s);
    for (int n = 1; n <= 20; ++n)
        find<QPushButton>(&question, control::kQuestionOk)->click();
    QVERIFY(windows.results().isVisible());
    // The journal is written on a thread of its own: once it has caught up,
    // nothing is being made in the folder while it goes.
    QVERIFY(windows.journal().flush());
    QVERIFY(QDir(m_home->resultsDirectory()).removeRecursively());

    CapturedStandardError err;
    windows.endFromOutside();
    const QString said = err.text();
    qunsetenv("XDG_STATE_HOME");
    QVERIFY(windows.hasEnded());
    const QString kept = state + u"/zant-test/Тест ЗАНТ 2008 Орлова.txt"_s;
    QVERIFY2(said.contains(u"Не удалось записать файл результатов"_s), qPrintable(said));
    QVERIFY2(said.contains(u"Результат сохранён в файле «%1»"_s.arg(kept)), qPrintable(said));
    const auto *score = find<QLineEdit>(&windows.results(), control::kScoreBox);
    const auto *grade = find<QLineEdit>(&windows.results(), control::kGradeBox);
    QCOMPARE(filesBelow(state).value(kept),
             resultsFileContent(u"Орлова"_s, score->text(), grade->text()));
}

// The journal folder on a share whose server stops answering (bindfs with
// its daemon stopped) while the examinee goes on: every press comes back at
// once, SIGTERM at the results window is served, the program's end waits
// for the journal only its write wait, and once the server answers again
// the journal on it is whole, with nothing beside it.
void TestCloseAndTerminate::aHungJournalFolderHoldsNeitherTheWindowNorTheEnd()
{
    const QString server = m_home->path() + u"/server"_s;
    const QString journalFolder = m_home->resultsDirectory() + u"/Журнал"_s;
    QVERIFY(QDir().mkpath(server) && QDir().mkpath(journalFolder));
    FuseShare share;
    if (const QString why = share.mount(server, journalFolder); !why.isEmpty())
        QSKIP(qPrintable(why));

    auto windows = std::make_unique<WindowSet>();
    TerminationSignals termination;
    connect(&termination, &TerminationSignals::terminationRequested, &termination,
            [&] { windows->endFromOutside(); });
    windows->journal().setWriteWait(300ms);
    QuestionWindow &question = firstQuestion(*windows, u"Орлова"_s);
    QVERIFY(windows->journal().flush());
    const QString journalName = QFileInfo(windows->journal().path()).fileName();
    QVERIFY(QFileInfo::exists(QDir(server).filePath(journalName)));

    CapturedStandardError err;
    share.stop();
    // The first press after the stop hands its write over; the next waits
    // a moment (200 ms) for it, then none waits. 2 s for a loaded machine.
    qint64 longest = 0;
    QElapsedTimer took;
    for (int n = 1; n <= 20; ++n) {
        took.start();
        find<QPushButton>(&question, control::kQuestionOk)->click();
        longest = std::max(longest, took.elapsed());
    }
    QVERIFY2(longest < 2000, qPrintable(u"a press took %1 ms"_s.arg(longest)));
    QVERIFY(windows->results().isVisible());
    QVERIFY2(windows->journal().problem().contains(u"не записан: папка не отвечает"_s),
             qPrintable(windows->journal().problem()));

    took.start();
    QTimer::singleShot(0, [] { std::raise(SIGTERM); });
    const LoopGuard guard;
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(windows->hasEnded());
    const QString results = m_home->resultsDirectory() + u"/Тест ЗАНТ 2008 Орлова.txt"_s;
    const QByteArray resultsContent = resultsFileContent(
        u"Орлова"_s, windows->results().scoreText(), windows->results().gradeText());
    // Read by its own name: a look into the journal folder would hang.
    QFile resultsFile(results);
    QVERIFY(resultsFile.open(QIODevice::ReadOnly));
    QCOMPARE(resultsFile.readAll(), resultsContent);
    const QString score = windows->results().scoreText();
    // The program's end: the journal's write wait, and a word on it.
    windows.reset();
    QVERIFY2(took.elapsed() < 5000, qPrintable(u"the end took %1 ms"_s.arg(took.elapsed())));
    const QString said = err.text();
    QVERIFY2(said.contains(u"Журнал попытки «%1» не записан: папка не отвечает"_s.arg(
                 QDir(journalFolder).filePath(journalName))),
             qPrintable(said));
    QVERIFY2(said.contains(u"не записан до выхода из программы: папка не отвечает"_s),
             qPrintable(said));

    // The server answers again: the write under way ends, the newest copy
    // left behind follows it.
    share.resume();
    const QString written = QDir(server).filePath(journalName);
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     return readJournal(written)
                         .value(u"resultsFile"_s)
                         .toObject()
                         .value(u"written"_s)
                         .toBool();
                 },
                 10000),
             "the journal on the share did not record the results file within 10 s");
    const QJsonObject journal = readJournal(written);
    QCOMPARE(journalFaults({written}), QString());
    QCOMPARE(journal.value(u"status"_s).toString(), u"finished"_s);
    // Every answer once, in the order given, and the score they make.
    const QJsonArray answers = journal.value(u"answers"_s).toArray();
    QCOMPARE(answers.size(), 20);
    QSet<int> entries;
    int right = 0;
    for (const auto &given : answers) {
        entries.insert(given.toObject().value(u"entry"_s).toInt());
        right += given.toObject().value(u"right"_s).toBool() ? 1 : 0;
    }
    QCOMPARE(entries.size(), 20);
    QCOMPARE(journal.value(u"score"_s).toInt(), right);
    QCOMPARE(QString::number(right), score);
    QCOMPARE(QDir(server).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{journalName});
}

// SIGTERM (a logout) while the exit prompt is open, after OK wrote the
// result into a share on which every file shows one owner, another account
// (bindfs --force-user), the examinee an ordinary account: the result is
// kept again under its own name, not beside it, and the journal names it.
void TestCloseAndTerminate::terminationAtTheExitPromptOnAShareWritesOnce()
{
    if (const QString why = test::cannotRunAsOthers(); !why.isEmpty())
        QSKIP(qPrintable(why));
    const QString server = m_home->path() + u"/server"_s;
    QVERIFY(QDir().mkpath(server));
    // The examinee's own home, before the share covers its results folder.
    const QString examinee = QString::number(kExamineeUid);
    QCOMPARE(QProcess::execute(u"chown"_s, {u"-R"_s, examinee + u':' + examinee, m_home->path()}),
             0);
    FuseShare share;
    const QString owner = QString::number(kAttackerUid);
    if (const QString why = share.mount(server, m_home->resultsDirectory(),
                                        {u"--force-user="_s + owner, u"--force-group="_s + owner,
                                         u"--perms=a+rwX"_s, u"-o"_s, u"allow_other"_s});
        !why.isEmpty())
        QSKIP(qPrintable(why));

    // This process as the examinee, an ordinary account, until the end of
    // the test (the saved uid brings root back).
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(0, ::getgroups(0, nullptr))));
    QVERIFY(::getgroups(static_cast<int>(groups.size()), groups.data()) >= 0);
    QVERIFY(::setgroups(0, nullptr) == 0 && ::setresgid(kExamineeUid, kExamineeUid, 0) == 0 &&
            ::setresuid(kExamineeUid, kExamineeUid, 0) == 0);
    auto root = qScopeGuard([&groups] {
        if (::setresuid(0, 0, 0) != 0 || ::setresgid(0, 0, 0) != 0 ||
            ::setgroups(groups.size(), groups.data()) != 0)
            qFatal("root could not be taken back");
    });

    WindowSet windows;
    TerminationSignals termination;
    connect(&termination, &TerminationSignals::terminationRequested, &termination,
            [&] { windows.endFromOutside(); });
    QuestionWindow &question = firstQuestion(windows, u"Петров"_s);
    for (int n = 1; n <= 20; ++n)
        find<QPushButton>(&question, control::kQuestionOk)->click();
    ResultsWindow &results = windows.results();

    // Every box but the exit prompt is noted and answered; at the prompt,
    // SIGTERM.
    QStringList boxes;
    QTimer watch;
    connect(&watch, &QTimer::timeout, &watch, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        boxes << box->text();
        if (box->text() == u"Выйти из программы?"_s) {
            watch.stop();
            std::raise(SIGTERM);
        } else {
            QTest::keyClick(box, Qt::Key_Return);
        }
    });
    watch.start(5);
    QTimer::singleShot(0, &results,
                       [&results] { find<QPushButton>(&results, control::kResultsOk)->click(); });
    const LoopGuard guard;
    QCOMPARE(QApplication::exec(), 0);
    watch.stop();
    QVERIFY(windows.hasEnded());
    QCOMPARE(boxes, QStringList{u"Выйти из программы?"_s});

    const QString name = resultsFileName(u"Петров"_s);
    root.dismiss();
    QVERIFY(::setresuid(0, 0, 0) == 0 && ::setresgid(0, 0, 0) == 0 &&
            ::setgroups(groups.size(), groups.data()) == 0);
    QCOMPARE(QDir(server).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList({u"Журнал"_s, name}));
    QCOMPARE(filesBelow(server).value(QDir(server).filePath(name)),
             resultsFileContent(u"Петров"_s, results.scoreText(), results.gradeText()));
    const QStringList journals = QDir(server + u"/Журнал"_s).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(journals.size(), 1);
    const QJsonObject file =
        readJournal(server + u"/Журнал/"_s + journals.first()).value(u"resultsFile"_s).toObject();
    QCOMPARE(file.value(u"name"_s).toString(), name);
    QVERIFY(file.value(u"written"_s).toBool());
}

void TestCloseAndTerminate::terminationEndsARealProgram_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int{SIGTERM};
    QTest::newRow("SIGHUP") << int{SIGHUP};
    QTest::newRow("SIGINT") << int{SIGINT};
}

void TestCloseAndTerminate::terminationEndsARealProgram()
{
    QFETCH(int, signalNumber);

    // Complete files from before; no installation, so the program says on
    // standard error that the administrator's way is closed: it says so
    // after its SIGTERM handler is in place.
    m_home->removeInstallation();
    const QString earlier = m_home->resultsDirectory() + u"/Тест ЗАНТ 2008 Орлов.txt"_s;
    {
        QFile file(earlier);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(resultsFileContent(u"Орлов"_s, u"3"_s, u"2"_s));
    }
    const QMap<QString, QByteArray> before = filesBelow(m_home->path());

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    environment.insert(u"XDG_CACHE_HOME"_s, m_home->path() + u"/cache"_s);
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::SeparateChannels);
    program.start(QStringLiteral(ZANT_TEST_PROGRAM), {});
    QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));

    QByteArray err;
    program.setReadChannel(QProcess::StandardError);
    // The program writes each line whole, but a pipe may hand it over in
    // pieces: read until the line that names the program has ended.
    const auto lineEnded = [&err] {
        const qsizetype start = err.indexOf("zant-test: ");
        return start >= 0 && err.indexOf('\n', start) >= 0;
    };
    while (!lineEnded() && program.waitForReadyRead(10000))
        err += program.readAllStandardError();
    QVERIFY2(err.contains("вход администратора закрыт"), err.constData());
    QCOMPARE(program.state(), QProcess::Running);

    ::kill(static_cast<pid_t>(program.processId()), signalNumber);
    QVERIFY2(program.waitForFinished(10000), "zant-test did not end on the signal within 10 s");
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);

    // Nothing new and nothing changed in the program's places.
    QMap<QString, QByteArray> after = filesBelow(m_home->path());
    const QString cache = m_home->path() + u"/cache/"_s;
    for (auto it = after.begin(); it != after.end();) {
        // Font caches are the toolkit's, written whole by fontconfig.
        it = it.key().startsWith(cache) ? after.erase(it) : std::next(it);
    }
    QCOMPARE(after, before);
}

ZANT_WINDOW_TEST_MAIN(TestCloseAndTerminate)

#include "tst_close_and_terminate.moc"
