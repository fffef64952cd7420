/*
 * Turns the steps of a sitting into SQL function calls over one shared connection and reads the
 * text replies back into typed values. A connection error is handed on as it is, before the reply
 * is looked at; a reply of the wrong shape becomes the malformedReply() failure where the method
 * needs a value from it. The grant from checkPassword goes into changePassword or begin, and the
 * token from begin identifies the attempt in press, endByTime, interrupt and outcome. No grant or
 * token is kept here, so the caller has to hold both.
 */
#include "seat_calls.h"

using namespace Qt::StringLiterals;

namespace zant::server {

namespace {

bool isTrue(const std::optional<QString> &value)
{
    // PostgreSQL writes a boolean as "t" or "f" in text form; NULL counts as false, like anything
    // else that is not "t".
    return value && *value == u"t";
}

QByteArray textParameter(QStringView text)
{
    return text.toUtf8();
}

Failure malformed()
{
    return Failure{malformedReply()};
}

} // namespace

Expected<std::optional<QByteArray>> SeatCalls::checkPassword(QStringView password)
{
    QByteArray bytes = textParameter(password);
    const Expected<QList<Row>> rows = m_connection.run("SELECT zant.check_password($1)", {bytes});
    // The wipe stands before the error check so that the failing path passes through it too. The
    // parameter list is gone by then, so fill need not detach from the list's shared copy and
    // blank only a new one.
    bytes.fill('\0');
    if (!rows)
        return Failure{rows.error()};
    if (rows.value().size() != 1 || rows.value().first().size() != 1)
        return malformed();
    return byteaValue(rows.value().first().first());
}

Expected<QString> SeatCalls::changePassword(const QByteArray &grant, QStringView newPassword,
                                            const std::optional<QString> &codeDigits)
{
    QByteArray password = textParameter(newPassword);
    // An absent code leaves this empty, but the call below then sends a default Parameter instead
    // of an empty text, so the server can tell "no number" from "no digits".
    QByteArray code = codeDigits ? codeDigits->toUtf8() : QByteArray();
    const Expected<QList<Row>> rows = m_connection.run(
        "SELECT zant.change_password($1, $2, $3)",
        {byteaParameter(grant), password, codeDigits ? Parameter(code) : Parameter()});
    password.fill('\0');
    code.fill('\0');
    if (!rows)
        return Failure{rows.error()};
    // Row's value(0) gives nothing both for a missing column and for NULL, so passing this test is
    // what makes the dereference at the end valid.
    if (rows.value().size() != 1 || !rows.value().first().value(0))
        return malformed();
    return *rows.value().first().first();
}

Expected<ServerDefaults> SeatCalls::defaults()
{
    const Expected<QList<Row>> rows = m_connection.run(
        "SELECT question_count, time_limit, largest_count FROM zant.sitting_defaults()");
    if (!rows)
        return Failure{rows.error()};
    if (rows.value().size() != 1 || rows.value().first().size() != 3)
        return malformed();
    const Row &row = rows.value().first();
    ServerDefaults defaults;
    // A NULL or unreadable column turns into 0 here, not into the default written in
    // ServerDefaults.
    defaults.questionCount = row[0].value_or(QString()).toDouble();
    defaults.timeLimit = row[1].value_or(QString()).toInt();
    defaults.largestQuestionCount = row[2].value_or(QString()).toInt();
    return defaults;
}

Expected<bool> SeatCalls::examOpen()
{
    const Expected<QList<Row>> rows = m_connection.run("SELECT zant.exam_open()");
    if (!rows)
        return Failure{rows.error()};
    if (rows.value().size() != 1 || !rows.value().first().value(0))
        return malformed();
    return isTrue(rows.value().first().first());
}

Expected<QByteArray> SeatCalls::begin(const QString &surname, const QString &host,
                                      const QString &account,
                                      const std::optional<QByteArray> &grant, double questionCount,
                                      qint32 timeLimit)
{
    const Expected<QList<Row>> rows = m_connection.run(
        "SELECT zant.begin_attempt($1, $2, $3, $4, $5, $6)",
        {surname.toUtf8(), host.toUtf8(), account.toUtf8(),
         grant ? Parameter(byteaParameter(*grant)) : Parameter(),
         QByteArray::number(questionCount, 'g', 17), QByteArray::number(timeLimit)});
    // Seventeen significant digits bring a double back exactly: 20 travels as "20", 0.1 as
    // "0.10000000000000001".
    if (!rows)
        return Failure{rows.error()};
    if (rows.value().size() != 1)
        return malformed();
    const std::optional<QByteArray> token = byteaValue(rows.value().first().value(0));
    // An empty token is refused as well, so a successful begin gives the caller a token with bytes
    // in it.
    if (!token || token->isEmpty())
        return malformed();
    return *token;
}

Expected<ServerPress> SeatCalls::press(const QByteArray &token, int number,
                                       std::optional<int> selected)
{
    // Stays a default Parameter when nothing is selected or the index is outside 0 to 3; otherwise
    // 0 becomes "A" and 2 becomes "C".
    Parameter letter;
    if (selected && *selected >= 0 && *selected <= 3)
        letter = QByteArray(1, static_cast<char>('A' + *selected));
    const Expected<QList<Row>> rows =
        m_connection.run("SELECT caption, ended, question, option_a, option_b, option_c, "
                         "option_d, select_option_a, switch_clock_on, ms_left "
                         "FROM zant.press($1, $2, $3)",
                         {byteaParameter(token), QByteArray::number(number), letter});
    if (!rows)
        return Failure{rows.error()};
    // The indexes below follow the order of the SELECT list, so a column added there changes this
    // count and the numbers after it.
    if (rows.value().size() != 1 || rows.value().first().size() != 10)
        return malformed();
    const Row &row = rows.value().first();
    ServerPress press;
    press.caption = row[0].value_or(QString());
    press.testEnded = isTrue(row[1]);
    // The question is set exactly when the test goes on: a NULL column then gives an empty string,
    // while an ended test leaves question without a value and the options empty.
    if (!press.testEnded) {
        press.question = row[2].value_or(QString());
        for (qsizetype i = 0; i < 4; ++i)
            press.options[static_cast<std::size_t>(i)] = row[3 + i].value_or(QString());
    }
    press.selectOptionA = isTrue(row[7]);
    press.switchClockOn = isTrue(row[8]);
    press.msLeft = row[9].value_or(QString()).toLongLong();
    return press;
}

Expected<> SeatCalls::endByTime(const QByteArray &token)
{
    const Expected<QList<Row>> rows =
        m_connection.run("SELECT zant.end_by_time($1)", {byteaParameter(token)});
    if (!rows)
        return Failure{rows.error()};
    return {};
}

Expected<> SeatCalls::interrupt(const QByteArray &token)
{
    const Expected<QList<Row>> rows =
        m_connection.run("SELECT zant.interrupt_attempt($1)", {byteaParameter(token)});
    if (!rows)
        return Failure{rows.error()};
    return {};
}

Expected<std::optional<ServerOutcome>> SeatCalls::outcome(const QByteArray &token)
{
    const Expected<QList<Row>> rows = m_connection.run(
        "SELECT score, grade, ending FROM zant.outcome($1)", {byteaParameter(token)});
    if (!rows)
        return Failure{rows.error()};
    // The function gives one row of NULLs while the attempt is going.
    if (rows.value().isEmpty() || !rows.value().first().value(2))
        return std::optional<ServerOutcome>();
    const Row &row = rows.value().first();
    // The score stays without a value when its column is NULL, so "no score" and a score of 0
    // remain different to the caller.
    ServerOutcome outcome;
    if (row.value(0))
        outcome.score = row[0]->toInt();
    outcome.grade = row.value(1).value_or(QString()).toInt();
    outcome.ending = row.value(2).value_or(QString());
    return std::optional<ServerOutcome>(outcome);
}

QString examClosedMessage()
{
    return u"Тест сейчас закрыт. Обратитесь к преподавателю."_s;
}

} // namespace zant::server
