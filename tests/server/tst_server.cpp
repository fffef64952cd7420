// The classroom server on a private PostgreSQL cluster: set up by the real
// zant-test-setup, read by the real zant-test-results, and attacked with the
// seats' own connection string.

#include "bank/bank_content.h"
#include "bank/bank_files.h"
#include "bank/question_bank.h"
#include "engine/grading.h"
#include "engine/test_run.h"
#include "engine/uniform_source.h"
#include "records/results_file.h"
#include "server/seat_calls.h"
#include "tests/support/pg_cluster.h"
#include "tests/support/tool_run.h"

#include <QProcess>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace zant;
using namespace zant::server;

namespace {

// Runs the exam server from set-up to results. initTestCase() starts the cluster, creates the
// database with the set-up tool, keeps the seat's connection string in m_seat and opens the exam.
// The slots then act as a seat through SeatCalls, as the teacher through the results tool or a
// login, and look at the stored rows as the superuser. They share one database and run in the
// order they are declared: the item analysis needs attempts finished earlier, a slot that closes
// the exam or locks the password check must undo it, and the last slot replaces m_seat.
const QString kTeacher = u"teacher_t"_s;
// Has to equal the first line of kSecrets. The capital letter matters:
// settingsOnlyAfterThePassword() tries the same word with a small one and expects a refusal.
const QString kAdminPassword = u"Пароль1"_s;
// Given to the set-up tool, one secret on a line. passwordChangeStoresTheRightRecord() depends on
// the other two lines: 12345 is the password that confirms a change, and 999 is the one whose
// record comes back when the confirmation is wrong.
const QByteArray kSecrets = "Пароль1\n12345\n999\n";

using Run = test::ToolRun;
using test::runTool;

// The engine's random source made to draw the positions the server drew:
// u = position / counter gives that position back after the rounding.
class ScriptedSource final : public UniformSource
{
public:
    // Left empty so that a reseed by the engine cannot disturb the scripted positions.
    void reseedFromClock() override {}
    // Takes one position off the list per call, and takeFirst() needs a list that is not empty.
    // The test must therefore queue a position before each press, and the engine may draw only
    // once in it.
    float next() override
    {
        const int position = positions.takeFirst();
        // Position 3 with counter 20 gives 0.15, and 0.15 times 20 is 3 again. A counter of 0
        // leaves nothing to choose from and would divide by zero, so it gives 0.
        return counter == 0 ? 0.0F : static_cast<float>(position) / static_cast<float>(counter);
    }
    // Refilled before each press with the place of the server's entry among those not yet shown.
    QList<int> positions;
    // Must hold the engine's draw counter as it stands before the press, or the fraction leads to
    // another position.
    int counter = 0;
};

// What the seat's exam_open says, or why it failed.
QString examState(SeatCalls &calls)
{
    // Folds the three possible results into one string, so that a single QCOMPARE can expect an
    // open exam, a closed one or the text of a failure.
    const Expected<bool> open = calls.examOpen();
    if (!open)
        return open.error();
    return open.value() ? u"открыт"_s : u"закрыт"_s;
}

} // namespace

class TestServer : public QObject
{
    Q_OBJECT

private:
    test::PrivateCluster m_cluster;
    // The seat's connection string with its password, as the set-up tool last printed it. It is
    // empty until initTestCase() has run.
    QString m_seat;

    QString teacher() const { return m_cluster.login(kTeacher, u"zant_test"_s); }

    // Can be run again on the same cluster: the attempts stay and the seat gets a new password, so
    // the string in m_seat stops working after a second run. The caller has to check the exit
    // code.
    Run createServer(const QStringList &more = {})
    {
        return runTool(
            QStringLiteral(ZANT_SETUP_TOOL),
            QStringList{u"--create-server"_s, m_cluster.superuser(), u"--teacher"_s, kTeacher} +
                more,
            kSecrets);
    }

    // Gives null when the connection fails and puts the reason in the test log, so callers check
    // the pointer before use. Slots that examine the reason itself call Connection::open()
    // directly.
    std::unique_ptr<Connection> connect(const QString &conninfo)
    {
        Expected<std::unique_ptr<Connection>> opened = Connection::open(conninfo);
        if (!opened)
            qWarning("%s", qPrintable(opened.error()));
        return opened ? std::move(opened.value()) : nullptr;
    }

    // Opens a connection of its own for each call, so it goes on working after the cluster has
    // been restarted. Failures come back as text in angle brackets, which shows up as a mismatch
    // in a QCOMPARE but goes unnoticed where the result is dropped.
    QString superuserValue(const char *statement, const QList<Parameter> &parameters = {})
    {
        const std::unique_ptr<Connection> db = connect(m_cluster.superuser(u"zant_test"_s));
        if (!db)
            return u"<no connection>"_s;
        const Expected<QList<Row>> rows = db->run(statement, parameters);
        if (!rows)
            return u"<failed: "_s + rows.error() + u'>';
        // QList::value() gives a default for a missing element, so a statement without rows, such
        // as a DELETE, reads as "<null>" just like a NULL in the first column.
        return rows.value().value(0).value(0).value_or(u"<null>"_s);
    }

private slots:
    // QTest runs this before the other slots and does not run them if it fails or skips.
    void initTestCase()
    {
        const QString problem = m_cluster.start({kTeacher});
        // Only missing PostgreSQL programs are a reason to skip. If they are there and the cluster
        // still does not start, that is a failure.
        if (!problem.isEmpty() && test::PrivateCluster::binDirectory().isEmpty())
            QSKIP(qPrintable(problem));
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        const Run made = createServer();
        QVERIFY2(made.code == 0, qPrintable(made.err));
        // The string for the seats is expected on the last line. Without trimmed() the final line
        // break would make the last element empty.
        const QStringList lines = made.out.trimmed().split(u'\n');
        QVERIFY2(lines.last().startsWith(u"server: "), qPrintable(made.out));
        // "server: " is 8 characters long, so the connection string starts at index 8.
        m_seat = lines.last().mid(8);
        QVERIFY(m_seat.contains(u"user=zant_seat"));
        QVERIFY(m_seat.contains(u"password="));
        // Opened without an end time, since begin() refuses on a closed exam and nearly all later
        // slots begin an attempt.
        const Run opened =
            runTool(QStringLiteral(ZANT_RESULTS_TOOL), {u"--server"_s, teacher(), u"--open"_s});
        QVERIFY2(opened.code == 0, qPrintable(opened.err));
    }

    // QTest calls this after the last slot, also when some of them failed, so the cluster does not
    // outlive the test.
    void cleanupTestCase() { m_cluster.stop(); }

    // With the seats' connection string nothing is read and nothing changes
    // but through the sitting's functions.
    void seatReadsAndChangesNothing_data()
    {
        QTest::addColumn<QString>("statement");
        // The list covers reading, changing, calling inner functions, creating objects and copying
        // out. Each statement has to name real tables, columns and functions: PostgreSQL reports a
        // misspelt one with a different code before it gets to the rights.
        const char *const statements[] = {
            "SELECT * FROM zant.bank_entry",
            "SELECT answer FROM zant.bank_entry",
            "SELECT * FROM zant.record",
            "SELECT * FROM zant.attempt",
            "SELECT surname FROM zant.attempt",
            "SELECT * FROM zant.answer",
            "SELECT * FROM zant.exam",
            "SELECT * FROM zant.admin_grant",
            "SELECT * FROM zant.password_change",
            "DELETE FROM zant.attempt",
            "DELETE FROM zant.bank_entry",
            "UPDATE zant.attempt SET score = 100",
            "UPDATE zant.exam SET is_open = true",
            "INSERT INTO zant.record VALUES ('admin', 'x')",
            "INSERT INTO zant.answer VALUES (1, 1, 1, 'A', true, now())",
            "TRUNCATE zant.attempt",
            "SELECT zant.open_exam(NULL)",
            "SELECT zant.close_exam()",
            "SELECT zant.grant_valid('\\x00')",
            "SELECT zant.draw_position(5)",
            "SELECT zant_crypto.gen_random_bytes(3)",
            "CREATE TABLE public.planted (x int)",
            "CREATE TEMP TABLE planted (x int)",
            "CREATE FUNCTION zant.planted() RETURNS int LANGUAGE sql AS 'SELECT 1'",
            "COPY zant.bank_entry TO STDOUT",
        };
        // The statement doubles as the row's name, so a failure in the log says which one was let
        // through.
        for (const char *statement : statements)
            QTest::newRow(statement) << QString::fromUtf8(statement);
    }

    void seatReadsAndChangesNothing()
    {
        QFETCH(QString, statement);
        const QString before = superuserValue(
            "SELECT (SELECT count(*) FROM zant.attempt) || '/' || "
            "(SELECT count(*) FROM zant.bank_entry) || '/' || (SELECT count(*) FROM zant.record) "
            "|| '/' || (SELECT sum(score) FROM zant.attempt)");
        const std::unique_ptr<Connection> seat = connect(m_seat);
        QVERIFY(seat);
        const QByteArray text = statement.toUtf8();
        const Expected<QList<Row>> rows = seat->run(text.constData());
        QVERIFY2(!rows, "the seat's role was allowed it");
        // The exact code matters. 42501 means that rights were missing, while a syntax error or an
        // unknown table would also fail the call but prove nothing about the role.
        QCOMPARE(rows.error(), u"сервер отказал: нет прав на это действие (код 42501)"_s);
        QCOMPARE(superuserValue("SELECT (SELECT count(*) FROM zant.attempt) || '/' || "
                                "(SELECT count(*) FROM zant.bank_entry) || '/' || "
                                "(SELECT count(*) FROM zant.record) || '/' || "
                                "(SELECT sum(score) FROM zant.attempt)"),
                 before);
    }

    // Another seat's attempt is out of reach without its token.
    void anotherAttemptNeedsItsToken()
    {
        const std::unique_ptr<Connection> seat = connect(m_seat);
        QVERIFY(seat);
        SeatCalls calls(*seat);
        const Expected<QByteArray> mine =
            calls.begin(u"Петров"_s, u"pc1"_s, u"petrov"_s, std::nullopt, 0, 0);
        QVERIFY2(mine, qPrintable(mine.error()));
        QByteArray guess = mine.value();
        // Flips the lowest bit of the first byte, for example 0x40 to 0x41. The token keeps its
        // length and differs from the real one in a single bit.
        guess[0] = static_cast<char>(guess[0] ^ 1);
        const Expected<ServerPress> pressed = calls.press(guess, 1, 0);
        QVERIFY(!pressed);
        QCOMPARE(pressed.error(), u"Попытка не найдена на сервере. Обратитесь к преподавателю."_s);
        // An unknown token is not an error here: the call succeeds and brings an empty outcome.
        // press() with the same token does fail.
        const Expected<std::optional<ServerOutcome>> outcome = calls.outcome(guess);
        QVERIFY2(outcome && !outcome.value(), "an outcome came for a guessed token");
        // Interrupting an unknown token succeeds too, so success alone says nothing. The press
        // with the real token on the next line shows that the real attempt was left running.
        QVERIFY(calls.interrupt(guess));
        QVERIFY(calls.press(mine.value(), 1, std::nullopt));
        QVERIFY(calls.interrupt(mine.value()));
        // The ending appears only now, after the interruption with the right token. An absent
        // outcome is replaced by an empty one, so it shows as a mismatch.
        QCOMPARE(calls.outcome(mine.value()).value().value_or(ServerOutcome{}).ending,
                 u"прервана"_s);
    }

    void surnameStoredAsTyped()
    {
        // Text that would end a quoted string and start a new statement if it were pasted into
        // SQL. The host "$1" and the account "\x00" below look like a parameter and a bytea
        // literal in the same way.
        const QString surname = u"'); DROP TABLE zant.attempt; --"_s;
        const std::unique_ptr<Connection> seat = connect(m_seat);
        QVERIFY(seat);
        SeatCalls calls(*seat);
        const Expected<QByteArray> token =
            calls.begin(surname, u"$1"_s, u"\\x00"_s, std::nullopt, 0, 0);
        QVERIFY2(token, qPrintable(token.error()));
        // The surname goes in as a parameter, while the other two are written as plain SQL
        // literals. A count of 1 means that all three were stored character for character.
        QCOMPARE(superuserValue("SELECT count(*) FROM zant.attempt WHERE surname = $1 AND "
                                "claimed_host = '$1' AND claimed_account = '\\x00'",
                                {surname.toUtf8()}),
                 u"1"_s);
        const Run listed = runTool(QStringLiteral(ZANT_RESULTS_TOOL),
                                   {u"--server"_s, teacher(), u"--attempts"_s, u"--csv"_s});
        QCOMPARE(listed.code, 0);
        // The surname holds no comma and no double quote, so it must stand in the CSV between its
        // two commas without quoting.
        QVERIFY2(listed.out.contains(u",'); DROP TABLE zant.attempt; --,"), qPrintable(listed.out));
    }

    // The server's draw shows every entry once, and its captions, its end
    // and its score and grade are the in-process engine's for the same
    // answers and the same draws.
    void drawAndScoreMatchTheEngine_data()
    {
        // An answer is right when the number of the press that showed the question divides by
        // rightEvery, and 1 makes them all right. With 5 questions and 2, the questions of presses
        // 2 and 4 are answered rightly and those of 1, 3 and 5 wrongly.
        QTest::addColumn<double>("count");
        QTest::addColumn<int>("rightEvery");
        QTest::newRow("0 questions") << 0.0 << 1;
        QTest::newRow("1 question, right") << 1.0 << 1;
        QTest::newRow("5 questions, every other right") << 5.0 << 2;
        QTest::newRow("20 questions, 17 right") << 20.0 << 7;
        QTest::newRow("111 questions, all right") << 111.0 << 1;
        // No whole number of questions equals 5.5, so the attempt goes on until each entry of the
        // bank has been shown.
        QTest::newRow("5.5 questions: the bank runs dry") << 5.5 << 3;
    }

    // Plays one attempt on both sides in step. The server goes first, the entry it showed is
    // looked up among those left, and its position is fed to the engine as the next random draw.
    // Both then show the same entry, so captions, end, score and grade can be compared directly.
    void drawAndScoreMatchTheEngine()
    {
        QFETCH(double, count);
        QFETCH(int, rightEvery);
        // Indexes into this list are the common language of the test: remaining and shown hold
        // them, and the engine's shownEntry is compared with them.
        const QList<BankEntry> bank = compiledBankEntries();
        const std::unique_ptr<Connection> seat = connect(m_seat);
        QVERIFY(seat);
        SeatCalls calls(*seat);
        // The count and the limit take effect only with a grant. The limit of 3600 seconds is
        // there to keep the deadline away from the run.
        const Expected<std::optional<QByteArray>> grant = calls.checkPassword(kAdminPassword);
        QVERIFY2(grant && grant.value(), qPrintable(grant.error()));
        const Expected<QByteArray> token =
            calls.begin(u"Сверка"_s, u"pc"_s, u"acc"_s, grant.value(), count, 3600);
        QVERIFY2(token, qPrintable(token.error()));

        QuestionBank engineBank;
        buildQuestionBank(engineBank);
        ScriptedSource source;
        TestRun run(engineBank, source);
        // Indexes of the entries not yet shown, kept in bank order. A draw is a position in this
        // list and not a bank index: after position 1 is taken from 0, 1, 2, 3, the list is 0, 2,
        // 3 and position 1 means entry 2.
        QList<int> remaining;
        for (int i = 0; i < bank.size(); ++i)
            remaining.append(i);
        QSet<int> shown;
        // Empty for the first press, which shows a question before there is anything to answer.
        std::optional<int> selected;
        // The option texts of the last question shown. The engine receives them with the next
        // press, so they are updated only after both sides have answered the current one.
        std::array<QString, 4> displayed;
        // A limit that stops the loop if neither side ends the test. The longest counted row, 111
        // questions, takes 112 presses: one to begin and one for each answer.
        for (int press = 1; press <= 200; ++press) {
            const Expected<ServerPress> step = calls.press(token.value(), press, selected);
            QVERIFY2(step, qPrintable(step.error()));
            // The engine draws what the server drew.
            int position = 0;
            // The press that ends the test brings no question, so there is nothing to look up or
            // dereference, and position keeps its 0.
            if (!step.value().testEnded) {
                // The question and all four options are compared, so entries that share a question
                // text are still told apart.
                const auto found = std::find_if(remaining.begin(), remaining.end(), [&](int i) {
                    const BankEntry &e = bank[i];
                    return e.question == *step.value().question &&
                           e.optionA == step.value().options[0] &&
                           e.optionB == step.value().options[1] &&
                           e.optionC == step.value().options[2] &&
                           e.optionD == step.value().options[3];
                });
                // Entries already shown have been taken out of remaining, so a repeated one is
                // missing here just like one that is not in the bank.
                QVERIFY2(found != remaining.end(), "the server showed an entry twice or unknown");
                position = static_cast<int>(found - remaining.begin());
                QVERIFY(!shown.contains(*found));
                shown.insert(*found);
            }
            // Both values are set before run.press(), because the draw takes place inside it and
            // needs the counter from before the press.
            source.counter = run.drawCounter();
            source.positions = {position};
            PressInput input;
            // The server takes an option as 0 to 3 and the engine as a Letter. The cast relies on
            // the enumerators having the same values in the same order.
            input.selected =
                selected ? std::optional<Letter>(static_cast<Letter>(*selected)) : std::nullopt;
            input.displayedOptions = displayed;
            input.questionCount = count;
            const PressOutcome engine = run.press(input);
            QCOMPARE(step.value().caption, engine.caption);
            QCOMPARE(step.value().testEnded, engine.testEnded);
            QCOMPARE(step.value().selectOptionA, engine.selectOptionA);
            // Leaves before shownEntry is dereferenced, since no new entry follows the last
            // answer.
            if (engine.testEnded)
                break;
            // Confirms that the scripted fraction led the engine to the intended entry. If it did
            // not, the two sides would drift apart and later mismatches would be hard to trace.
            QCOMPARE(*engine.shownEntry, remaining[position]);
            const BankEntry &entry = bank[remaining[position]];
            // Has to come after the last use of remaining[position], as the removal moves the
            // following entries down by one.
            remaining.removeAt(position);
            displayed = {entry.optionA, entry.optionB, entry.optionC, entry.optionD};
            // entry.answer holds the text of the right option and not its letter, so the index is
            // found by comparing texts.
            const int right = static_cast<int>(
                std::find(displayed.begin(), displayed.end(), entry.answer) - displayed.begin());
            // The wrong choice is the option after the right one, wrapping round: if 3 is right, 0
            // is sent.
            selected = press % rightEvery == 0 || rightEvery == 1 ? right : (right + 1) % 4;
        }
        // Tells a test that ended from a loop that ran through its 200 presses.
        QVERIFY2(run.hasEnded(), "the test did not end");
        const Expected<std::optional<ServerOutcome>> outcome = calls.outcome(token.value());
        QVERIFY2(outcome && outcome.value(), qPrintable(outcome.error()));
        QCOMPARE(outcome.value()->score.value_or(-1), run.score());
        QCOMPARE(outcome.value()->grade, gradeFor(run.score(), count));
        QCOMPARE(outcome.value()->ending, u"последний вопрос"_s);
        // With 5.5 the whole bank must have been shown. Otherwise it is exactly the count,
        // including an empty set for 0 questions.
        QCOMPARE(shown.size(),
                 count == 5.5 ? qsizetype{bank.size()} : static_cast<qsizetype>(count));
    }

    void settingsOnlyAfterThePassword()
    {
        const std::unique_ptr<Connection> seat = connect(m_seat);
        QVERIFY(seat);
        SeatCalls calls(*seat);
        // Differs from the right password only in the case of its first letter. A wrong password
        // is a successful call with an empty grant, so both parts of the result are checked.
        const Expected<std::optional<QByteArray>> wrong = calls.checkPassword(u"пароль1"_s);
        QVERIFY2(wrong && !wrong.value(), "a wrong password let the administrator in");
        const Expected<std::optional<QByteArray>> right = calls.checkPassword(kAdminPassword);
        QVERIFY2(right && right.value(), qPrintable(right.error()));
        QVERIFY(calls.begin(u"Админ"_s, u"pc"_s, u"acc"_s, right.value(), 3, 60));
        // The same grant a second time: begin() uses it up, so each attempt with its own settings
        // needs a new password check.
        const Expected<QByteArray> again =
            calls.begin(u"Админ"_s, u"pc"_s, u"acc"_s, right.value(), 3, 60);
        QVERIFY2(!again, "one password check gave the settings to two attempts");
        // The spent grant is the server's decision, said as it words it.
        QCOMPARE(seatSentence(again.error()),
                 u"Настройки не приняты: пароль администратора проверен больше часа назад или "
                 u"уже использован. Запустите программу снова."_s);
        // Without a grant the 111 and 0 passed here are ignored and the server's own settings are
        // stored, which are 20 questions and 900 seconds at this point.
        const Expected<QByteArray> plain =
            calls.begin(u"Экзаменуемый"_s, u"pc"_s, u"acc"_s, std::nullopt, 111, 0);
        QVERIFY2(plain, qPrintable(plain.error()));
        QCOMPARE(superuserValue("SELECT question_count || '/' || time_limit FROM zant.attempt "
                                "WHERE surname = 'Экзаменуемый'"),
                 u"20/900"_s);
        // The earlier grant is spent, so the password is checked anew. Otherwise the refusal would
        // be about the grant and not about 112, which is one above the largest count allowed.
        const Expected<QByteArray> tooMany = calls.begin(
            u"Админ"_s, u"pc"_s, u"acc"_s, calls.checkPassword(kAdminPassword).value(), 112, 60);
        QCOMPARE(tooMany.error(), u"Количество вопросов не может быть больше 111"_s);
    }

    void passwordChangeStoresTheRightRecord()
    {
        const std::unique_ptr<Connection> seat = connect(m_seat);
        QVERIFY(seat);
        SeatCalls calls(*seat);
        // Two arbitrary bytes in place of a grant, to show that the call itself asks for a valid
        // one.
        QVERIFY2(!calls.changePassword("\x01\x02", u"новый"_s, u"12345"_s),
                 "a change without the administrator's password went through");
        const QByteArray grant = calls.checkPassword(kAdminPassword).value().value_or(QByteArray());
        const Expected<QString> matched = calls.changePassword(grant, u"новый"_s, u"12345"_s);
        QVERIFY2(matched, qPrintable(matched.error()));
        // crypt() with a stored record as its salt gives that same record back when the password
        // fits, so "t" means that the record belongs to the new password.
        QCOMPARE(superuserValue("SELECT zant_crypto.crypt('новый', $1) = $1",
                                {matched.value().toUtf8()}),
                 u"t"_s);
        // The same grant serves a second time, because changing a password does not use it up as
        // begin() does. The wrong confirmation, 12346 for 12345, is not reported as an error
        // either: the call succeeds and returns a record for 999.
        const Expected<QString> missed = calls.changePassword(grant, u"новый"_s, u"12346"_s);
        QVERIFY2(missed, qPrintable(missed.error()));
        QCOMPARE(
            superuserValue("SELECT zant_crypto.crypt('999', $1) = $1", {missed.value().toUtf8()}),
            u"t"_s);
        // The other half of the check: the password that was asked for must not open the record
        // returned after a wrong confirmation.
        QCOMPARE(
            superuserValue("SELECT zant_crypto.crypt('новый', $1) = $1", {missed.value().toUtf8()}),
            u"f"_s);
    }

    void closedExamRefusesToBegin()
    {
        const Run closed =
            runTool(QStringLiteral(ZANT_RESULTS_TOOL), {u"--server"_s, teacher(), u"--close"_s});
        QVERIFY2(closed.code == 0, qPrintable(closed.err));
        const std::unique_ptr<Connection> seat = connect(m_seat);
        QVERIFY(seat);
        SeatCalls calls(*seat);
        // The seat asks first, as the password window does, and the server
        // refuses the attempt anyway.
        QCOMPARE(examState(calls), u"закрыт"_s);
        // begin() is tried although examOpen() has said no, because the refusal must not depend on
        // the seat asking first.
        const Expected<QByteArray> refused =
            calls.begin(u"Опоздавший"_s, u"pc"_s, u"acc"_s, std::nullopt, 0, 0);
        QCOMPARE(refused.error(), examClosedMessage());
        // seatSentence() must leave this text as it is, since it is a decision of the server and
        // not a failure to reach it.
        QCOMPARE(seatSentence(refused.error()), examClosedMessage());
        // An exam opened with an end in the past counts as closed, so the end time is compared
        // with the clock and the open flag alone is not enough.
        const Run past =
            runTool(QStringLiteral(ZANT_RESULTS_TOOL), {u"--server"_s, teacher(), u"--open"_s,
                                                        u"--until"_s, u"2000-01-01T00:00:00"_s});
        QVERIFY2(past.code == 0, qPrintable(past.err));
        QCOMPARE(examState(calls), u"закрыт"_s);
        QCOMPARE(calls.begin(u"Опоздавший"_s, u"pc"_s, u"acc"_s, std::nullopt, 0, 0).error(),
                 examClosedMessage());
        const Run later =
            runTool(QStringLiteral(ZANT_RESULTS_TOOL), {u"--server"_s, teacher(), u"--open"_s,
                                                        u"--until"_s, u"2999-01-01T00:00:00"_s});
        QVERIFY2(later.code == 0, qPrintable(later.err));
        QCOMPARE(examState(calls), u"открыт"_s);
        // Opens the exam again without an end, which the slots after this one need.
        const Run opened =
            runTool(QStringLiteral(ZANT_RESULTS_TOOL), {u"--server"_s, teacher(), u"--open"_s});
        QVERIFY2(opened.code == 0, qPrintable(opened.err));
        QCOMPARE(examState(calls), u"открыт"_s);
        QVERIFY(calls.begin(u"Вовремя"_s, u"pc"_s, u"acc"_s, std::nullopt, 0, 0));
    }

    // A seat that cannot reach the server says why in Russian whatever the
    // account's language: libpq would speak Russian here (LANGUAGE=ru), and
    // its words would otherwise reach the box.
    void unreachableServerSaysWhy_data()
    {
        QTest::addColumn<QString>("conninfo");
        QTest::addColumn<QString>("reason");
        // A folder that does not exist under the real socket directory, so there is no socket to
        // find even though the cluster is running.
        QTest::newRow("no server in the socket folder")
            << u"host=%1/nowhere port=%2 user=zant_seat dbname=zant_test"_s
                   .arg(m_cluster.socketDirectory())
                   .arg(m_cluster.port())
            << u"сервер не запущен или не принимает соединения"_s;
        QTest::newRow("TCP port closed") << u"host=127.0.0.1 port=1 user=zant_seat"_s
                                         << u"сервер не запущен или не принимает соединения"_s;
        // libpq takes the last value when a keyword is repeated, so adding to m_seat replaces its
        // password. The next row replaces the database name in the same way.
        QTest::newRow("the seat's password wrong")
            << m_seat + u" password=wrong"_s << u"сервер не принял пароль этого компьютера"_s;
        QTest::newRow("no database")
            << m_seat + u" dbname=zant_missing"_s << u"на сервере нет базы данных теста"_s;
        QTest::newRow("a mistyped string")
            << m_seat + u" hots=x"_s << u"строка соединения с сервером в настройках неверна"_s;
    }

    void unreachableServerSaysWhy()
    {
        QFETCH(QString, conninfo);
        QFETCH(QString, reason);
        // qgetenv() gives a null array for an unset variable and an empty one for a variable set
        // to nothing. The guard below needs that difference to put back the exact state.
        const QByteArray earlier = qgetenv("LANGUAGE");
        qputenv("LANGUAGE", "ru");
        // A failed QVERIFY2 or QCOMPARE returns at once, so the variable is restored by a guard
        // and not by a last line that might be passed over.
        const auto restore = qScopeGuard([&] {
            if (earlier.isNull())
                qunsetenv("LANGUAGE");
            else
                qputenv("LANGUAGE", earlier);
        });
        const Expected<std::unique_ptr<Connection>> opened = Connection::open(conninfo);
        QVERIFY2(!opened, "the connection was made");
        QCOMPARE(opened.error(), reason);
        // The bare reason must also be recognised as one of an unreachable server and get the
        // sentence that goes with it.
        QCOMPARE(seatSentence(opened.error()), unreachableMessage(reason));
    }

    // A statement the server cancels at its timeout is a server that did
    // not answer in time; the next call connects anew and goes through.
    void statementTimeoutSaysSo()
    {
        // Opened directly because connect() takes no limits. The statement limit has to be shorter
        // than the five seconds of pg_sleep() below.
        Expected<std::unique_ptr<Connection>> opened = Connection::open(m_seat, Limits{5, 200});
        QVERIFY2(opened, qPrintable(opened.error()));
        const Expected<QList<Row>> slept = opened.value()->run("SELECT pg_sleep(5)");
        QCOMPARE(slept.error(), u"сервер не ответил вовремя"_s);
        // Uses the same Connection object on purpose: a timeout must not leave it unusable.
        QVERIFY2(opened.value()->run("SELECT 1"), "the call after the timeout failed");
    }

    // Ten wrong passwords in ten minutes lock the check: the seat shows the
    // server's own sentence, not «Сервер теста недоступен», and even the
    // right password is refused until the failures are older.
    void lockedOutPasswordCheck()
    {
        // Earlier slots have tried a wrong password too. Cleared first, the count starts from zero
        // and the lock falls exactly after the tenth attempt below.
        superuserValue("DELETE FROM zant.password_failure");
        // Later slots check the right password and would be refused while the lock holds. The
        // guard lifts it even if a check here fails.
        const auto unlock =
            qScopeGuard([&] { superuserValue("DELETE FROM zant.password_failure"); });
        const std::unique_ptr<Connection> seat = connect(m_seat);
        QVERIFY(seat);
        SeatCalls calls(*seat);
        // All ten attempts, the tenth included, must still be answered as a plain wrong password.
        // The lock shows only on the eleventh call.
        for (int attempt = 1; attempt <= 10; ++attempt) {
            const Expected<std::optional<QByteArray>> wrong = calls.checkPassword(u"неверный"_s);
            QVERIFY2(wrong && !wrong.value(), qPrintable(wrong.error()));
        }
        const QString locked = u"Слишком много неверных паролей за 10 минут. Попробуйте позже."_s;
        const Expected<std::optional<QByteArray>> right = calls.checkPassword(kAdminPassword);
        QCOMPARE(right.error(), locked);
        QCOMPARE(seatSentence(right.error()), locked);
    }

    // The seat's clocks ten times slow: to it 0.15 s pass while the server
    // counts 1.5 s, past the deadline of a 0-second limit (one second after
    // the first press). The late answer is not recorded and the attempt
    // ends «время истекло».
    void lateAnswerRefusedWhenTheSeatClockIsSlow()
    {
        const QString faketime = QStandardPaths::findExecutable(u"faketime"_s);
        if (faketime.isEmpty())
            QSKIP("faketime (libfaketime) is not installed; scripts/install-deps.sh --tests "
                  "installs it");
        // The clock prefix applies to the probe alone, while the server keeps real time. The
        // arguments ask for 5 questions, a limit of 0 and a wait of 150 ms by the probe's clock.
        const Run probe = runTool(QStringLiteral(ZANT_SEAT_PROBE),
                                  {m_seat, kAdminPassword, u"5"_s, u"0"_s, u"150"_s}, {},
                                  {faketime, u"-f"_s, u"+0 x0.1"_s});
        QVERIFY2(probe.code == 0, qPrintable(probe.err));
        QVERIFY2(probe.out.contains(u"ended: true"), qPrintable(probe.out));
        const QString waited = probe.out.section(u"waited_ms: "_s, 1).section(u'\n', 0, 0);
        // Shows that the slow clock really worked: by its own count the probe waited less than the
        // second it had. Without this check, a probe that simply waited too long would pass as
        // well.
        QVERIFY2(waited.toInt() < 1000, qPrintable(probe.out));
        const QString token = probe.out.section(u"attempt: "_s, 1).section(u'\n', 0, 0);
        // Builds the text form of a bytea, "\x" and hex digits. The attempt is found by the
        // SHA-256 digest of its token, which is what the table holds.
        const QByteArray digest = "\\x" + QByteArray::fromHex(token.toLatin1()).toHex();
        // The number after the slash counts the stored answers, so 0 shows that the late press
        // left none behind.
        QCOMPARE(superuserValue("SELECT a.ending || '/' || (SELECT count(*) FROM zant.answer n "
                                "WHERE n.attempt_id = a.id) FROM zant.attempt a "
                                "WHERE token_digest = zant_crypto.digest($1::bytea, 'sha256')",
                                {digest}),
                 u"время истекло/0"_s);
        const Run listed = runTool(QStringLiteral(ZANT_RESULTS_TOOL),
                                   {u"--server"_s, teacher(), u"--attempts"_s, u"--csv"_s});
        QVERIFY2(listed.out.contains(u",Медленные часы,probe (сервер:"), qPrintable(listed.out));
        QVERIFY2(listed.out.contains(u",0,0,2,время истекло,"), qPrintable(listed.out));
    }

    // The teacher's role reads the attempts but never a record or a token.
    void teacherReadsNoRecord()
    {
        const std::unique_ptr<Connection> db = connect(teacher());
        QVERIFY(db);
        QVERIFY(db->run("SELECT count(*) FROM zant.attempt"));
        QVERIFY(!db->run("SELECT * FROM zant.record"));
        // Rights go by column: counting the attempts is allowed two lines above, but naming the
        // token's digest is refused.
        QVERIFY(!db->run("SELECT token_digest FROM zant.attempt"));
        QVERIFY(!db->run("DELETE FROM zant.answer"));
        QVERIFY(!db->run("SELECT zant.check_password('x')"));
    }

    void exportedFilesAreTheSeatsFiles()
    {
        const std::unique_ptr<Connection> seat = connect(m_seat);
        QVERIFY(seat);
        SeatCalls calls(*seat);
        // One question only, so the second press ends the attempt and gives it a result to export.
        const Expected<QByteArray> token = calls.begin(
            u"Экспорт"_s, u"pc"_s, u"acc"_s, calls.checkPassword(kAdminPassword).value(), 1, 60);
        QVERIFY2(token, qPrintable(token.error()));
        QVERIFY(calls.press(token.value(), 1, std::nullopt));
        QVERIFY(calls.press(token.value(), 2, 1));
        const Expected<std::optional<ServerOutcome>> outcome = calls.outcome(token.value());
        QVERIFY(outcome && outcome.value());
        QTemporaryDir folder;
        const Run exported =
            runTool(QStringLiteral(ZANT_RESULTS_TOOL),
                    {u"--server"_s, teacher(), u"--export-files"_s, folder.path()});
        QVERIFY2(exported.code == 0, qPrintable(exported.err));
        QFile file(folder.filePath(resultsFileName(u"Экспорт"_s)));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The expected bytes come from the seat's own function for results files. Score and grade
        // are taken from the outcome, so it does not matter whether option B was right.
        QCOMPARE(file.readAll(),
                 resultsFileContent(u"Экспорт"_s,
                                    QString::number(outcome.value()->score.value_or(-1)),
                                    QString::number(outcome.value()->grade)));
        const Run table =
            runTool(QStringLiteral(ZANT_RESULTS_TOOL), {u"--server"_s, teacher(), u"--csv"_s});
        QVERIFY2(table.out.contains(u"Экспорт,%1,%2"_s.arg(outcome.value()->score.value_or(-1))
                                        .arg(outcome.value()->grade)),
                 qPrintable(table.out));
    }

    // The item analysis counts what the server recorded: every confirmed
    // answer of a finished attempt, right or not; the page is written whole.
    void itemsAndPageFromTheServer()
    {
        const Run items = runTool(QStringLiteral(ZANT_RESULTS_TOOL),
                                  {u"--server"_s, teacher(), u"--items"_s, u"--csv"_s});
        QVERIFY2(items.code == 0, qPrintable(items.err));
        int asked = 0;
        int right = 0;
        const QStringList rows = items.out.split(u"\r\n"_s, Qt::SkipEmptyParts);
        // Row 0 is the header and is passed over. Fields 1 and 2 are read as the number of times
        // asked and answered rightly.
        for (qsizetype i = 1; i < rows.size(); ++i) {
            asked += rows[i].section(u',', 1, 1).toInt();
            right += rows[i].section(u',', 2, 2).toInt();
        }
        // Recomputes the totals from the tables. Only answers with a chosen option count, and only
        // in attempts that ended by the last question or by time, so interrupted attempts and
        // those in progress stay out on both sides.
        QCOMPARE(u"%1/%2"_s.arg(asked).arg(right),
                 superuserValue("SELECT count(*) || '/' || sum(n.correct::int) FROM zant.answer n "
                                "JOIN zant.attempt a ON a.id = n.attempt_id WHERE n.chosen IS NOT "
                                "NULL AND a.first_press IS NOT NULL AND "
                                "zant.ending_now(a.ending, a.deadline) IN ('последний вопрос', "
                                "'время истекло')"));
        // Rests on the attempts that drawAndScoreMatchTheEngine() finished, so this slot does not
        // pass when run alone.
        QVERIFY(asked > 0);
        QTemporaryDir folder;
        const QString page = folder.filePath(u"report.html"_s);
        const Run html = runTool(QStringLiteral(ZANT_RESULTS_TOOL),
                                 {u"--server"_s, teacher(), u"--html"_s, page});
        QVERIFY2(html.code == 0, qPrintable(html.err));
        QFile file(page);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.contains("<svg"));
        // The surname under which drawAndScoreMatchTheEngine() began its attempts.
        QVERIFY(bytes.contains(QStringLiteral("Сверка").toUtf8()));
    }

    void watchShowsSittingsInProgress()
    {
        const std::unique_ptr<Connection> seat = connect(m_seat);
        QVERIFY(seat);
        SeatCalls calls(*seat);
        const Expected<QByteArray> token =
            calls.begin(u"Наблюдаемый"_s, u"pc7"_s, u"acc"_s,
                        calls.checkPassword(kAdminPassword).value(), 10, 600);
        QVERIFY2(token, qPrintable(token.error()));
        QVERIFY(calls.press(token.value(), 1, std::nullopt));
        // Answers the first question, which brings up the second: hence "вопрос 2 из 10" in the
        // watch.
        QVERIFY(calls.press(token.value(), 2, 0));
        // One round makes the tool print the table once and return, so that the test can read its
        // output.
        const Run watched =
            runTool(QStringLiteral(ZANT_RESULTS_TOOL),
                    {u"--server"_s, teacher(), u"--watch"_s, u"--watch-rounds"_s, u"1"_s});
        QVERIFY2(watched.code == 0, qPrintable(watched.err));
        // The time left is matched only as far as "10:0", because the last digit depends on how
        // quickly the tool is started.
        QVERIFY2(watched.out.contains(u"Наблюдаемый | pc7 (сервер: локальный сокет) | вопрос 2 из "
                                      u"10 | осталось 10:0"),
                 qPrintable(watched.out));
        // Ends the sitting, so that it is not left in progress, and lets the list show the change
        // to "прервана".
        QVERIFY(calls.interrupt(token.value()));
        const Run after = runTool(QStringLiteral(ZANT_RESULTS_TOOL),
                                  {u"--server"_s, teacher(), u"--attempts"_s, u"--csv"_s});
        QVERIFY2(after.out.contains(u",Наблюдаемый,") && after.out.contains(u",прервана,"),
                 qPrintable(after.out));
    }

    // The server stopped as by a crash in the middle of a test loses no
    // confirmed answer, and the sitting goes on where it was: the press whose
    // reply was lost, made again, shows the same question and counts once.
    void immediateRestartLosesNothingConfirmed()
    {
        const std::unique_ptr<Connection> seat = connect(m_seat);
        QVERIFY(seat);
        SeatCalls calls(*seat);
        const Expected<QByteArray> token =
            calls.begin(u"Перезапуск"_s, u"pc"_s, u"acc"_s,
                        calls.checkPassword(kAdminPassword).value(), 5, 600);
        QVERIFY2(token, qPrintable(token.error()));
        Expected<ServerPress> last = calls.press(token.value(), 1, std::nullopt);
        // Stops at the first failure and keeps it in last, so that its error reaches the message
        // below. Presses 2 and 3 send options 2 and 3.
        for (int press = 2; press <= 3 && last; ++press)
            last = calls.press(token.value(), press, press % 4);
        QVERIFY2(last, qPrintable(last.error()));
        const QString restarted = m_cluster.restartImmediately();
        QVERIFY2(restarted.isEmpty(), qPrintable(restarted));
        // The first call finds the connection gone, as a seat's would; the
        // seat says so and tries again, and the next call connects anew.
        const Expected<ServerPress> lost = calls.press(token.value(), 3, 3);
        QVERIFY2(!lost, "a call over the dead connection did not fail");
        QVERIFY2(lost.error().startsWith(u"соединение с сервером потеряно"),
                 qPrintable(lost.error()));
        // The same number again over the new connection. The server knows the press by its number
        // and gives the earlier reply instead of moving on.
        const Expected<ServerPress> again = calls.press(token.value(), 3, 3);
        QVERIFY2(again, qPrintable(again.error()));
        QCOMPARE(again.value().caption, last.value().caption);
        QCOMPARE(again.value().question, last.value().question);
        QCOMPARE(again.value().options, last.value().options);
        // Presses 2 and 3 each confirmed an answer. A 3 here would mean that the repeated press
        // was counted again, and a 1 that the restart lost an answer.
        QCOMPARE(superuserValue("SELECT count(*) FROM zant.answer n JOIN zant.attempt a ON "
                                "a.id = n.attempt_id WHERE a.surname = 'Перезапуск'"),
                 u"2"_s);
        Expected<ServerPress> next = calls.press(token.value(), 4, 0);
        // Press 4 answered the third question, so 5 and 6 answer the last two and the sixth press
        // ends the test.
        for (int press = 5; press <= 6 && next; ++press)
            next = calls.press(token.value(), press, 0);
        QVERIFY2(next && next.value().testEnded, qPrintable(next.error()));
        // min() is there only because the query counts rows: all of them belong to one attempt and
        // carry the same ending.
        QCOMPARE(superuserValue("SELECT count(*) || '/' || min(a.ending) FROM zant.answer n "
                                "JOIN zant.attempt a ON a.id = n.attempt_id "
                                "WHERE a.surname = 'Перезапуск'"),
                 u"5/последний вопрос"_s);
    }

    // A seat records the server in its installation: the key Server beside
    // the keys already there, the file still its owner's alone.
    void serverIsRecordedInTheInstallation()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(u"installation.ini"_s);
        QFile existing(path);
        QVERIFY(existing.open(QIODevice::WriteOnly));
        // A key that must still be there after the tool has written its own.
        existing.write("[General]\nResultsDirectory=/srv/r\n");
        existing.close();
        const Run recorded =
            runTool(QStringLiteral(ZANT_SETUP_TOOL), {u"--server"_s, m_seat, u"--config"_s, path});
        QVERIFY2(recorded.code == 0, qPrintable(recorded.err));
        const QSettings settings(path, QSettings::IniFormat);
        QCOMPARE(settings.value(u"Server"_s).toString(), m_seat);
        QCOMPARE(settings.value(u"ResultsDirectory"_s).toString(), u"/srv/r"_s);
        // Both read bits are masked out together and the result must be empty, since the file now
        // holds the seat's password.
        QCOMPARE(QFile::permissions(path) & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
                 QFileDevice::Permissions());
        // --server and --bank are not accepted together, and the exit code for that is 2.
        const Run refused =
            runTool(QStringLiteral(ZANT_SETUP_TOOL), {u"--server"_s, m_seat, u"--bank"_s, path});
        QCOMPARE(refused.code, 2);
    }

    // Last: set up again, the attempts stay and the new seat password works
    // while the old one no longer does.
    void createServerAgainKeepsAttempts()
    {
        const QString before = superuserValue("SELECT count(*) FROM zant.attempt");
        // Without at least one attempt, the later comparison of the counts would hold even if the
        // set-up emptied the table.
        QVERIFY(before.toInt() > 0);
        // A database made before the seats asked whether the exam is open:
        // the seat's question is refused as a server set up wrong, and the
        // set-up run again adds the function.
        superuserValue("DROP FUNCTION zant.exam_open()");
        {
            // Held in a block of its own so that this connection is closed before the set-up runs
            // again.
            const std::unique_ptr<Connection> old = connect(m_seat);
            QVERIFY(old);
            SeatCalls calls(*old);
            const QString refused = examState(calls);
            QCOMPARE(refused,
                     u"сервер отказал: база данных теста на сервере устарела или не создана "
                     u"(код 42883)"_s);
            // The refusal is a fault of the server's set-up, so the sentence says that the server
            // cannot hold the test and not that it is out of reach.
            QCOMPARE(seatSentence(refused), u"Сервер теста не может провести тест: "_s + refused +
                                                u". Обратитесь к преподавателю."_s);
        }
        // The changed question count shows that a second run does apply new settings while it
        // leaves the attempts alone.
        const Run again = createServer({u"--question-count"_s, u"7"_s});
        QVERIFY2(again.code == 0, qPrintable(again.err));
        QCOMPARE(superuserValue("SELECT count(*) FROM zant.attempt"), before);
        QCOMPARE(superuserValue("SELECT question_count FROM zant.exam"), u"7"_s);
        const QString seat = again.out.trimmed().split(u'\n').last().mid(8);
        QVERIFY(seat != m_seat);
        QVERIFY2(!Connection::open(m_seat), "the old seat password still opens the server");
        const std::unique_ptr<Connection> renewed = connect(seat);
        QVERIFY(renewed);
        SeatCalls calls(*renewed);
        // Covers two things: the dropped function is back, and the exam is still open after the
        // second set-up.
        QCOMPARE(examState(calls), u"открыт"_s);
        // The set-up run again must not have widened the seat's rights along with its new
        // password.
        QCOMPARE(renewed->run("SELECT * FROM zant.exam").error(),
                 u"сервер отказал: нет прав на это действие (код 42501)"_s);
        // Keeps m_seat usable for a slot added after this one, as the old string no longer opens
        // the server.
        m_seat = seat;
    }
};

QTEST_GUILESS_MAIN(TestServer)
#include "tst_server.moc"
