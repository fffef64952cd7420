// A seat's real windows (offscreen) with a classroom server named in its
// installation: a private PostgreSQL cluster set up by the real
// zant-test-setup, the seat's installation written by it too, and the
// attempt read back with the real zant-test-results.

#include "records/results_file.h"
#include "server/seat_calls.h"
#include "tests/support/pg_cluster.h"
#include "tests/support/tool_run.h"
#include "tests/ui/window_fixture.h"
#include "ui/confirmation_window.h"
#include "ui/identification_window.h"
#include "ui/new_password_window.h"
#include "ui/password_window.h"
#include "ui/question_window.h"
#include "ui/results_window.h"
#include "ui/settings_window.h"
#include "ui/window_set.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextEdit>
#include <optional>

using namespace zant;
using namespace zant::test;

namespace {

const QString kTeacher = u"teacher_t"_s;
const QString kAdminPassword = u"Пароль1"_s;
const QByteArray kSecrets = "Пароль1\n12345\n999\n";

using Run = test::ToolRun;
using test::runTool;

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestSeatWindows : public QObject
{
    Q_OBJECT

private:
    test::PrivateCluster m_cluster;
    std::optional<PrivateHome> m_home;
    QString m_seat;

    QString teacher() const { return m_cluster.login(kTeacher, u"zant_test"_s); }

    QString superuserValue(const char *statement, const QList<server::Parameter> &parameters)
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
    QString installationFile() const
    {
        return m_home->path() + u"/config/zant-test/installation.ini"_s;
    }

    // The question window's OK, its reply waited for: the caption changes,
    // or the results window shows, or a box is open.
    static void pressAndWait(ui::WindowSet &windows, ui::QuestionWindow &question)
    {
        const QString before = question.windowTitle();
        QTest::keyClick(find<QPushButton>(&question, control::kQuestionOk), Qt::Key_Space);
        QVERIFY2(
            QTest::qWaitFor(
                [&] { return question.windowTitle() != before || windows.resultsExists(); }, 20000),
            "question.windowTitle() != before || windows.resultsExists() did not hold within 20000 "
            "ms");
    }

    // The administrator's password, accepted by the server: the settings
    // window shows.
    static void administratorWayToSettings(ui::WindowSet &windows)
    {
        logInAsAdministrator(windows, kAdminPassword);
        QVERIFY2(
            QTest::qWaitFor(
                [&] { return windows.settingsExists() && windows.settings().isVisible(); }, 20000),
            "windows.settingsExists() && windows.settings().isVisible() did not hold within 20000 "
            "ms");
    }

    // The examinee's way from the empty password to the question window,
    // with the surname typed.
    static void examineeWayTo(ui::WindowSet &windows, const QString &name)
    {
        QTest::keyClick(find<QLineEdit>(&windows.password(), control::kPasswordEntry),
                        Qt::Key_Return);
        QVERIFY2(QTest::qWaitFor([&] { return windows.identification().isVisible(); }, 20000),
                 "windows.identification().isVisible() did not hold within 20000 ms");
        auto *surname = find<QLineEdit>(&windows.identification(), control::kSurnameEntry);
        type(surname, name);
        QTest::keyClick(surname, Qt::Key_Return);
    }

private slots:
    void initTestCase()
    {
        m_home.emplace();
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

    void init()
    {
        // The seat's own installation, by the per-user form of the set-up.
        QFile::remove(installationFile());
        const Run recorded = runTool(QStringLiteral(ZANT_SETUP_TOOL), {u"--server"_s, m_seat});
        QVERIFY2(recorded.code == 0, qPrintable(recorded.err));
        QCOMPARE(QSettings(installationFile(), QSettings::IniFormat).value(u"Server"_s).toString(),
                 m_seat);
    }

    void cleanupTestCase() { m_cluster.stop(); }

    // The administrator's way to a test of four questions; the server
    // restarted as by a crash after the second answer: the question window
    // says so, keeps the question, and goes on with the next OK. The results
    // window, the results file and the teacher's table show the server's
    // score, and every answer counted once.
    void wholeWayWithARestart()
    {
        ui::WindowSet windows;
        windows.start();
        administratorWayToSettings(windows);
        if (QTest::currentTestFailed())
            return;
        ui::SettingsWindow &settings = windows.settings();
        auto *count = find<QLineEdit>(&settings, control::kCountEntry);
        count->selectAll();
        type(count, u"4"_s);
        QTest::mouseClick(find<QPushButton>(&settings, control::kSettingsOk), Qt::LeftButton);
        auto *surname = find<QLineEdit>(&windows.identification(), control::kSurnameEntry);
        type(surname, u"Иванова"_s);
        QTest::keyClick(surname, Qt::Key_Return);
        ui::QuestionWindow &question = windows.question();
        QVERIFY(question.isVisible());

        pressAndWait(windows, question);
        QCOMPARE(question.windowTitle(), u"Вопрос № 1"_s);
        find<QRadioButton>(&question, control::kOptionButtons[rightOption(&question)])
            ->setChecked(true);
        pressAndWait(windows, question);
        find<QRadioButton>(&question, control::kOptionButtons[rightOption(&question)])
            ->setChecked(true);
        pressAndWait(windows, question);
        QCOMPARE(question.windowTitle(), u"Вопрос № 3"_s);

        const QString restarted = m_cluster.restartImmediately();
        QVERIFY2(restarted.isEmpty(), qPrintable(restarted));
        const QString shown = find<QTextEdit>(&question, control::kQuestionText)->toPlainText();
        const int wrong = (rightOption(&question) + 1) % 4;
        find<QRadioButton>(&question, control::kOptionButtons[wrong])->setChecked(true);
        SeenBox lost;
        answerNextBox(lost, QMessageBox::NoButton);
        QTest::keyClick(find<QPushButton>(&question, control::kQuestionOk), Qt::Key_Space);
        QVERIFY2(QTest::qWaitFor([&] { return lost.seen; }, 20000),
                 "lost.seen did not hold within 20000 ms");
        QVERIFY2(lost.text.startsWith(u"Сервер теста недоступен: "_s) &&
                     lost.text.endsWith(u"Обратитесь к преподавателю."_s),
                 qPrintable(lost.text));
        QCOMPARE(question.windowTitle(), u"Вопрос № 3"_s);
        QCOMPARE(find<QTextEdit>(&question, control::kQuestionText)->toPlainText(), shown);
        QVERIFY(find<QRadioButton>(&question, control::kOptionButtons[wrong])->isChecked());

        // The same press again: the server is back.
        pressAndWait(windows, question);
        QCOMPARE(question.windowTitle(), u"Вопрос № 4"_s);
        find<QRadioButton>(&question, control::kOptionButtons[rightOption(&question)])
            ->setChecked(true);
        pressAndWait(windows, question);
        QVERIFY(windows.resultsExists() && windows.results().isVisible());
        QCOMPARE(windows.results().scoreText(), u"3"_s);

        SeenBox prompt;
        answerNextBox(prompt, QMessageBox::Yes);
        QTest::mouseClick(find<QPushButton>(&windows.results(), control::kResultsOk),
                          Qt::LeftButton);
        QVERIFY(windows.hasEnded());
        const Expected<ResultsRecord> record =
            parseResultsFile(readAll(QDir::homePath() + u'/' + resultsFileName(u"Иванова"_s)));
        QVERIFY2(record, qPrintable(record.error()));
        QCOMPARE(record.value().score, 3);

        const Run table = runTool(QStringLiteral(ZANT_RESULTS_TOOL),
                                  {u"--server"_s, teacher(), u"--attempts"_s, u"--csv"_s});
        QVERIFY2(table.code == 0, qPrintable(table.err));
        const QString line = table.out.split(u'\n').filter(u",Иванова,"_s).value(0);
        QVERIFY2(line.contains(u",3,"_s) && line.contains(u"последний вопрос"_s),
                 qPrintable(table.out));
    }

    // The administrator's password is the server's: a wrong one is refused
    // as the standalone program refuses it.
    void wrongPasswordIsRefused()
    {
        ui::WindowSet windows;
        windows.start();
        SeenBox refused;
        answerNextBox(refused, QMessageBox::NoButton);
        logInAsAdministrator(windows, u"не тот"_s);
        QVERIFY2(QTest::qWaitFor([&] { return refused.seen; }, 20000),
                 "refused.seen did not hold within 20000 ms");
        QCOMPARE(refused.text, u"Неверный пароль!"_s);
        QVERIFY(!windows.settingsExists() || !windows.settings().isVisible());
        QVERIFY(windows.password().isVisible());
    }

    // A server that cannot be reached starts no test: the password window's
    // OK says so, and the password window stays.
    void unreachableServerStartsNoTest()
    {
        QTemporaryDir empty;
        QSettings(installationFile(), QSettings::IniFormat)
            .setValue(u"Server"_s,
                      u"host=%1 port=1 user=zant_seat dbname=zant_test"_s.arg(empty.path()));
        ui::WindowSet windows;
        windows.start();
        SeenBox box;
        answerNextBox(box, QMessageBox::NoButton);
        QTest::keyClick(find<QLineEdit>(&windows.password(), control::kPasswordEntry),
                        Qt::Key_Return);
        QVERIFY2(QTest::qWaitFor([&] { return box.seen; }, 20000),
                 "box.seen did not hold within 20000 ms");
        QCOMPARE(box.text, u"Сервер теста недоступен: сервер не запущен или не принимает "
                           u"соединения. Обратитесь к преподавателю."_s);
        QVERIFY(windows.password().isVisible());
        QVERIFY(!windows.identification().isVisible());
        QVERIFY(!windows.questionExists());
    }

    // A closed exam is said at the password window's OK on the examinee's
    // way, and no test starts. The administrator still reaches the
    // settings (they count for that sitting only); the first press says
    // the exam is closed, and once the teacher opens it the same press
    // begins the test.
    void closedExamAtThePasswordWindow()
    {
        const QString closedText = u"Тест сейчас закрыт. Обратитесь к преподавателю."_s;
        const Run closed =
            runTool(QStringLiteral(ZANT_RESULTS_TOOL), {u"--server"_s, teacher(), u"--close"_s});
        QVERIFY2(closed.code == 0, qPrintable(closed.err));
        const auto reopen = qScopeGuard([&] {
            runTool(QStringLiteral(ZANT_RESULTS_TOOL), {u"--server"_s, teacher(), u"--open"_s});
        });
        {
            ui::WindowSet windows;
            windows.start();
            SeenBox box;
            answerNextBox(box, QMessageBox::NoButton);
            QTest::keyClick(find<QLineEdit>(&windows.password(), control::kPasswordEntry),
                            Qt::Key_Return);
            QVERIFY2(QTest::qWaitFor([&] { return box.seen; }, 20000),
                     "no box within 20000 ms after OK with the exam closed");
            QCOMPARE(box.text, closedText);
            QVERIFY(windows.password().isVisible());
            QVERIFY(!windows.identification().isVisible());
            QVERIFY(!windows.questionExists());
        }

        ui::WindowSet windows;
        windows.start();
        logInAsAdministrator(windows, kAdminPassword);
        QVERIFY2(
            QTest::qWaitFor(
                [&] { return windows.settingsExists() && windows.settings().isVisible(); }, 20000),
            "the settings window did not show within 20000 ms with the exam closed");
        QTest::mouseClick(find<QPushButton>(&windows.settings(), control::kSettingsOk),
                          Qt::LeftButton);
        auto *surname = find<QLineEdit>(&windows.identification(), control::kSurnameEntry);
        type(surname, u"Закрытая"_s);
        QTest::keyClick(surname, Qt::Key_Return);
        ui::QuestionWindow &question = windows.question();
        SeenBox first;
        answerNextBox(first, QMessageBox::NoButton);
        QTest::keyClick(find<QPushButton>(&question, control::kQuestionOk), Qt::Key_Space);
        QVERIFY2(QTest::qWaitFor([&] { return first.seen; }, 20000),
                 "no box within 20000 ms after the first press with the exam closed");
        QCOMPARE(first.text, closedText);
        QCOMPARE(superuserValue("SELECT count(*) FROM zant.attempt WHERE surname = 'Закрытая'", {}),
                 u"0"_s);

        const Run opened =
            runTool(QStringLiteral(ZANT_RESULTS_TOOL), {u"--server"_s, teacher(), u"--open"_s});
        QVERIFY2(opened.code == 0, qPrintable(opened.err));
        pressAndWait(windows, question);
        QCOMPARE(question.windowTitle(), u"Вопрос № 1"_s);
        QCOMPARE(superuserValue("SELECT by_administrator FROM zant.attempt WHERE surname = "
                                "'Закрытая'",
                                {}),
                 u"t"_s);
        windows.end();
    }

    // The program ended from outside during the test (as SIGTERM and SIGHUP
    // end it): the attempt is marked interrupted on the server.
    void endFromOutsideMarksTheAttempt()
    {
        ui::WindowSet windows;
        windows.start();
        examineeWayTo(windows, u"Ушедший"_s);
        if (QTest::currentTestFailed())
            return;
        ui::QuestionWindow &question = windows.question();
        pressAndWait(windows, question);
        QCOMPARE(question.windowTitle(), u"Вопрос № 1"_s);
        windows.endFromOutside();
        QVERIFY(windows.hasEnded());
        QCOMPARE(superuserValue("SELECT ending FROM zant.attempt WHERE surname = 'Ушедший'", {}),
                 u"прервана"_s);
    }

    // The program ended from outside at the results window, before OK (as
    // SIGTERM ends it there): the results file is written as OK would write
    // it, with the server's score, and the attempt stays ended as it was.
    void endAtTheResultsWindowWritesTheResultsFile()
    {
        ui::WindowSet windows;
        windows.start();
        examineeWayTo(windows, u"Закончивший"_s);
        if (QTest::currentTestFailed())
            return;
        ui::QuestionWindow &question = windows.question();
        for (int press = 0; press < 200 && !windows.resultsExists(); ++press)
            pressAndWait(windows, question);
        QVERIFY2(windows.resultsExists() && windows.results().isVisible(),
                 "no results window after 200 presses");
        const QString score = windows.results().scoreText();
        const QString file = QDir::homePath() + u'/' + resultsFileName(u"Закончивший"_s);
        QVERIFY(!QFileInfo::exists(file));

        windows.endFromOutside();
        QVERIFY(windows.hasEnded());
        const Expected<ResultsRecord> record = parseResultsFile(readAll(file));
        QVERIFY2(record, qPrintable(record.error()));
        QCOMPARE(QString::number(record.value().score), score);
        QCOMPARE(
            superuserValue("SELECT ending FROM zant.attempt WHERE surname = 'Закончивший'", {}),
            u"последний вопрос"_s);
    }

    // The password change goes through the server, which checks the code
    // and keeps the record it chose; the password file gets that same
    // record, of the new password since the code matched.
    void passwordChangeThroughTheServer()
    {
        ui::WindowSet windows;
        windows.start();
        administratorWayToSettings(windows);
        if (QTest::currentTestFailed())
            return;
        QTest::mouseClick(find<QPushButton>(&windows.settings(), control::kPasswordChange),
                          Qt::LeftButton);
        auto *entry = find<QLineEdit>(&windows.newPassword(), control::kNewPasswordEntry);
        type(entry, u"Новый1"_s);
        QTest::keyClick(entry, Qt::Key_Return);
        auto *code = find<QLineEdit>(&windows.confirmation(), control::kConfirmationEntry);
        type(code, u"012345,0"_s);
        QTest::keyClick(code, Qt::Key_Return);
        QVERIFY2(QTest::qWaitFor([&] { return windows.identification().isVisible(); }, 20000),
                 "windows.identification().isVisible() did not hold within 20000 ms");

        const QByteArray line = readAll(m_home->passwordFile());
        QVERIFY2(line.startsWith("$2") && line.endsWith("\r\n") && line.count('\n') == 1,
                 line.constData());
        const QByteArray record = line.chopped(2);
        QCOMPARE(superuserValue("SELECT count(*) FROM zant.password_change WHERE record = $1 "
                                "AND zant_crypto.crypt('Новый1', record) = record",
                                {record}),
                 u"1"_s);
    }
};

ZANT_WINDOW_TEST_MAIN(TestSeatWindows)
#include "tst_seat_windows.moc"
