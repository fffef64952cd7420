// How a failed call reads: the facts libpq and the server give, as the
// client library words them and as a seat shows them. No server here; the
// real failures are tst_server's.

#include "server/connection.h"

#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace zant::server;

// Turns hand-made facts of failed calls into text and checks the wording at three stages:
// failureText() gives the bare reason, failureKind() reads the kind back from that reason, and
// seatSentence() makes the sentence for the seat. Two small builders make the facts, one for a
// connection that did not open and one for a statement the server refused. failureReads_data()
// lays them out in three tables, one per kind, and failureReads() puts each row through the same
// checks. Rows share no state, so one can be added or moved without touching the others.
Q_DECLARE_METATYPE(FailureKind)

namespace {

// Fills in libpq's message and the connecting flag but no SQLSTATE, so the reason has to be found
// in the words of the message.
FailureFacts connecting(const char *libpq)
{
    FailureFacts facts;
    facts.libpqMessage = libpq;
    facts.connecting = true;
    return facts;
}

// Here the SQLSTATE is known. The message is given twice, once bare and once behind "ERROR:  " as
// libpq prints it, so that the facts agree with each other as they would after a real refusal.
FailureFacts refused(const char *state, const QString &message = {})
{
    FailureFacts facts;
    facts.state = state;
    facts.serverMessage = message;
    facts.libpqMessage = "ERROR:  " + message.toUtf8();
    return facts;
}

} // namespace

class TestFailureText : public QObject
{
    Q_OBJECT

private slots:
    // QTest calls this before failureReads() and runs that slot once for each row added here.
    // Three groups of rows follow, and the group decides the expected kind and how the shown
    // sentence is built from the bare reason.
    void failureReads_data()
    {
        // QFETCH finds the columns by these names and types, and the << chains below fill them in
        // this order. A change here has to be made in all three loops and in failureReads().
        QTest::addColumn<FailureFacts>("facts");
        QTest::addColumn<QString>("text");
        QTest::addColumn<FailureKind>("kind");
        QTest::addColumn<QString>("shown");

        // The template supplies the full stop after the reason, so a reason must come without one.
        // A reason ending in a full stop would give "..", which failureReads() rejects.
        const auto unreachable = [](const QString &reason) {
            return u"Сервер теста недоступен: %1. Обратитесь к преподавателю."_s.arg(reason);
        };
        // For the reason "сервер отказал (код XX000)" this gives "Сервер теста не может провести
        // тест: сервер отказал (код XX000). Обратитесь к преподавателю."
        const auto fault = [](const QString &reason) {
            return u"Сервер теста не может провести тест: %1. Обратитесь к преподавателю."_s.arg(
                reason);
        };
        // Several messages lead to one reason: a missing socket and a refused port both read as a
        // server that is not running. The Russian rows show that the match must not depend on the
        // server speaking English. "unknown words" holds the fallback: a message that fits nothing
        // gets a general reason and is not passed on as it stands.
        const struct
        {
            const char *name;
            // The "connection broke" row fills this by position because neither builder sets the
            // last flag. Moving a member of FailureFacts would silently shift those values.
            FailureFacts facts;
            // The bare reason, without a capital letter or a final full stop, since it is set into
            // the middle of a sentence.
            QString text;
        } unreachables[] = {
            {"no socket",
             connecting("connection to server on socket \"/tmp/x/.s.PGSQL.1\" failed: No such "
                        "file or directory\n\tIs the server running locally and accepting "
                        "connections on that socket?\n"),
             u"сервер не запущен или не принимает соединения"_s},
            {"port closed",
             connecting("connection to server at \"127.0.0.1\", port 1 failed: Connection "
                        "refused\n\tIs the server running on that host and accepting TCP/IP "
                        "connections?\n"),
             u"сервер не запущен или не принимает соединения"_s},
            {"unknown host",
             connecting("could not translate host name \"nowhere.invalid\" to address: Name or "
                        "service not known\n"),
             u"имя сервера не найдено"_s},
            {"no route",
             connecting("connection to server at \"10.1.1.1\", port 5432 failed: No route to "
                        "host\n"),
             u"сеть до сервера недоступна"_s},
            {"connect timeout",
             connecting("connection to server at \"10.1.1.1\", port 5432 failed: timeout "
                        "expired\n"),
             u"сервер не ответил вовремя"_s},
            {"seat password wrong",
             connecting("connection to server on socket \"/tmp/x/.s.PGSQL.5432\" failed: FATAL: "
                        " password authentication failed for user \"zant_seat\"\n"),
             u"сервер не принял пароль этого компьютера"_s},
            {"no password",
             connecting("connection to server at \"127.0.0.1\", port 5432 failed: fe_sendauth: "
                        "no password supplied\n"),
             u"сервер не принял пароль этого компьютера"_s},
            {"no pg_hba line",
             connecting("connection to server at \"10.0.0.2\", port 5432 failed: FATAL:  no "
                        "pg_hba.conf entry for host \"10.0.0.9\", user \"zant_seat\", database "
                        "\"zant_test\", no encryption\n"),
             u"сервер не пускает этот компьютер"_s},
            {"no CONNECT right",
             connecting("connection to server on socket \"/tmp/x/.s.PGSQL.5432\" failed: FATAL: "
                        " permission denied for database \"zant_test\"\nDETAIL:  User does not "
                        "have CONNECT privilege.\n"),
             u"сервер не пускает этот компьютер"_s},
            {"seat password wrong, said by a Russian server",
             connecting("connection to server on socket \"/tmp/x/.s.PGSQL.5432\" failed: ВАЖНО: "
                        " пользователь \"zant_seat\" не прошёл проверку подлинности (по "
                        "паролю)\n"),
             u"сервер не принял пароль этого компьютера"_s},
            {"no database, said by a Russian server",
             connecting("connection to server on socket \"/tmp/x/.s.PGSQL.5432\" failed: ВАЖНО: "
                        " база данных \"zant_test\" не существует\n"),
             u"на сервере нет базы данных теста"_s},
            {"no database",
             connecting("connection to server on socket \"/tmp/x/.s.PGSQL.5432\" failed: FATAL: "
                        " database \"zant_test\" does not exist\n"),
             u"на сервере нет базы данных теста"_s},
            {"starting up",
             connecting("connection to server on socket \"/tmp/x/.s.PGSQL.5432\" failed: FATAL: "
                        " the database system is starting up\n"),
             u"сервер запускается или останавливается"_s},
            {"too many",
             connecting("connection to server at \"10.0.0.2\", port 5432 failed: FATAL:  sorry, "
                        "too many clients already\n"),
             u"сервер занят: слишком много подключений"_s},
            {"certificate",
             connecting("connection to server at \"10.0.0.2\", port 5432 failed: SSL error: "
                        "certificate verify failed\n"),
             u"не удалось установить защищённое соединение с сервером"_s},
            {"host name mismatch",
             connecting("connection to server at \"10.0.0.2\", port 5432 failed: server "
                        "certificate for \"a\" does not match host name \"b\"\n"),
             u"не удалось установить защищённое соединение с сервером"_s},
            {"bad option", connecting("invalid connection option \"hots\"\n"),
             u"строка соединения с сервером в настройках неверна"_s},
            {"missing =", connecting("missing \"=\" after \"zant\" in connection info string\n"),
             u"строка соединения с сервером в настройках неверна"_s},
            {"bad sslmode", connecting("invalid sslmode value: \"always\"\n"),
             u"строка соединения с сервером в настройках неверна"_s},
            {"unknown words", connecting("something new\n"), u"нет соединения с сервером"_s},
            {"connection broke",
             FailureFacts{{},
                          {},
                          "server closed the connection "
                          "unexpectedly\n",
                          false,
                          true},
             u"соединение с сервером потеряно"_s},
            {"admin shutdown",
             refused("57P01", u"terminating connection due to administrator command"_s),
             u"соединение с сервером потеряно"_s},
            {"connection class 08", refused("08006", u"connection failure"_s),
             u"соединение с сервером потеряно"_s},
            {"statement timeout",
             refused("57014", u"canceling statement due to statement timeout"_s),
             u"сервер не ответил вовремя"_s},
            {"lock timeout", refused("55P03", u"canceling statement due to lock timeout"_s),
             u"сервер не ответил вовремя"_s},
        };
        // Timeouts (57014, 55P03) and a shutdown (57P01) carry an SQLSTATE, yet they are expected
        // here as Unreachable and not as Fault: the code chooses the kind, not the mere presence
        // of one.
        for (const auto &row : unreachables)
            QTest::newRow(row.name)
                << row.facts << row.text << FailureKind::Unreachable << unreachable(row.text);

        // Refusals that point to the server's set-up or state. The English message must not show
        // in the reason, but the code stays: 42883 and 3F000 share their words and differ only in
        // the code. XX000 stands for a code without words of its own.
        const struct
        {
            const char *name;
            FailureFacts facts;
            QString text;
        } faults[] = {
            {"no right", refused("42501", u"permission denied for table bank_entry"_s),
             u"сервер отказал: нет прав на это действие (код 42501)"_s},
            {"function missing", refused("42883", u"function zant.exam_open() does not exist"_s),
             u"сервер отказал: база данных теста на сервере устарела или не создана (код 42883)"_s},
            {"schema missing", refused("3F000", u"schema \"zant\" does not exist"_s),
             u"сервер отказал: база данных теста на сервере устарела или не создана (код 3F000)"_s},
            {"out of room", refused("53100", u"could not extend file"_s),
             u"сервер отказал: ему не хватает ресурсов (код 53100)"_s},
            {"anything else", refused("XX000", u"internal error"_s),
             u"сервер отказал (код XX000)"_s},
        };
        // The code in brackets is part of the expected reason, in the form failureReads() cuts out
        // before it looks for Latin letters.
        for (const auto &row : faults)
            QTest::newRow(row.name)
                << row.facts << row.text << FailureKind::Fault << fault(row.text);

        // The server's own decisions stand as the server worded them.
        const struct
        {
            // These rows hold a state and a message instead of ready facts, because the message is
            // both the input and the expected output.
            const char *name;
            const char *state;
            QString message;
        } decisions[] = {
            {"exam closed", "ZA001", u"Тест сейчас закрыт. Обратитесь к преподавателю."_s},
            {"too many questions", "ZA003", u"Количество вопросов не может быть больше 111"_s},
            {"grant spent", "ZA004",
             u"Настройки не приняты: пароль администратора проверен больше часа назад или уже "
             u"использован. Запустите программу снова."_s},
            {"locked out", "ZA009",
             u"Слишком много неверных паролей за 10 минут. Попробуйте позже."_s},
        };
        // The same message is expected as the reason and as the shown sentence. For ZA003 the seat
        // shows "Количество вопросов не может быть больше 111" with nothing put before or after
        // it.
        for (const auto &row : decisions)
            QTest::newRow(row.name) << refused(row.state, row.message) << row.message
                                    << FailureKind::Decision << row.message;
    }

    // A failed QCOMPARE leaves the function, so the kind and the sentence are looked at only once
    // the reason itself is right.
    void failureReads()
    {
        QFETCH(FailureFacts, facts);
        QFETCH(QString, text);
        QFETCH(FailureKind, kind);
        QFETCH(QString, shown);
        QCOMPARE(failureText(facts), text);
        // The kind is worked out from the text and not from the facts, as a caller that was handed
        // only an error string must do it. Rewording a reason can therefore change its kind.
        QCOMPARE(failureKind(failureText(facts)), kind);
        QCOMPARE(seatSentence(failureText(facts)), shown);
        // Whatever the reason, the box holds one full stop where a sentence
        // ends and no word of libpq's or the server's English; only an error
        // code may be Latin.
        QVERIFY2(!shown.contains(u".."), qPrintable(shown));
        // A copy, because remove() changes the string in place and the whole sentence is still
        // needed for the failure message.
        QString words = shown;
        // Cuts out "(код 42501)" or "(код XX000)" with its brackets. Only five digits or capital
        // letters fit, so a code in another form stays in and any Latin letter in it fails the
        // next check.
        words.remove(QRegularExpression(u"\\(код [0-9A-Z]{5}\\)"_s));
        // Decisions are exempt because the server's sentence is passed on unchanged and may hold
        // Latin letters.
        QVERIFY2(!words.contains(QRegularExpression(u"[A-Za-z]"_s)) ||
                     kind == FailureKind::Decision,
                 qPrintable(shown));
    }
};

// Starts the test with a QCoreApplication, so no display is needed. The .moc file is included
// after it because a class with Q_OBJECT is defined in this .cpp.
QTEST_GUILESS_MAIN(TestFailureText)
#include "tst_failure_text.moc"
