// Leaving the program: inside a running event loop no close request, quit
// or close-all ends the test; only the exit prompt's Yes does. SIGTERM (a
// logout) ends it at once with status 0, in this process and in a real
// zant-test, and leaves no file that is not complete.

#include "app_identity.h"
#include "identification_window.h"
#include "look.h"
#include "password_window.h"
#include "question_window.h"
#include "results_file.h"
#include "results_window.h"
#include "window_fixture.h"
#include "window_set.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QWindow>
#include <csignal>

using namespace Qt::StringLiterals;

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
    QTest::addColumn<bool>("atResults");
    QTest::newRow("question window, clock running") << false;
    QTest::newRow("results window, OK not yet pressed") << true;
}

void TestCloseAndTerminate::terminationEndsTheTestFromTheEventLoop()
{
    QFETCH(bool, atResults);

    WindowSet windows;
    windows.endOnTerminationSignal();
    QuestionWindow &question = firstQuestion(windows, u"Орлова"_s);
    if (atResults) {
        for (int n = 1; n <= 20; ++n)
            find<QPushButton>(&question, control::kQuestionOk)->click();
        QVERIFY(windows.results().isVisible());
    }

    QTimer::singleShot(0, [] { std::raise(SIGTERM); });
    const LoopGuard guard;
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(windows.hasEnded());
    QVERIFY(!question.isVisible());
    QVERIFY(!question.timer().isActive());
    QVERIFY(!windows.resultsExists() || !windows.results().isVisible());
    // A test that had ended keeps its result, written whole; one that was
    // still running leaves no file at all.
    const QMap<QString, QByteArray> files = filesBelow(m_home->resultsDirectory());
    if (atResults) {
        QCOMPARE(files.size(), 1);
        const auto *score = find<QLineEdit>(&windows.results(), control::kScoreBox);
        const auto *grade = find<QLineEdit>(&windows.results(), control::kGradeBox);
        QCOMPARE(files.first(), resultsFileContent(u"Орлова"_s, score->text(), grade->text()));
    } else {
        QCOMPARE(files.size(), 0);
    }
}

void TestCloseAndTerminate::terminationEndsARealProgram()
{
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
    while (!err.contains("zant-test: ") && program.waitForReadyRead(10000))
        err += program.readAllStandardError();
    QVERIFY2(err.contains("вход администратора закрыт"), err.constData());
    QCOMPARE(program.state(), QProcess::Running);

    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    QVERIFY2(program.waitForFinished(10000), "zant-test did not end on SIGTERM within 10 s");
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
