#pragma once

#include "records/results_file.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <sys/types.h>

namespace zant {

// The collector reads the results files a folder holds and puts them in one
// table. Each step is a function of its own so that it can be checked alone;
// runCollector strings them together for the command line.

struct CollectedResult
{
    QString path;
    ResultsRecord record;
    // Local time.
    QDateTime modified;
    // The user number owning the file; the report names the account by it.
    uid_t ownerUid = static_cast<uid_t>(-1);
};

struct LeftOutFile
{
    QString path;
    // A Russian phrase.
    QString reason;
};

struct Collection
{
    // In the order of the file names.
    QList<CollectedResult> results;
    QList<LeftOutFile> leftOut;
};

// Files larger than this are not results files and are not read in full.
inline constexpr qint64 kMaxResultsFileBytes = 1 << 20;

// A folder to collect from, opened for reading: its descriptor, which the
// caller closes, or why it cannot be read (missing, not a folder, no
// permission).
Expected<int> openCollectedFolder(const QString &directory);

// One entry of an open folder (its descriptor), read whole: opened with
// O_NOFOLLOW | O_NONBLOCK, read only when it is a regular file of at most
// kMaxResultsFileBytes, else a Russian phrase saying why not.
Expected<QByteArray> readCollectedFile(int folderFd, const QByteArray &name);

// Control characters and the bidirectional overrides show as "?" so that a
// stray escape sequence in a file can neither drive the terminal nor shift
// columns.
QString forDisplay(QString text);

// One CSV field: quoted when it holds the separator, a quote, CR or LF, or
// starts or ends with a blank; a quote inside is doubled.
QString csvField(const QString &value, QChar separator);

// A text that would start a formula in a spreadsheet (= + - @ tab) led by "'".
QString formulaSafe(const QString &text);

// Reads every regular file named "Тест ЗАНТ 2008 *.txt" in the folder (not
// below it). Each is opened with O_NOFOLLOW | O_NONBLOCK and read only when
// it is a regular file: a symbolic link, a named pipe or a device under such
// a name is left out with the reason (a folder is passed over), so nothing
// can make the collector wait. With a date, files last modified before that
// local date are passed over without being read. Fails, with a Russian
// phrase, only when the folder is missing, is not a folder or cannot be read.
Expected<Collection> collectResults(const QString &directory,
                                    std::optional<QDate> since = std::nullopt);

// Russian collation of line 1 (ICU through QCollator, locale ru_RU, the same
// whatever the user's locale); equal surnames in the order of their paths.
void sortBySurname(QList<CollectedResult> &results);

// The table: surname, right answers, grade, modification time
// ("yyyy-MM-dd HH:mm"), columns padded by characters, then a blank line and
// the summary. Control characters of a surname show as "?" so that a stray
// escape sequence in a file can neither drive the terminal nor shift columns.
QString formatTable(const QList<CollectedResult> &results);

// How many examinees, how many of each grade from 5 down to 2, and the mean
// grade with two decimals and a decimal comma ("—" when there is none).
QString formatSummary(const QList<CollectedResult> &results);

enum class CsvDialect
{
    // RFC 4180: "," between fields, CR LF after each row, UTF-8.
    Plain,
    // For a Russian spreadsheet: a UTF-8 byte-order mark, ";" between fields.
    Excel,
};

// A heading row and one row per result, the surname as line 1 holds it
// except that control characters show as "?" (forDisplay) and one that would
// start a formula (= + - @) is led by "'" in both dialects: a spreadsheet
// opens a plain CSV file too. A field is quoted when it holds the separator,
// a quote, CR or LF, or starts or ends with a blank; a quote inside is
// doubled.
QByteArray formatCsv(const QList<CollectedResult> &results, CsvDialect dialect);

struct CollectorOptions
{
    // Empty when the command line names no folder.
    QString directory;
    bool csv = false;
    bool excel = false;
    std::optional<QDate> since;
    bool help = false;
};

// The journal report's (teacher_report.h).
struct ReportOptions
{
    bool attempts = false;
    bool items = false;
    bool csv = false;
    bool excel = false;
    bool help = false;
    QString html;
    QString directory;
    QString journal;
    QString bankSha256;
};

// The results tool's command line, read in one pass: the journal report's
// options when any of --attempts, --items and --html is given, else the
// table's.
struct ResultsToolOptions
{
    bool journalReport = false;
    CollectorOptions table;
    ReportOptions report;
};

// The arguments after the program's name. Fails with the first fault in
// order, a Russian phrase; a report's option in the table, or the table's in
// a report, is an unknown one.
Expected<ResultsToolOptions> parseResultsToolArguments(const QStringList &arguments);

QString collectorHelp();

// The tool's own name, which begins every line it writes to standard error.
inline constexpr QStringView kCollectorProgram = u"zant-test-results";

// Writes the text to the device as UTF-8.
void writeText(QIODevice &device, const QString &text);

// Says on standard error why the run cannot go on ("zant-test-results:
// MESSAGE.", control characters shown as "?"); gives the exit status, 2.
int refuseRun(QIODevice &err, const QString &message);

// Says on standard error which files were left out and why, a line each.
void reportLeftOut(QIODevice &err, const QList<LeftOutFile> &leftOut);

// The whole program: 0 when every results file was read, 1 when some were
// left out (each named on err with its reason), 2 for a usage error or a
// folder that cannot be read. defaultDirectory is asked only when the
// arguments name no folder; without it a folder must be named.
// With --attempts or --items it gives the journal report instead
// (teacher_report.h); defaultJournalDirectory is then asked as well.
// installation, when given, gives the installation the report holds the
// attempts against (ReportInstallation).
struct ReportInstallation;
int runCollector(const QStringList &arguments, QIODevice &out, QIODevice &err,
                 const std::function<QString()> &defaultDirectory = {},
                 const std::function<QString()> &defaultJournalDirectory = {},
                 const std::function<ReportInstallation()> &installation = {});

} // namespace zant
