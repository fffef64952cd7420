#pragma once

#include "bank/question_bank.h"
#include "journal_reader.h"
#include "results_collector.h"

#include <QByteArray>
#include <QChar>
#include <QDateTime>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <array>
#include <functional>
#include <optional>

namespace zant {

// The teacher's report over the attempt journals: every attempt with its
// flags (--attempts) and the item analysis of one bank (--items).

// An in-progress attempt counts as abandoned once its time limit and this
// much more have passed since its start.
inline constexpr qint64 kAbandonedAfterSeconds = 600;

inline constexpr QStringView kFlagRetake = u"повтор %1";
inline constexpr QStringView kFlagUnfinished = u"не завершена";
inline constexpr QStringView kFlagResultsDiffer = u"файл результатов расходится с журналом";
inline constexpr QStringView kFlagNoJournal = u"нет в журнале";
inline constexpr QStringView kFlagOtherAccount = u"записан другой учётной записью";
inline constexpr QStringView kFlagNotWritten = u"файл результатов не записан";
inline constexpr QStringView kFlagOverTime = u"дольше срока";
inline constexpr QStringView kFlagOtherSettings = u"настройки не как в установке";

struct Installation;

// An attempt is over time when it ended more than this after its limit.
inline constexpr qint64 kOverTimeSeconds = 60;
// An attempt is over time, too, when the clock did not go down over this
// many answers in a row: it was stopped or set back.
inline constexpr int kStoppedClockAnswers = 5;

// What the installation records, as the report holds attempts against it.
struct ReportInstallation
{
    // The settings the program starts with; none when not known.
    std::optional<int> questionCount;
    std::optional<int> timeLimitSeconds;
    // The bank the installation pins: its file and the SHA-256 recorded for
    // it. Both empty for the compiled-in bank.
    QString bankFile;
    QString bankSha256;
};

// The installation's settings and bank as the report uses them.
ReportInstallation reportInstallationOf(const Installation &installation);

inline constexpr QStringView kFlagWrongKey = u"возможно, неверный ключ";
inline constexpr QStringView kFlagTooEasy = u"слишком лёгкий";
inline constexpr QStringView kFlagTooHard = u"слишком трудный";
inline constexpr QStringView kFlagWeak = u"слабо различает";

// One line of --attempts: an attempt from the journal, or a results file that
// no journal names (no start, account, computer, count or status then).
struct AttemptRow
{
    QDateTime started;
    QString surname;
    QString account;
    QString computer;
    std::optional<int> count;
    std::optional<int> timeLimitSeconds;
    std::optional<int> answered;
    std::optional<int> score;
    std::optional<int> grade;
    QString status;
    QStringList flags;
};

// The attempts by start (then file name), each flagged, followed by the
// results files no journal names, in the order given. now decides whether
// an in-progress attempt has been abandoned.
// installation, when given, raises kFlagOtherSettings.
QList<AttemptRow> attemptRows(const QList<Attempt> &attempts, const QList<CollectedResult> &results,
                              const QDateTime &now,
                              const std::optional<ReportInstallation> &installation = {});

QString formatAttemptsTable(const QList<AttemptRow> &rows);
// Header: started,surname,account,computer,count,time_limit,answered,score,
// grade,status,flags.
QByteArray formatAttemptsCsv(const QList<AttemptRow> &rows, CsvDialect dialect);

// A bank the report knows by its sha256: its entries in index order.
struct KnownBank
{
    QString sha256;
    QList<BankEntry> entries;
};

// The compiled-in bank.
const KnownBank &builtInBank();

// The bank the installation pins, read from its file and checked against the
// recorded SHA-256; the compiled-in bank when it pins none. The failure is a
// short Russian phrase.
Expected<KnownBank> installedBank(const ReportInstallation &installation);

// Moves the attempts of that bank whose "right" disagrees with its key to
// the left-out files: such a file was edited, or comes from another program.
void checkAgainstBank(JournalCollection &journals, const KnownBank &bank);

struct ItemFigures
{
    int entry = 0;
    // Confirmed answers of this entry, and the right ones among them.
    int asked = 0;
    int right = 0;
    double facility = 0;
    std::optional<double> discrimination;
    // How often A, B, C and D were chosen.
    std::array<int, 4> chosen{};
    // Empty when the bank is unknown.
    std::optional<QChar> key;
    QStringList flags;
    QString question;
};

struct ItemAnalysis
{
    QString bankSha256;
    // Whether the keys and texts are known.
    bool bankKnown = false;
    // The finished attempts of the bank.
    int attempts = 0;
    // The entries asked, by index.
    QList<ItemFigures> items;
};

// The item analysis over the finished attempts of one bank; bank is null when
// the report does not know that bank.
ItemAnalysis analyseItems(const QList<Attempt> &attempts, const QString &bankSha256,
                          const KnownBank *bank);

QString formatItemsTable(const ItemAnalysis &analysis);
// Header: entry,asked,right,facility,discrimination,A,B,C,D,key,flags,question.
QByteArray formatItemsCsv(const ItemAnalysis &analysis, CsvDialect dialect);

// The report as the command line asks for it (parseResultsToolArguments);
// the exit status as runCollector's. installation, when given, is the
// installation the attempts are held against, and its bank is the bank of
// --items and the page unless --bank-sha256 names another; without it the
// compiled-in bank is.
int runJournalReport(const ReportOptions &options, QIODevice &out, QIODevice &err,
                     const std::function<QString()> &defaultResultsDirectory,
                     const std::function<QString()> &defaultJournalDirectory, const QDateTime &now,
                     const std::function<ReportInstallation()> &installation = {});

} // namespace zant
