/*
 * Runs the results tool against a classroom server instead of a folder of files. The arguments
 * become one ServerOptions, the connection is opened, and the first matching action is taken, with
 * the plain table of results as the last resort. Apart from opening, closing and watching, the
 * actions share one list of the server's attempts, which small converters turn into the row types
 * that the folder and journal reports already format. The parser admits at most one action, and
 * the branches rely on that. The watch alone keeps global state, a flag its SIGINT handler sets.
 */
#include "server_results.h"

#include "base/file_access.h"
#include "html_report.h"
#include "journal_reader.h"
#include "records/journal.h"
#include "records/results_file.h"
#include "results_collector.h"
#include "server/teacher_calls.h"
#include "teacher_report.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QThread>
#include <QTimeZone>
#include <cmath>
#include <csignal>

using namespace Qt::StringLiterals;

namespace zant {

namespace {

// An empty text or an invalid time means the option was not given. The count of actions in parse
// and the branches of runServerResults both read it so, which is why parse refuses an empty value.
struct ServerOptions
{
    QString conninfo;
    bool open = false;
    QDateTime until;
    bool close = false;
    bool attempts = false;
    bool items = false;
    QString html;
    bool csv = false;
    bool excel = false;
    bool watch = false;
    // How many views --watch draws before it stops by itself; 0 for until
    // Ctrl+C.
    int watchRounds = 0;
    QString exportDirectory;
};

// TIME: "HH:MM" today (local time), or a date and time in ISO 8601.
QDateTime readUntil(const QString &text, const QDateTime &now)
{
    // The short form is tried first and keeps the day of now: with now at 09:10, "14:30" gives
    // 14:30 of that same day. Other text goes to the ISO reading, and what neither reads comes
    // back invalid for parse to refuse.
    const QTime time = QTime::fromString(text, u"HH:mm"_s);
    if (time.isValid())
        return QDateTime(now.date(), time);
    QDateTime when = QDateTime::fromString(text, Qt::ISODate);
    return when;
}

// Stops at the first argument it cannot take and checks combinations only after the loop, so the
// order of the options does not matter. A repeated option overwrites its earlier value. --server
// is not demanded here; without it conninfo stays empty.
Expected<ServerOptions> parse(const QStringList &arguments)
{
    ServerOptions options;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        const bool valued = argument == u"--server" || argument == u"--until" ||
                            argument == u"--export-files" || argument == u"--watch-rounds" ||
                            argument == u"--html";
        QString value;
        // The value is taken here and ++i steps over it, or the loop would read it again as an
        // option.
        if (valued) {
            if (i + 1 >= arguments.size() || arguments[i + 1].isEmpty())
                return Failure{u"после %1 нужно значение"_s.arg(argument)};
            value = arguments[++i];
        }
        if (argument == u"--server") {
            options.conninfo = value;
        } else if (argument == u"--until") {
            options.until = readUntil(value, QDateTime::currentDateTime());
            if (!options.until.isValid())
                return Failure{u"время после --until не читается: «%1» (ЧЧ:ММ или "
                               u"ГГГГ-ММ-ДДTЧЧ:ММ)"_s.arg(value)};
        } else if (argument == u"--html") {
            options.html = value;
        } else if (argument == u"--items") {
            options.items = true;
        } else if (argument == u"--export-files") {
            options.exportDirectory = value;
        } else if (argument == u"--watch-rounds") {
            // The range check also refuses an explicit 0, because in watchRounds 0 stands for a
            // watch without end.
            bool number = false;
            options.watchRounds = value.toInt(&number);
            if (!number || options.watchRounds < 1)
                return Failure{u"после --watch-rounds нужно число от 1"_s};
        } else if (argument == u"--open") {
            options.open = true;
        } else if (argument == u"--close") {
            options.close = true;
        } else if (argument == u"--attempts") {
            options.attempts = true;
        } else if (argument == u"--csv") {
            options.csv = true;
        } else if (argument == u"--excel") {
            options.excel = true;
        } else if (argument == u"--watch") {
            options.watch = true;
        } else {
            return Failure{u"неизвестный параметр «%1»"_s.arg(argument)};
        }
    }
    // Each action adds 1, so a sum over 1 means that at least two were asked for; a sum of 0 is
    // allowed and gives the table of results. A new action has to be counted here too, or it could
    // be combined with the others unnoticed.
    const int actions = int{options.open} + int{options.close} + int{options.watch} +
                        int{!options.exportDirectory.isEmpty()} + int{options.attempts} +
                        int{options.items} + int{!options.html.isEmpty()};
    if (actions > 1)
        return Failure{u"--open, --close, --watch, --export-files, --attempts, --items и --html "
                       u"не сочетаются"_s};
    if (options.until.isValid() && !options.open)
        return Failure{u"--until задаётся только с --open"_s};
    if (options.csv && options.excel)
        return Failure{u"--csv и --excel не сочетаются"_s};
    return options;
}

// Finished means no longer running and with a first press recorded. An attempt that ended without
// a press is missing from the results table and the exported files, and its score and grade stay
// empty in the attempts table.
bool finished(const server::ServerAttempt &attempt)
{
    return attempt.ending != u"идёт" && attempt.firstPress.isValid();
}

// Puts what the seat claimed beside what the server saw, so that a difference shows in one cell:
// "seat5" with nothing seen gives "seat5 (сервер: локальный сокет)". Both texts go into a single
// arg() call, because chained calls would also fill a "%2" that a claimed name happens to contain.
QString seenAs(const QString &claimed, const QString &seen, const QString &none)
{
    return u"%1 (сервер: %2)"_s.arg(claimed.isEmpty() ? u"—"_s : claimed,
                                    seen.isEmpty() ? none : seen);
}

// 20.0 gives 20 and 12.5 gives nothing. The limit of 1e9 keeps the cast within int; infinity and
// NaN fail the test as well.
std::optional<int> wholeCount(double count)
{
    if (count == std::floor(count) && std::abs(count) < 1e9)
        return static_cast<int>(count);
    return std::nullopt;
}

QList<AttemptRow> attemptRowsOf(const QList<server::ServerAttempt> &attempts)
{
    QList<AttemptRow> rows;
    QHash<QString, int> seen;
    for (const server::ServerAttempt &attempt : attempts) {
        AttemptRow row;
        row.started = attempt.begun.toLocalTime();
        row.surname = attempt.surname;
        row.account = seenAs(attempt.claimedAccount, attempt.seenIdentity, u"не известна"_s);
        row.computer = seenAs(attempt.claimedHost, attempt.seenAddress, u"локальный сокет"_s);
        row.count = wholeCount(attempt.questionCount);
        row.timeLimitSeconds = attempt.timeLimit;
        row.answered = attempt.answered;
        if (finished(attempt)) {
            row.score = attempt.score;
            row.grade = attempt.grade;
        }
        row.status = attempt.ending;
        // An unseen surname starts at 0, so its first attempt gives 1 and no flag, and its third
        // gives 3 and a retake flag with that number. The order of the list decides which attempt
        // is the first.
        const int nth = ++seen[attempt.surname];
        if (nth > 1)
            row.flags.append(kFlagRetake.toString().arg(nth));
        rows.append(row);
    }
    return rows;
}

// Dresses finished attempts as collected files so that the folder report's formatters take them
// unchanged. The path is a label made from the attempt's number, and sortBySurname orders equal
// surnames by it.
QList<CollectedResult> resultsOf(const QList<server::ServerAttempt> &attempts)
{
    QList<CollectedResult> results;
    for (const server::ServerAttempt &attempt : attempts) {
        if (!finished(attempt))
            continue;
        CollectedResult result;
        result.path = u"попытка %1"_s.arg(attempt.id);
        result.record = ResultsRecord{attempt.surname, attempt.score, attempt.grade};
        result.modified = attempt.ended.toLocalTime();
        results.append(result);
    }
    sortBySurname(results);
    return results;
}

// The server's attempts as the report reads journals: one bank, the
// server's own.
constexpr QStringView kServerBank = u"сервер";

// The answers come as one flat list, so they are grouped by attempt number first; an attempt
// without answers gets an empty list. Each attempt carries the same bank name, kServerBank, which
// the caller must also give analyseItems, or no attempt would match.
QList<Attempt> journalAttemptsOf(const QList<server::ServerAttempt> &attempts,
                                 const QList<server::ServerAnswer> &answers, int bankEntries)
{
    QHash<qint64, QList<AttemptAnswer>> byAttempt;
    for (const server::ServerAnswer &answer : answers)
        byAttempt[answer.attempt].append(AttemptAnswer{answer.entry, answer.chosen, answer.right});
    QList<Attempt> result;
    for (const server::ServerAttempt &attempt : attempts) {
        Attempt a;
        a.path = u"попытка %1"_s.arg(attempt.id);
        a.bankSha256 = kServerBank.toString();
        a.bankEntries = bankEntries;
        a.computer = seenAs(attempt.claimedHost, attempt.seenAddress, u"локальный сокет"_s);
        a.account = seenAs(attempt.claimedAccount, attempt.seenIdentity, u"не известна"_s);
        a.surname = attempt.surname;
        // A count that is not whole becomes 0, and the percentage loop in runServerResults skips
        // such an attempt instead of dividing by it.
        a.questionCount = wholeCount(attempt.questionCount).value_or(0);
        a.timeLimitSeconds = attempt.timeLimit;
        a.startedAt = attempt.begun.toLocalTime();
        // The interrupted case has to be tested first: finished() accepts any ending but the
        // running one once a press was recorded, so an interrupted attempt could otherwise pass as
        // finished and enter the item figures.
        a.status = attempt.ending == u"прервана" ? JournalStatus::Interrupted
                   : finished(attempt)           ? JournalStatus::Finished
                                                 : JournalStatus::InProgress;
        a.answers = byAttempt.value(attempt.id);
        if (a.status == JournalStatus::Finished) {
            a.score = attempt.score;
            a.grade = attempt.grade;
        }
        result.append(a);
    }
    return result;
}

// A signal handler is given no context, so the request to stop goes through a global of the type
// the language lets a handler write.
volatile std::sig_atomic_t g_stop = 0;

void onInterrupt(int)
{
    g_stop = 1;
}

// Whole seconds, rounded down, and minutes that do not roll over into hours: 754999 ms gives
// "12:34" and 3900000 ms gives "65:00".
QString clockText(qint64 ms)
{
    const qint64 seconds = ms / 1000;
    return u"%1:%2"_s.arg(seconds / 60, 2, 10, QChar(u'0')).arg(seconds % 60, 2, 10, QChar(u'0'));
}

QString watchView(const QList<server::ServerAttempt> &attempts, const server::ExamState &exam)
{
    QString text = exam.open ? u"Тест открыт"_s : u"Тест закрыт"_s;
    if (exam.open && exam.until.isValid())
        text += u" до %1"_s.arg(exam.until.toLocalTime().toString(u"yyyy-MM-dd HH:mm"_s));
    text += u"; %1\n\n"_s.arg(QDateTime::currentDateTime().toString(u"HH:mm:ss"_s));
    int going = 0;
    for (const server::ServerAttempt &attempt : attempts) {
        if (attempt.ending != u"идёт")
            continue;
        ++going;
        const QString count = wholeCount(attempt.questionCount)
                                  ? QString::number(*wholeCount(attempt.questionCount))
                                  : QString::number(attempt.questionCount);
        text += u"%1 | %2 | вопрос %3 из %4 | осталось %5\n"_s.arg(
            forDisplay(attempt.surname),
            forDisplay(seenAs(attempt.claimedHost, attempt.seenAddress, u"локальный сокет"_s)),
            QString::number(attempt.questionShown), count, clockText(attempt.msLeft));
    }
    if (going == 0)
        text += u"Сейчас никто не проходит тест.\n"_s;
    return text;
}

// Draws the view, waits about 1.5 seconds and asks the server again, until SIGINT, the last round
// or a failed call. A failure leaves the loop by break and not by return, so that the earlier
// SIGINT handler is put back.
int watch(server::TeacherCalls &calls, int rounds, QIODevice &out, QIODevice &err)
{
    // Cleared before the handler goes in, since a stop left from an earlier watch would end this
    // one before its first view.
    g_stop = 0;
    const auto previous = std::signal(SIGINT, onInterrupt);
    int status = 0;
    for (int round = 0; g_stop == 0 && (rounds == 0 || round < rounds); ++round) {
        const Expected<QList<server::ServerAttempt>> attempts = calls.attempts();
        const Expected<server::ExamState> exam = calls.examState();
        if (!attempts || !exam) {
            status = refuseRun(err, attempts ? exam.error() : attempts.error());
            break;
        }
        // Clear the screen and go home, then the view.
        writeText(out, u"\x1b[H\x1b[2J"_s + watchView(attempts.value(), exam.value()));
        if (rounds != 0 && round + 1 == rounds)
            break;
        // The wait is cut into slices of 100 ms so that Ctrl+C is noticed within about a tenth of
        // a second.
        for (int slice = 0; slice < 15 && g_stop == 0; ++slice)
            QThread::msleep(100);
    }
    std::signal(SIGINT, previous);
    return status;
}

// One failed file does not stop the rest; it is reported on err and turns the status to 1. The
// number printed at the end counts writes, so two attempts under one surname count as 2.
int exportFiles(const QList<server::ServerAttempt> &attempts, const QString &directory,
                QIODevice &out, QIODevice &err)
{
    if (!QDir(directory).exists())
        return refuseRun(err, u"папки %1 нет"_s.arg(directory));
    int written = 0;
    int status = 0;
    // Oldest first: a later attempt under the same surname replaces the
    // earlier file, as at a seat.
    for (const server::ServerAttempt &attempt : attempts) {
        if (!finished(attempt))
            continue;
        const Expected<QString> path =
            writeResultsFile(directory, attempt.surname, QString::number(attempt.score),
                             QString::number(attempt.grade));
        if (!path) {
            writeText(err, u"zant-test-results: "_s + forDisplay(path.error()) + u'\n');
            status = 1;
            continue;
        }
        ++written;
    }
    writeText(out, u"Записано файлов результатов: %1\n"_s.arg(written));
    return status;
}

} // namespace

bool wantsServerResults(const QStringList &arguments)
{
    return arguments.contains(u"--server"_s);
}

// The order of the branches matters: opening and closing need no attempts, and the watch asks for
// them itself in each round, so the shared request comes only after these three.
int runServerResults(const QStringList &arguments, QIODevice &out, QIODevice &err)
{
    const Expected<ServerOptions> parsed = parse(arguments);
    if (!parsed)
        return refuseRun(err, parsed.error() + u". Справка: zant-test-results --help"_s);
    const ServerOptions &options = parsed.value();
    Expected<std::unique_ptr<server::Connection>> connection =
        server::Connection::open(options.conninfo);
    if (!connection) {
        writeText(err, u"zant-test-results: "_s + forDisplay(connection.error()) + u'\n');
        return 1;
    }
    server::TeacherCalls calls(*connection.value());
    if (options.open || options.close) {
        const Expected<> done = options.open ? calls.openExam(options.until) : calls.closeExam();
        if (!done) {
            writeText(err, u"zant-test-results: "_s + forDisplay(done.error()) + u'\n');
            return 1;
        }
        if (options.close)
            writeText(out, u"Тест закрыт: новые попытки не начинаются.\n"_s);
        else if (options.until.isValid())
            writeText(out, u"Тест открыт до %1.\n"_s.arg(
                               options.until.toLocalTime().toString(u"yyyy-MM-dd HH:mm"_s)));
        else
            writeText(out, u"Тест открыт до команды --close.\n"_s);
        return 0;
    }
    if (options.watch)
        return watch(calls, options.watchRounds, out, err);
    const Expected<QList<server::ServerAttempt>> attempts = calls.attempts();
    if (!attempts) {
        writeText(err, u"zant-test-results: "_s + forDisplay(attempts.error()) + u'\n');
        return 1;
    }
    if (!options.exportDirectory.isEmpty())
        return exportFiles(attempts.value(), options.exportDirectory, out, err);
    const CsvDialect dialect = options.excel ? CsvDialect::Excel : CsvDialect::Plain;
    if (options.items || !options.html.isEmpty()) {
        const Expected<QList<server::ServerAnswer>> answers = calls.answers();
        const Expected<QList<BankEntry>> bank = calls.bank();
        if (!answers || !bank) {
            writeText(err, u"zant-test-results: "_s +
                               forDisplay(answers ? bank.error() : answers.error()) + u'\n');
            return 1;
        }
        // The name here is the one journalAttemptsOf gave each attempt. analyseItems selects
        // attempts by it and takes the keys and question texts from the entries.
        const KnownBank known{kServerBank.toString(), bank.value()};
        const QList<Attempt> journal = journalAttemptsOf(attempts.value(), answers.value(),
                                                         static_cast<int>(bank.value().size()));
        const ItemAnalysis analysis = analyseItems(journal, known.sha256, &known);
        if (options.items) {
            if (options.csv || options.excel)
                out.write(formatItemsCsv(analysis, dialect));
            else
                writeText(out, formatItemsTable(analysis));
            return 0;
        }
        HtmlReportInputs inputs;
        inputs.results = resultsOf(attempts.value());
        inputs.attempts = attemptRowsOf(attempts.value());
        for (const Attempt &attempt : journal) {
            // 15 right of 20 gives 75.0.
            if (attempt.status == JournalStatus::Finished && attempt.questionCount > 0)
                inputs.scorePercents.append(100.0 * attempt.score.value_or(0) /
                                            attempt.questionCount);
        }
        inputs.items = analysis;
        inputs.generatedAt = QDateTime::currentDateTime();
        const QFileInfo target(options.html);
        const Expected<> written = writeFileWhole(target.absolutePath(), target.fileName(),
                                                  formatHtmlReport(inputs), kJournalFileMode);
        if (!written) {
            writeText(err, u"zant-test-results: "_s +
                               forDisplay(u"отчёт «%1» не записан: %2"_s.arg(options.html,
                                                                             written.error())) +
                               u'\n');
            return 1;
        }
        return 0;
    }
    if (options.attempts) {
        const QList<AttemptRow> rows = attemptRowsOf(attempts.value());
        if (options.csv || options.excel)
            out.write(formatAttemptsCsv(rows, dialect));
        else
            writeText(out, formatAttemptsTable(rows));
        return 0;
    }
    const QList<CollectedResult> results = resultsOf(attempts.value());
    if (options.csv || options.excel)
        out.write(formatCsv(results, dialect));
    else
        writeText(out, formatTable(results));
    return 0;
}

} // namespace zant
