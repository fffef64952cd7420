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
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QWindow>
#include <csignal>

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
