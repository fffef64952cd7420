// The real zant-test of a seat ended during the test by SIGTERM, SIGHUP and
// its X server gone (tests/seat/seat_program.sh drives it under Xvfb): the
// attempt is marked «прервана» on a private PostgreSQL cluster, as the real
// zant-test-results reads it; with the server stopped the program says on
// standard error, in Russian, that it could not be marked.

#include "tests/support/pg_cluster.h"
#include "tests/support/tool_run.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <functional>

using namespace Qt::StringLiterals;
using namespace zant;

namespace {

const QString kTeacher = u"teacher_t"_s;
const QByteArray kSecrets = "Пароль1\n12345\n999\n";

using test::runTool;

// What the script said, and how it ended.
struct SeatRun
{
    QString out;
    QString err;
    int code = -1;
};

} // namespace

class TestSeatProgram : public QObject
{
    Q_OBJECT

private:
    test::PrivateCluster m_cluster;
    QString m_seat;

    QString teacher() const { return m_cluster.login(kTeacher, u"zant_test"_s); }

    // The attempts as the teacher's tool lists them, the line of a surname.
    QString attemptLine(const QString &surname)
    {
        const test::ToolRun table =
            runTool(QStringLiteral(ZANT_RESULTS_TOOL),
                    {u"--server"_s, teacher(), u"--attempts"_s, u"--csv"_s});
        if (table.code != 0)
            return u"<zant-test-results failed: "_s + table.err + u'>';
        return table.out.split(u'\n').filter(u',' + surname + u',').value(0);
    }

    // Runs the script to the first press, calls between() (the server may
    // be stopped there), lets it end the program, and gives what it said.
    SeatRun runSeat(const QString &scenario, const QString &surname,
                    const std::function<void()> &between)
    {
        QProcess script;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"ZANT_SEAT_SERVER"_s, m_seat);
        script.setProcessEnvironment(environment);
        script.start(QStringLiteral(ZANT_SEAT_SCRIPT),
                     {QStringLiteral(ZANT_BUILD_DIR), scenario, surname});
        SeatRun run;
        if (!script.waitForStarted(10000)) {
            run.err = u"seat_program.sh did not start"_s;
            return run;
        }
        QDeadlineTimer pressed(40000);
        while (!run.out.contains(u"pressed\n") && script.state() == QProcess::Running &&
               !pressed.hasExpired()) {
            script.waitForReadyRead(200);
            run.out += QString::fromUtf8(script.readAllStandardOutput());
        }
        if (run.out.contains(u"pressed\n")) {
            between();
            script.write("go\n");
        }
        if (!script.waitForFinished(30000)) {
            script.kill();
            script.waitForFinished(5000);
            run.err = u"seat_program.sh did not end within 30 s after the first press; "_s;
        }
        run.out += QString::fromUtf8(script.readAllStandardOutput());
        run.err += QString::fromUtf8(script.readAllStandardError());
        run.code = script.exitStatus() == QProcess::NormalExit ? script.exitCode() : -1;
        return run;
    }

private slots:
    void initTestCase()
    {
        for (const char *tool : {"Xvfb", "xdotool", "xdpyinfo"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                QSKIP(qPrintable(u"%1 is not installed; scripts/install-deps.sh installs it"_s.arg(
                    QString::fromLatin1(tool))));
        }
        const QString problem = m_cluster.start({kTeacher});
        if (!problem.isEmpty() && test::PrivateCluster::binDirectory().isEmpty())
            QSKIP(qPrintable(problem));
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        const test::ToolRun made = runTool(
            QStringLiteral(ZANT_SETUP_TOOL),
            {u"--create-server"_s, m_cluster.superuser(), u"--teacher"_s, kTeacher}, kSecrets);
        QVERIFY2(made.code == 0, qPrintable(made.err));
        m_seat = made.out.trimmed().split(u'\n').last().mid(8);
        QVERIFY2(m_seat.contains(u"user=zant_seat"), qPrintable(made.out));
        const test::ToolRun opened =
            runTool(QStringLiteral(ZANT_RESULTS_TOOL), {u"--server"_s, teacher(), u"--open"_s});
        QVERIFY2(opened.code == 0, qPrintable(opened.err));
    }

    void cleanupTestCase() { m_cluster.stop(); }

    // With the server there, each way of ending marks the attempt.
    void endedProgramMarksTheAttempt_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("surname");
        QTest::addColumn<int>("status");
        QTest::newRow("SIGTERM") << u"sigterm"_s << u"Terminated"_s << 0;
        QTest::newRow("SIGHUP") << u"sighup"_s << u"Hungup"_s << 0;
        // Qt's X11 plugin ends the program with status 1 when its
        // connection breaks.
        QTest::newRow("X server gone") << u"xserver"_s << u"Xlost"_s << 1;
    }

    void endedProgramMarksTheAttempt()
    {
        QFETCH(QString, scenario);
        QFETCH(QString, surname);
        QFETCH(int, status);
        QVERIFY2(attemptLine(surname).isEmpty(), "an attempt under this surname before the run");
        const SeatRun run = runSeat(scenario, surname, [] {});
        QVERIFY2(run.code == 0, qPrintable(run.err + run.out));
        QVERIFY2(run.out.contains(u"status %1\n"_s.arg(status)), qPrintable(run.out));
        QVERIFY2(!run.out.contains(u"Попытка не отмечена"), qPrintable(run.out));
        const QString line = attemptLine(surname);
        QVERIFY2(line.contains(u",прервана,"), qPrintable(line));
    }

    // The server stopped before the signal: the program still ends, and
    // says on standard error, in Russian, that the attempt is not marked.
    // Last: the cluster stays stopped.
    void stoppedServerIsSaidOnStandardError()
    {
        const SeatRun run = runSeat(u"sigterm"_s, u"Unmarked"_s, [this] { m_cluster.stop(); });
        QVERIFY2(run.code == 0, qPrintable(run.err + run.out));
        QVERIFY2(run.out.contains(u"status 0\n"), qPrintable(run.out));
        const QString said = run.out.split(u'\n')
                                 .filter(u"err: zant-test: Попытка не отмечена на сервере как "
                                         u"прерванная: "_s)
                                 .value(0);
        QVERIFY2(!said.isEmpty(), qPrintable(run.out));
        const QString reason = said.section(u"прерванная: "_s, 1);
        QVERIFY2(reason.endsWith(u'.') && !reason.endsWith(u".."), qPrintable(said));
        QVERIFY2(!reason.contains(QRegularExpression(u"[A-Za-z]"_s)), qPrintable(said));
    }
};

QTEST_GUILESS_MAIN(TestSeatProgram)
#include "tst_seat_program.moc"
