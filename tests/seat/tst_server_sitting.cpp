// The sitting kept on the classroom server, driven as the question window
// drives it, on a private PostgreSQL cluster set up by the real
// zant-test-setup and read by the real zant-test-results.

#include "bank/bank_content.h"
#include "bank/question_bank.h"
#include "engine/grading.h"
#include "records/results_file.h"
#include "seat/server_sitting.h"
#include "server/seat_calls.h"
#include "tests/support/captured_standard_error.h"
#include "tests/support/pg_cluster.h"
#include "tests/support/tool_run.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <csignal>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zant;

namespace {

const QString kTeacher = u"teacher_t"_s;
const QString kAdminPassword = u"Пароль1"_s;
const QByteArray kSecrets = "Пароль1\n12345\n999\n";

using Run = test::ToolRun;
using test::runTool;

class ManualTime final : public TimeSource
{
public:
    std::chrono::nanoseconds now() const override { return at; }
    std::chrono::nanoseconds at = 1000h;
};

// The text of the right option for a question shown, from the compiled-in
// bank the server was set up with. Some questions' texts stand in the bank
// more than once, with other options: the options tell them apart.
QString rightAnswer(const ShownQuestion &shown)
{
    QuestionBank bank;
    buildQuestionBank(bank);
    QStringList options(shown.options.begin(), shown.options.end());
    options.sort();
    for (qsizetype i = 0; i < bank.size(); ++i) {
        const BankEntry entry = bank.entryAt(i);
        QStringList own{entry.optionA, entry.optionB, entry.optionC, entry.optionD};
        own.sort();
        if (entry.question == shown.question && own == options)
            return entry.answer;
    }
    return {};
}

// One press as the question window makes it, its reply waited for on this
// thread (bounded by the connect and statement timeouts).
struct Pressed
{
    std::optional<Expected<PressStep>> step;
    bool onThisThread = false;
};

Pressed pressOnce(Sitting &sitting, const Press &press)
{
    Pressed pressed;
    sitting.press(press, [&](Expected<PressStep> step) {
        pressed.onThisThread = QThread::currentThread() == qApp->thread();
        pressed.step.emplace(std::move(step));
    });
    QDeadlineTimer deadline(20s);
    while (!pressed.step && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return pressed;
}

// Selects the right option, or another one, among those shown.
Press answer(const ShownQuestion &shown, bool right)
{
    const QString key = rightAnswer(shown);
    const auto at = std::find(shown.options.begin(), shown.options.end(), key);
    const int index = static_cast<int>(at - shown.options.begin());
    const int chosen = right ? index : (index + 1) % 4;
    return Press{static_cast<Letter>(chosen), shown.options};
}

} // namespace

class TestServerSitting : public QObject
{
    Q_OBJECT

private:
    test::PrivateCluster m_cluster;
    QString m_seat;
    QTemporaryDir m_results;

    QString teacher() const { return m_cluster.login(kTeacher, u"zant_test"_s); }

    QString superuserValue(const char *statement, const QList<server::Parameter> &parameters = {})
    {
        Expected<std::unique_ptr<server::Connection>> db =
            server::Connection::open(m_cluster.superuser(u"zant_test"_s));
        if (!db)
            return u"<no connection: "_s + db.error() + u'>';
        const Expected<QList<server::Row>> rows = db.value()->run(statement, parameters);
        if (!rows)
            return u"<failed: "_s + rows.error() + u'>';
        return rows.value().value(0).value(0).value_or(u"<null>"_s);
    }

    // The administrator's grant, as the password window will ask for it.
    std::optional<QByteArray> grant()
    {
        Expected<std::unique_ptr<server::Connection>> db = server::Connection::open(m_seat);
        if (!db)
            return std::nullopt;
        server::SeatCalls calls(*db.value());
        Expected<std::optional<QByteArray>> granted = calls.checkPassword(kAdminPassword);
        return granted ? granted.value() : std::nullopt;
    }

    std::unique_ptr<ServerSitting> sitting(const QString &surname, const QString &count,
                                           bool withGrant = true)
    {
        ServerSitting::Seat seat{m_seat, u"pc-test"_s, u"examinee"_s, m_results.path(), {}};
        auto made = std::make_unique<ServerSitting>(seat, withGrant ? grant() : std::nullopt);
        made->setSurname(surname);
        made->setQuestionCountText(count);
        made->setTimeLimitText(u"600"_s);
        return made;
    }

private slots:
    void initTestCase()
    {
        const QString problem = m_cluster.start({kTeacher});
        if (!problem.isEmpty() && test::PrivateCluster::binDirectory().isEmpty())
            QSKIP(qPrintable(problem));
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        const Run made = runTool(
            QStringLiteral(ZANT_SETUP_TOOL),
            {u"--create-server"_s, m_cluster.superuser(), u"--teacher"_s, kTeacher}, kSecrets);
        QVERIFY2(made.code == 0, qPrintable(made.err));
        m_seat = made.out.trimmed().split(u'\n').last().mid(8);
        QVERIFY2(m_seat.contains(u"user=zant_seat"), qPrintable(made.out));
        const Run opened =
            runTool(QStringLiteral(ZANT_RESULTS_TOOL), {u"--server"_s, teacher(), u"--open"_s});
        QVERIFY2(opened.code == 0, qPrintable(opened.err));
    }

    void cleanupTestCase() { m_cluster.stop(); }

    // A server that does not answer leaves the window thread free: the
    // press returns at once without its reply, the thread's timers run
    // meanwhile, and the reply comes to it when the server answers again.
    void silentServerLeavesTheWindowThreadFree()
    {
        QFile pidFile(m_cluster.socketDirectory() + u"/data/postmaster.pid"_s);
        QVERIFY(pidFile.open(QIODevice::ReadOnly));
        const pid_t postmaster = pidFile.readLine().trimmed().toInt();
        QVERIFY(postmaster > 1);
        ServerSitting::Seat seat{m_seat, u"pc"_s, u"acc"_s, m_results.path(), {2, 5000}};
        ServerSitting sitting(seat);
        sitting.setSurname(u"Терпеливый"_s);
        sitting.begin();

        // A new connection waits for the stopped server's answer.
        QVERIFY(::kill(postmaster, SIGSTOP) == 0);
        const auto resume = qScopeGuard([&] { ::kill(postmaster, SIGCONT); });
        Pressed pressed;
        int ticks = 0;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, &timer, [&] { ++ticks; });
        timer.start(10);
        sitting.press({}, [&](Expected<PressStep> step) {
            pressed.onThisThread = QThread::currentThread() == qApp->thread();
            pressed.step.emplace(std::move(step));
        });
        QVERIFY2(!pressed.step, "the press waited for the stopped server");
        QVERIFY2(QTest::qWaitFor([&] { return ticks >= 3; }, 5000),
                 "ticks >= 3 did not hold within 5000 ms");
        QVERIFY2(!pressed.step, "a reply came from the stopped server");
        ::kill(postmaster, SIGCONT);
        QVERIFY2(QTest::qWaitFor([&] { return pressed.step.has_value(); }, 20000),
                 "pressed.step.has_value() did not hold within 20000 ms");
        QVERIFY(pressed.onThisThread);
        // The connect timeout may have run out first: the press made again
        // then begins the test.
        if (!*pressed.step) {
            QVERIFY2(pressed.step->error().startsWith(u"Сервер теста недоступен: "_s),
                     qPrintable(pressed.step->error()));
            pressed = pressOnce(sitting, {});
        }
        QVERIFY2(pressed.step && *pressed.step, "no test after the server answered again");
        QCOMPARE(pressed.step->value().shown->number, 1);
        QCOMPARE(superuserValue("SELECT count(*) FROM zant.attempt WHERE surname = 'Терпеливый'"),
                 u"1"_s);
    }

    // A whole test: each press's reply on the window thread, the server's
    // questions one at a time, the score and the grade from the server, the
    // results file with that score, and the attempt in the teacher's table.
    void wholeTestThroughTheServer()
    {
        const std::unique_ptr<ServerSitting> sitting = this->sitting(u"Сидоров"_s, u"3"_s);
        sitting->begin();
        Pressed pressed = pressOnce(*sitting, {});
        QVERIFY2(pressed.step && *pressed.step, "the first press failed");
        QVERIFY(pressed.onThisThread);
        QVERIFY(sitting->running());
        const bool rightOnes[] = {true, false, true};
        for (int question = 1; question <= 3; ++question) {
            const PressStep &step = pressed.step->value();
            QVERIFY2(!step.testEnded, "the test ended early");
            QVERIFY(step.shown);
            QCOMPARE(step.shown->number, question);
            QCOMPARE(step.selectOptionA, question == 1);
            if (question == 1)
                QVERIFY(step.switchClockOn);
            if (question == 1)
                QVERIFY(sitting->startClock());
            QVERIFY2(!rightAnswer(*step.shown).isEmpty(), "a question not in the bank");
            pressed = pressOnce(*sitting, answer(*step.shown, rightOnes[question - 1]));
            QVERIFY2(pressed.step && *pressed.step, "a press failed");
        }
        QVERIFY(pressed.step->value().testEnded);
        QVERIFY(!sitting->running());
        QCOMPARE(sitting->outcome().score.value_or(-1), 2);
        QCOMPARE(sitting->outcome().grade, gradeFor(2, 3));
        QCOMPARE(sitting->scoreSoFar(), std::optional<int>(2));

        const Expected<QString> written = sitting->keepResult();
        QVERIFY2(written, qPrintable(written.error()));
        QFile file(written.value());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const Expected<ResultsRecord> record = parseResultsFile(file.readAll());
        QVERIFY(record);
        QCOMPARE(record.value().surname, u"Сидоров"_s);
        QCOMPARE(record.value().score, 2);

        const Run table = runTool(QStringLiteral(ZANT_RESULTS_TOOL),
                                  {u"--server"_s, teacher(), u"--attempts"_s, u"--csv"_s});
        QVERIFY2(table.code == 0, qPrintable(table.err));
        const QString line = table.out.split(u'\n').filter(u",Сидоров,"_s).value(0);
        QVERIFY2(line.contains(u",2,"_s) && line.contains(u"последний вопрос"_s),
                 qPrintable(table.out));
        QVERIFY2(line.contains(u"pc-test"_s) && line.contains(u"examinee"_s), qPrintable(line));
    }

    // The server stopped as by a crash in the middle: the press says the
    // server cannot be reached and counts nothing; the same press made again
    // goes on where the examinee was, each confirmed answer counted once.
    void immediateRestartKeepsThePlace()
    {
        const std::unique_ptr<ServerSitting> sitting = this->sitting(u"Перезапуск"_s, u"4"_s);
        sitting->begin();
        Pressed pressed = pressOnce(*sitting, {});
        QVERIFY(pressed.step && *pressed.step);
        pressed = pressOnce(*sitting, answer(*pressed.step->value().shown, true));
        QVERIFY(pressed.step && *pressed.step);
        const ShownQuestion second = *pressed.step->value().shown;
        QCOMPARE(second.number, 2);

        const QString restarted = m_cluster.restartImmediately();
        QVERIFY2(restarted.isEmpty(), qPrintable(restarted));
        const Pressed lost = pressOnce(*sitting, answer(second, true));
        QVERIFY2(lost.step, "no reply after the restart");
        QVERIFY2(!*lost.step, "a press over the dead connection did not fail");
        QVERIFY2(lost.step->error().startsWith(u"Сервер теста недоступен: "_s) &&
                     lost.step->error().endsWith(u"Обратитесь к преподавателю."_s),
                 qPrintable(lost.step->error()));
        QVERIFY(lost.onThisThread);

        pressed = pressOnce(*sitting, answer(second, true));
        QVERIFY2(pressed.step && *pressed.step, "the press made again failed");
        QCOMPARE(pressed.step->value().shown->number, 3);
        pressed = pressOnce(*sitting, answer(*pressed.step->value().shown, false));
        QVERIFY(pressed.step && *pressed.step);
        pressed = pressOnce(*sitting, answer(*pressed.step->value().shown, true));
        QVERIFY(pressed.step && *pressed.step && pressed.step->value().testEnded);
        QCOMPARE(sitting->outcome().score.value_or(-1), 3);
        QCOMPARE(superuserValue("SELECT count(*) || '/' || min(a.score) || '/' || min(a.ending) "
                                "FROM zant.answer n JOIN zant.attempt a ON a.id = n.attempt_id "
                                "WHERE a.surname = 'Перезапуск'"),
                 u"4/3/последний вопрос"_s);
    }

    // The seat's clock runs out: the server is told, and the outcome is the
    // server's, ended by time.
    void timeUpEndsTheAttemptOnTheServer()
    {
        ManualTime time;
        const std::unique_ptr<ServerSitting> sitting = this->sitting(u"Опоздавший"_s, u"5"_s);
        sitting->useTimeSource(time);
        sitting->begin();
        Pressed pressed = pressOnce(*sitting, {});
        QVERIFY(pressed.step && *pressed.step);
        QVERIFY(sitting->startClock());
        pressed = pressOnce(*sitting, answer(*pressed.step->value().shown, true));
        QVERIFY(pressed.step && *pressed.step);
        time.at += 601s;
        const TickOutcome ticked = sitting->tick();
        QVERIFY2(ticked.timeUp, qPrintable(ticked.label));
        QCOMPARE(sitting->outcome().score.value_or(-1), 1);
        QCOMPARE(superuserValue("SELECT ending FROM zant.attempt WHERE surname = 'Опоздавший'"),
                 u"время истекло"_s);
    }

    // The program ends during the test: the attempt is marked interrupted.
    void interruptMarksTheAttempt()
    {
        const std::unique_ptr<ServerSitting> sitting = this->sitting(u"Прерванный"_s, u"5"_s);
        sitting->begin();
        const Pressed pressed = pressOnce(*sitting, {});
        QVERIFY(pressed.step && *pressed.step);
        sitting->interrupt();
        QCOMPARE(superuserValue("SELECT ending FROM zant.attempt WHERE surname = 'Прерванный'"),
                 u"прервана"_s);
    }

    // The server restarted meanwhile: the program's end finds the
    // connection lost, connects anew and still marks the attempt, and says
    // nothing on standard error.
    void interruptAfterARestartMarksTheAttempt()
    {
        const std::unique_ptr<ServerSitting> sitting = this->sitting(u"Вернувшийся"_s, u"5"_s);
        sitting->begin();
        const Pressed pressed = pressOnce(*sitting, {});
        QVERIFY(pressed.step && *pressed.step);
        const QString restarted = m_cluster.restartImmediately();
        QVERIFY2(restarted.isEmpty(), qPrintable(restarted));
        test::CapturedStandardError err;
        sitting->interrupt();
        const QString said = err.text();
        QVERIFY2(said.isEmpty(), qPrintable(said));
        QCOMPARE(superuserValue("SELECT ending FROM zant.attempt WHERE surname = 'Вернувшийся'"),
                 u"прервана"_s);
    }

    // No test starts where the server refuses or cannot be reached, and the
    // examinee reads why.
    void refusedPressSaysWhy_data()
    {
        QTest::addColumn<bool>("closeExam");
        QTest::addColumn<QString>("message");
        QTest::newRow("exam closed")
            << true << u"Тест сейчас закрыт. Обратитесь к преподавателю."_s;
        QTest::newRow("no server") << false << u"Сервер теста недоступен: "_s;
    }

    void refusedPressSaysWhy()
    {
        QFETCH(bool, closeExam);
        QFETCH(QString, message);
        std::unique_ptr<ServerSitting> sitting;
        if (closeExam) {
            const Run closed = runTool(QStringLiteral(ZANT_RESULTS_TOOL),
                                       {u"--server"_s, teacher(), u"--close"_s});
            QVERIFY2(closed.code == 0, qPrintable(closed.err));
            sitting = this->sitting(u"Закрытый"_s, u"5"_s, false);
        } else {
            // A socket folder with no server in it.
            QTemporaryDir empty;
            ServerSitting::Seat seat{
                u"host=%1 port=1 user=zant_seat dbname=zant_test"_s.arg(empty.path()),
                u"pc"_s,
                u"acc"_s,
                m_results.path(),
                {}};
            sitting = std::make_unique<ServerSitting>(seat);
            sitting->setSurname(u"Нигде"_s);
        }
        sitting->begin();
        const Pressed pressed = pressOnce(*sitting, {});
        if (closeExam)
            runTool(QStringLiteral(ZANT_RESULTS_TOOL), {u"--server"_s, teacher(), u"--open"_s});
        QVERIFY2(pressed.step, "no reply");
        QVERIFY2(!*pressed.step, "the test started");
        QVERIFY2(pressed.step->error().startsWith(message), qPrintable(pressed.step->error()));
        QVERIFY(!sitting->running());
        QCOMPARE(superuserValue("SELECT count(*) FROM zant.attempt WHERE surname IN "
                                "('Закрытый', 'Нигде')"),
                 u"0"_s);
    }
};

QTEST_GUILESS_MAIN(TestServerSitting)
#include "tst_server_sitting.moc"
