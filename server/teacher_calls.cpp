/*
 * Gives the teacher's side its view of the server: opening and closing the exam, and reading its
 * state, the attempts, the answers and the bank. Each method is one statement over the shared
 * connection, and a connection error is returned before any row is read. Times cross in both
 * directions as ISO 8601 text in UTC, with timeOf reading what the queries' to_char writes.
 * Whether the exam is open and how long an attempt has left are worked out in SQL by the server's
 * clock, so the teacher's own clock plays no part.
 */
#include "teacher_calls.h"

using namespace Qt::StringLiterals;

namespace zant::server {

namespace {

QDateTime timeOf(const std::optional<QString> &text)
{
    // The trailing Z in the text makes the result a UTC time. NULL gives an invalid QDateTime,
    // which is how callers see "not yet" or "no limit".
    return text ? QDateTime::fromString(*text, Qt::ISODateWithMs) : QDateTime();
}

} // namespace

Expected<> TeacherCalls::openExam(const QDateTime &until)
{
    // Converted to UTC so that the text ends in Z and means the same moment in any server time
    // zone: 12:30 at UTC+3 goes out as 09:30:00.000Z.
    const Parameter when = until.isValid()
                               ? Parameter(until.toUTC().toString(Qt::ISODateWithMs).toUtf8())
                               : Parameter();
    const Expected<QList<Row>> rows = m_connection.run("SELECT zant.open_exam($1)", {when});
    if (!rows)
        return Failure{rows.error()};
    return {};
}

Expected<> TeacherCalls::closeExam()
{
    const Expected<QList<Row>> rows = m_connection.run("SELECT zant.close_exam()");
    if (!rows)
        return Failure{rows.error()};
    return {};
}

Expected<ExamState> TeacherCalls::examState()
{
    const Expected<QList<Row>> rows = m_connection.run(
        "SELECT is_open AND (open_until IS NULL OR open_until > clock_timestamp()), "
        "to_char(open_until AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"') "
        "FROM zant.exam");
    if (!rows)
        return Failure{rows.error()};
    // Stays closed and without a time when the table has no row.
    ExamState state;
    if (!rows.value().isEmpty()) {
        // The query has already compared open_until with the server's clock, so an exam whose time
        // has run out reads as closed even while is_open is still set. A NULL open_until means no
        // end.
        state.open = rows.value().first().value(0) == u"t"_s;
        state.until = timeOf(rows.value().first().value(1));
    }
    return state;
}

Expected<QList<ServerAttempt>> TeacherCalls::attempts()
{
    // Times in UTC as ISO 8601, so that they read the same whatever the
    // server's time zone.
    const Expected<QList<Row>> rows = m_connection.run(
        "WITH t AS (SELECT 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"' AS f) "
        "SELECT a.id, a.surname, a.claimed_host, a.claimed_account, host(a.seen_address), "
        "a.seen_identity, a.question_count, a.time_limit, "
        "to_char(a.begun AT TIME ZONE 'UTC', t.f), to_char(a.first_press AT TIME ZONE 'UTC', t.f), "
        "to_char(a.deadline AT TIME ZONE 'UTC', t.f), to_char(a.ended AT TIME ZONE 'UTC', t.f), "
        "zant.ending_now(a.ending, a.deadline), a.question_number - 1, "
        "(SELECT count(*) FROM zant.answer n WHERE n.attempt_id = a.id), a.score, "
        "zant.grade_for(a.score, a.question_count), "
        "greatest(0, coalesce((extract(epoch FROM a.deadline - clock_timestamp()) * 1000)::bigint, "
        "a.time_limit::bigint * 1000)) "
        "FROM zant.attempt a, t ORDER BY a.begun, a.id");
    if (!rows)
        return Failure{rows.error()};
    QList<ServerAttempt> attempts;
    for (const Row &row : rows.value()) {
        // The columns are read by position below, so a change to the SELECT list has to change
        // this number and the indexes with it. One row of another size fails the whole call
        // instead of giving a partial list.
        if (row.size() != 18)
            return Failure{u"сервер ответил не так, как ожидалось"_s};
        ServerAttempt a;
        a.id = row[0].value_or(QString()).toLongLong();
        a.surname = row[1].value_or(QString());
        a.claimedHost = row[2].value_or(QString());
        a.claimedAccount = row[3].value_or(QString());
        a.seenAddress = row[4].value_or(QString());
        a.seenIdentity = row[5].value_or(QString());
        a.questionCount = row[6].value_or(QString()).toDouble();
        a.timeLimit = row[7].value_or(QString()).toInt();
        // The four times may be NULL and are then invalid: an attempt without a first press has an
        // invalid firstPress.
        a.begun = timeOf(row[8]);
        a.firstPress = timeOf(row[9]);
        a.deadline = timeOf(row[10]);
        a.ended = timeOf(row[11]);
        a.ending = row[12].value_or(QString());
        // The query takes 1 from the stored question_number, so a stored 1 reads as 0, nothing
        // shown yet, and a stored 6 as question 5.
        a.questionShown = row[13].value_or(QString()).toInt();
        a.answered = row[14].value_or(QString()).toInt();
        // A NULL score reads as 0 here, while SeatCalls::outcome keeps its absence; firstPress
        // tells whether the attempt got under way.
        a.score = row[15].value_or(QString()).toInt();
        a.grade = row[16].value_or(QString()).toInt();
        // With the deadline 90.5 s away this is 90500. Without a deadline the whole limit is
        // given, 900 s as 900000, and a passed deadline gives 0.
        a.msLeft = row[17].value_or(QString()).toLongLong();
        attempts.append(a);
    }
    return attempts;
}

Expected<QList<ServerAnswer>> TeacherCalls::answers()
{
    const Expected<QList<Row>> rows = m_connection.run(
        "SELECT attempt_id, entry, chosen, correct FROM zant.answer ORDER BY attempt_id, number");
    if (!rows)
        return Failure{rows.error()};
    QList<ServerAnswer> answers;
    for (const Row &row : rows.value()) {
        // Columns are read with value(), so a missing one counts as NULL; there is no check of the
        // row's size as in attempts().
        ServerAnswer answer;
        answer.attempt = row.value(0).value_or(QString()).toLongLong();
        answer.entry = row.value(1).value_or(QString()).toInt();
        const QString chosen = row.value(2).value_or(QString());
        // NULL has become an empty string by now, so an answer without a letter leaves chosen
        // without a value.
        if (chosen.size() == 1)
            answer.chosen = chosen.front();
        answer.right = row.value(3) == u"t"_s;
        answers.append(answer);
    }
    return answers;
}

Expected<QList<BankEntry>> TeacherCalls::bank()
{
    const Expected<QList<Row>> rows =
        m_connection.run("SELECT question, option_a, option_b, option_c, option_d, answer "
                         "FROM zant.bank_entry ORDER BY idx");
    if (!rows)
        return Failure{rows.error()};
    // Ordered by idx, which loadBank numbers from 0 without gaps, so an entry's place in this list
    // is its bank index, the number ServerAnswer::entry carries.
    QList<BankEntry> entries;
    for (const Row &row : rows.value()) {
        // BankEntry is filled by position: the question, options A to D, then the answer, in the
        // order of the SELECT list.
        entries.append(BankEntry{row.value(0).value_or(QString()), row.value(1).value_or(QString()),
                                 row.value(2).value_or(QString()), row.value(3).value_or(QString()),
                                 row.value(4).value_or(QString()),
                                 row.value(5).value_or(QString())});
    }
    return entries;
}

} // namespace zant::server
