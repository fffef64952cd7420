/*
 * Builds the journal report: a table of attempts, figures for each question, or one HTML page that
 * holds both. runJournalReport reads the journals, drops those that contradict a bank it knows,
 * settles which bank the figures use, and hands the rest to attemptRows and analyseItems. Their
 * rows are turned into text cells, from which two shared writers make the aligned table or the
 * CSV. The bank checks have to run before any figures are made, since analyseItems takes each mark
 * of right or wrong as the journal gives it.
 */
#include "teacher_report.h"

#include "admin/installation.h"
#include "bank/bank_content.h"
#include "bank/test_bank.h"
#include "base/file_access.h"
#include "base/text.h"
#include "html_report.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace zant {

namespace {

constexpr QStringView kStartFormat = u"yyyy-MM-dd HH:mm:ss";
// Questions longer than this are cut in the table (whole in CSV).
constexpr qsizetype kShownQuestion = 60;
// Below this many confirmed answers no flag is raised.
constexpr int kFlagMinimum = 10;
// Fewer attempts than this give no discrimination.
constexpr int kDiscriminationMinimum = 5;
// More journal files than this show progress on a terminal.
constexpr qsizetype kProgressFrom = 1000;

QString optionalNumber(const std::optional<int> &value)
{
    return value ? QString::number(*value) : QString();
}

// There is no default branch, so a compiler that checks switches over enums can point out a status
// added later without a text here.
QString statusText(JournalStatus status)
{
    switch (status) {
    case JournalStatus::InProgress:
        return u"идёт"_s;
    case JournalStatus::Finished:
        return u"завершена"_s;
    case JournalStatus::Interrupted:
        return u"прервана"_s;
    }
    return {};
}

// Columns padded by characters, two blanks apart; the columns marked right
// are aligned right.
QString formatColumns(const QStringList &heading, const QList<QStringList> &rows,
                      const QList<bool> &alignRight)
{
    // The heading, each row and alignRight must have the same number of cells, as the column
    // number indexes all of them. Widths are measured on the raw text and the padding is applied
    // to the displayed one, so columns line up as long as forDisplay replaces characters one for
    // one.
    QList<qsizetype> width(heading.size());
    for (qsizetype c = 0; c < heading.size(); ++c)
        width[c] = heading.at(c).size();
    for (const QStringList &row : rows) {
        for (qsizetype c = 0; c < row.size(); ++c)
            width[c] = std::max(width[c], row.at(c).size());
    }
    QString table;
    const auto appendRow = [&](const QStringList &row) {
        QString line;
        for (qsizetype c = 0; c < row.size(); ++c) {
            if (c > 0)
                line += u"  ";
            const QString cell = forDisplay(row.at(c));
            // A last column that is aligned left gets no padding, and the loop below takes off the
            // blanks that empty cells at the end of a row would leave.
            line += alignRight.at(c) ? cell.rightJustified(width[c])
                                     : (c + 1 == row.size() ? cell : cell.leftJustified(width[c]));
        }
        while (line.endsWith(u' '))
            line.chop(1);
        table += line % u'\n';
    };
    appendRow(heading);
    for (const QStringList &row : rows)
        appendRow(row);
    return table;
}

// isText marks the columns that hold free text. A number column must not be marked: formulaSafe
// would put "'" before a negative discrimination such as "-0.125" and the spreadsheet would take
// it for text. The heading row skips that treatment because its words are fixed in the callers.
QByteArray formatCsvRows(const QStringList &heading, const QList<QStringList> &rows,
                         CsvDialect dialect, const QList<bool> &isText)
{
    const bool excel = dialect == CsvDialect::Excel;
    const QChar separator = excel ? u';' : u',';
    QString csv;
    const auto appendRow = [&](const QStringList &row, bool header) {
        for (qsizetype c = 0; c < row.size(); ++c) {
            if (c > 0)
                csv += separator;
            // Texts as the results CSV gives them: control characters as "?",
            // a would-be formula led by "'" in both dialects.
            const QString value =
                !header && isText.at(c) ? formulaSafe(forDisplay(row.at(c))) : row.at(c);
            csv += csvField(value, separator);
        }
        csv += u"\r\n";
    };
    appendRow(heading, true);
    for (const QStringList &row : rows)
        appendRow(row, false);
    QByteArray bytes = excel ? QByteArray("\xEF\xBB\xBF") : QByteArray();
    bytes += csv.toUtf8();
    return bytes;
}

// The order of the cells is shared by the headings and the column flags in formatAttemptsTable and
// formatAttemptsCsv; a cell added or moved here has to change in all of those. A number that is
// absent gives an empty cell, not a 0.
QStringList attemptCells(const AttemptRow &row)
{
    return {row.started.isValid() ? row.started.toLocalTime().toString(kStartFormat) : QString(),
            row.surname,
            row.account,
            row.computer,
            optionalNumber(row.count),
            optionalNumber(row.timeLimitSeconds),
            optionalNumber(row.answered),
            optionalNumber(row.score),
            optionalNumber(row.grade),
            row.status,
            row.flags.join(u"; ")};
}

QString decimal(double value, bool comma)
{
    // No "-0.000" for a value that rounds to nothing.
    QString text = QString::number(std::abs(value) < 0.0005 ? 0.0 : value, 'f', 3);
    if (comma)
        text.replace(u'.', u',');
    return text;
}

// The order must match the headings and flags in formatItemsTable and formatItemsCsv. A question
// of 60 characters is shown whole; one of 61 is cut to 59 and "…", which makes 60 again.
QStringList itemCells(const ItemFigures &item, bool comma, bool wholeQuestion)
{
    QString question = item.question;
    if (!wholeQuestion && question.size() > kShownQuestion)
        question = question.first(kShownQuestion - 1) % u'…';
    return {QString::number(item.entry),
            QString::number(item.asked),
            QString::number(item.right),
            decimal(item.facility, comma),
            item.discrimination ? decimal(*item.discrimination, comma) : QString(),
            QString::number(item.chosen[0]),
            QString::number(item.chosen[1]),
            QString::number(item.chosen[2]),
            QString::number(item.chosen[3]),
            item.key ? QString(*item.key) : QString(),
            item.flags.join(u"; "),
            question};
}

// The Pearson correlation of paired values; none when either side has no
// variance.
std::optional<double> pearson(const QList<double> &x, const QList<double> &y)
{
    // Sums are enough here, because the division by n would cancel out in the quotient. For x = 1,
    // 1, 0 and y = 0.5, 0.8, 0.2 the covariance sum is 0.3 and the variance sums are 0.667 and
    // 0.18, which gives about 0.87. The lists must be equally long, as one index runs over both.
    const auto n = static_cast<double>(x.size());
    double meanX = 0;
    double meanY = 0;
    for (qsizetype i = 0; i < x.size(); ++i) {
        meanX += x.at(i);
        meanY += y.at(i);
    }
    meanX /= n;
    meanY /= n;
    double covariance = 0;
    double varianceX = 0;
    double varianceY = 0;
    for (qsizetype i = 0; i < x.size(); ++i) {
        const double dx = x.at(i) - meanX;
        const double dy = y.at(i) - meanY;
        covariance += dx * dy;
        varianceX += dx * dx;
        varianceY += dy * dy;
    }
    // Sums of zeros and of equal fractions can leave rounding dust.
    constexpr double kNoVariance = 1e-12;
    if (varianceX < kNoVariance || varianceY < kNoVariance)
        return std::nullopt;
    return covariance / std::sqrt(varianceX * varianceY);
}

// The bank holds the right answer as text, so the key is the letter of the option with exactly
// that text: a match with optionC gives 'C'. The first match wins when two options read the same,
// and without a match there is no key.
std::optional<QChar> keyOf(const BankEntry &entry)
{
    const std::array<const QString *, 4> options = {&entry.optionA, &entry.optionB, &entry.optionC,
                                                    &entry.optionD};
    for (std::size_t i = 0; i < options.size(); ++i) {
        if (*options.at(i) == entry.answer)
            return QChar(u'A' + static_cast<char16_t>(i));
    }
    return std::nullopt;
}

} // namespace

namespace {

// Over time: ended more than a minute after the limit, or a clock that did
// not go down over several answers in a row (stopped, or set back).
bool overTime(const Attempt &attempt)
{
    if (attempt.timeLimitSeconds <= 0)
        return false;
    // An attempt without an end time skips this test and is judged by its clock alone.
    if (attempt.endedAt.isValid() &&
        attempt.startedAt.secsTo(attempt.endedAt) > attempt.timeLimitSeconds + kOverTimeSeconds)
        return true;
    // still is the length of the present run of answers between which the clock did not fall.
    // Seconds left of 50, 50, 55 give 1, 2, 3, and a following 40 sets it back to 1.
    int still = 1;
    for (qsizetype i = 1; i < attempt.answers.size(); ++i) {
        still = attempt.answers.at(i).secondsLeft < attempt.answers.at(i - 1).secondsLeft
                    ? 1
                    : still + 1;
        if (still >= kStoppedClockAnswers)
            return true;
    }
    return false;
}

// Only a setting the installation states is compared; an absent one raises no flag.
bool otherSettings(const Attempt &attempt, const std::optional<ReportInstallation> &installation)
{
    if (!installation)
        return false;
    return (installation->questionCount && *installation->questionCount != attempt.questionCount) ||
           (installation->timeLimitSeconds &&
            *installation->timeLimitSeconds != attempt.timeLimitSeconds);
}

} // namespace

ReportInstallation reportInstallationOf(const Installation &installation)
{
    ReportInstallation report;
    // toInt sets ok anew on each call, so one variable serves both texts. A text that is no number
    // leaves its field empty, and otherSettings then does not compare it.
    bool ok = false;
    const int count = installation.questionCountText.toInt(&ok);
    if (ok)
        report.questionCount = count;
    const int limit = installation.timeLimitText.toInt(&ok);
    if (ok)
        report.timeLimitSeconds = limit;
    report.bankFile = installation.bankFile;
    report.bankSha256 = installation.bankSha256;
    return report;
}

// Gives one row for each attempt in order of start, then one for each results file that no journal
// names. It works on pointers into attempts and results, so neither list may change while it runs.
// An attempt can carry several flags, in the order of the tests below.
QList<AttemptRow> attemptRows(const QList<Attempt> &attempts, const QList<CollectedResult> &results,
                              const QDateTime &now,
                              const std::optional<ReportInstallation> &installation)
{
    QList<const Attempt *> byStart;
    for (const Attempt &attempt : attempts)
        byStart.append(&attempt);
    // Equal start times fall back to the path, so that the order, and with it the number of a
    // retake, does not depend on how the journals were read.
    std::stable_sort(byStart.begin(), byStart.end(), [](const Attempt *a, const Attempt *b) {
        return a->startedAt != b->startedAt ? a->startedAt < b->startedAt : a->path < b->path;
    });

    // The results file each name holds; the latest finished attempt of each
    // results file, which that file must show.
    QHash<QString, const CollectedResult *> resultOfName;
    for (const CollectedResult &result : results)
        resultOfName.insert(QDir(result.path).dirName(), &result);
    // byStart runs from the oldest to the newest and insert replaces the earlier value, so the
    // last finished attempt remains for each file name. journalled takes in unfinished attempts
    // too: a file whose journal never reached its end still has a journal.
    QHash<QString, const Attempt *> latestFinished;
    QSet<QString> journalled;
    for (const Attempt *attempt : byStart) {
        journalled.insert(attempt->resultsFileName);
        if (attempt->status == JournalStatus::Finished)
            latestFinished.insert(attempt->resultsFileName, attempt);
    }

    QList<AttemptRow> rows;
    QHash<QString, int> attemptsOfSurname;
    for (const Attempt *attempt : byStart) {
        AttemptRow row;
        row.started = attempt->startedAt;
        row.surname = attempt->surname;
        // The account is the one that owns the file: the journal's own word
        // for it could have been written by anyone who can write there.
        row.account = attempt->owner.isEmpty() ? attempt->account : attempt->owner;
        row.computer = attempt->computer;
        row.count = attempt->questionCount;
        row.timeLimitSeconds = attempt->timeLimitSeconds;
        row.answered = attempt->answered();
        row.score = attempt->score;
        row.grade = attempt->grade;
        row.status = statusText(attempt->status);
        // Blanks around a surname are ignored for counting, so the same name with a trailing blank
        // is a retake and not a new examinee.
        const int nth = ++attemptsOfSurname[attempt->surname.trimmed()];
        if (nth > 1)
            row.flags.append(kFlagRetake.toString().arg(nth));
        // A journal still in progress may belong to someone sitting the test right now, so it
        // counts as abandoned only once the time limit and a further allowance have both passed.
        const bool abandoned =
            attempt->status == JournalStatus::InProgress &&
            attempt->startedAt.addSecs(attempt->timeLimitSeconds + kAbandonedAfterSeconds) < now;
        if (attempt->status == JournalStatus::Interrupted || abandoned)
            row.flags.append(kFlagUnfinished.toString());
        const CollectedResult *result = resultOfName.value(attempt->resultsFileName);
        // Only the latest finished attempt is held against the file. With two finished attempts
        // the file is expected to show the second, and comparing the first as well would flag an
        // ordinary retake.
        if (result && latestFinished.value(attempt->resultsFileName) == attempt &&
            (result->record.score != attempt->score || result->record.grade != attempt->grade)) {
            row.flags.append(kFlagResultsDiffer.toString());
        }
        // An empty owner means there is nothing to compare with, so it raises no flag.
        if (!attempt->owner.isEmpty() && attempt->owner != attempt->account)
            row.flags.append(kFlagOtherAccount.toString());
        if (attempt->status == JournalStatus::Finished && !attempt->resultsWritten)
            row.flags.append(kFlagNotWritten.toString());
        if (overTime(*attempt))
            row.flags.append(kFlagOverTime.toString());
        if (otherSettings(*attempt, installation))
            row.flags.append(kFlagOtherSettings.toString());
        rows.append(row);
    }
    // Such a row has no start, computer or question count, and those cells stay empty. The default
    // user number stands for an unknown owner, so it is not looked up as an account.
    for (const CollectedResult &result : results) {
        if (journalled.contains(QDir(result.path).dirName()))
            continue;
        AttemptRow row;
        row.surname = result.record.surname;
        if (result.ownerUid != static_cast<uid_t>(-1))
            row.account = accountName(result.ownerUid);
        row.score = result.record.score;
        row.grade = result.record.grade;
        row.flags.append(kFlagNoJournal.toString());
        rows.append(row);
    }
    return rows;
}

QString formatAttemptsTable(const QList<AttemptRow> &rows)
{
    QList<QStringList> cells;
    for (const AttemptRow &row : rows)
        cells.append(attemptCells(row));
    return formatColumns(
        {u"Начало"_s, u"Фамилия"_s, u"Учётная запись"_s, u"Компьютер"_s, u"Вопросов"_s,
         u"Время, с"_s, u"Отвечено"_s, u"Верно"_s, u"Оценка"_s, u"Состояние"_s, u"Отметки"_s},
        cells, {false, false, false, false, true, true, true, true, true, false, false});
}

QByteArray formatAttemptsCsv(const QList<AttemptRow> &rows, CsvDialect dialect)
{
    QList<QStringList> cells;
    for (const AttemptRow &row : rows)
        cells.append(attemptCells(row));
    return formatCsvRows(
        {u"started"_s, u"surname"_s, u"account"_s, u"computer"_s, u"count"_s, u"time_limit"_s,
         u"answered"_s, u"score"_s, u"grade"_s, u"status"_s, u"flags"_s},
        cells, dialect, {false, true, true, true, false, false, false, false, false, false, false});
}

// Built on the first call and kept until the program ends, so callers may hold a pointer to it.
// The entries are added in index order because an answer names its question by that index.
const KnownBank &builtInBank()
{
    static const KnownBank bank = [] {
        QuestionBank questions;
        buildQuestionBank(questions);
        KnownBank known;
        known.sha256 = builtInBankSha256();
        for (qsizetype i = 0; i < questions.size(); ++i)
            known.entries.append(questions.entryAt(i));
        return known;
    }();
    return bank;
}

// Moves attempts that contradict the bank to leftOut with the first fault found. An attempt that
// names another bank is kept unchecked, so the function can be run once for each known bank, as
// runJournalReport does.
void checkAgainstBank(JournalCollection &journals, const KnownBank &bank)
{
    QList<Attempt> kept;
    for (Attempt &attempt : journals.attempts) {
        QString fault;
        if (attempt.bankSha256 == bank.sha256) {
            if (attempt.bankEntries != bank.entries.size()) {
                fault = u"в банке %1 вопросов, а журнал называет %2"_s.arg(bank.entries.size())
                            .arg(attempt.bankEntries);
            }
            for (const AttemptAnswer &answer : attempt.answers) {
                if (!fault.isEmpty() || answer.entry >= bank.entries.size())
                    break;
                // The mark is worked out again from the letter chosen. With key C, an answer B
                // marked right is a fault, and so is a C marked wrong. No choice counts as wrong,
                // and so does any choice where the entry has no key.
                const bool right =
                    answer.chosen && answer.chosen == keyOf(bank.entries.at(answer.entry));
                if (right != answer.right) {
                    fault = u"ответ на вопрос %1 отмечен %2 не по ключу банка"_s.arg(answer.entry)
                                .arg(answer.right ? u"верным"_s : u"неверным"_s);
                }
            }
        }
        // The attempt is moved only when it is kept; the other branch still needs its path.
        if (fault.isEmpty())
            kept.append(std::move(attempt));
        else
            journals.leftOut.append({attempt.path, fault});
    }
    journals.attempts = std::move(kept);
}

// An installation that names neither a file nor a digest uses the built-in bank. Otherwise the
// file is loaded against the digest the installation gives, and a failure is passed on with its
// reason.
Expected<KnownBank> installedBank(const ReportInstallation &installation)
{
    if (installation.bankFile.isEmpty() && installation.bankSha256.isEmpty())
        return builtInBank();
    Expected<TestBank> loaded = loadTestBank(installation.bankFile, installation.bankSha256);
    if (!loaded)
        return Failure{loaded.error()};
    KnownBank known;
    known.sha256 = loaded.value().identity.sha256;
    known.entries = std::move(loaded).value().entries;
    return known;
}

// Works in two passes: the first adds up each answer under its question, the second turns the sums
// into figures and flags. Only finished attempts on the given bank count. Without a bank the
// figures still come out, but with no key or text, and the test for a popular wrong option is
// skipped.
ItemAnalysis analyseItems(const QList<Attempt> &attempts, const QString &bankSha256,
                          const KnownBank *bank)
{
    ItemAnalysis analysis;
    analysis.bankSha256 = bankSha256;
    analysis.bankKnown = bank != nullptr;

    QList<const Attempt *> used;
    for (const Attempt &attempt : attempts) {
        if (attempt.status == JournalStatus::Finished && attempt.bankSha256 == bankSha256)
            used.append(&attempt);
    }
    analysis.attempts = static_cast<int>(used.size());

    // The top quarter by score: every attempt scoring at least as well as the
    // one at the quarter's edge, so that ties stay together.
    QSet<const Attempt *> top;
    if (!used.isEmpty()) {
        QList<int> scores;
        for (const Attempt *attempt : used)
            scores.append(attempt->score.value_or(0));
        std::sort(scores.begin(), scores.end(), std::greater<>());
        // The quarter is rounded up, so even one attempt has a top group. Scores 9, 8, 8, 7, 5
        // give (5 + 3) / 4 - 1 = 1, the edge score is 8, and three attempts are in the top group.
        const qsizetype edge = (scores.size() + 3) / 4 - 1;
        for (const Attempt *attempt : used) {
            if (attempt->score.value_or(0) >= scores.at(edge))
                top.insert(attempt);
        }
    }

    // What is gathered for one question. score and rest grow together, one pair for each attempt,
    // since pearson reads them by the same index.
    struct Tally
    {
        ItemFigures figures;
        QList<double> score;
        QList<double> rest;
        std::array<int, 4> topChosen{};
    };
    // A QMap and not a hash, because the items are later read out in the order of their entry
    // numbers.
    QMap<int, Tally> tallies;
    for (const Attempt *attempt : used) {
        int answered = 0;
        int right = 0;
        for (const AttemptAnswer &answer : attempt->answers) {
            answered += answer.chosen ? 1 : 0;
            right += answer.right ? 1 : 0;
        }
        for (const AttemptAnswer &answer : attempt->answers) {
            if (!answer.chosen)
                continue;
            Tally &tally = tallies[answer.entry];
            tally.figures.entry = answer.entry;
            tally.figures.asked += 1;
            tally.figures.right += answer.right ? 1 : 0;
            // The letter must lie between 'A' and 'D', which gives an index from 0 to 3.
            const auto letter = static_cast<std::size_t>(answer.chosen->unicode() - u'A');
            tally.figures.chosen.at(letter) += 1;
            if (top.contains(attempt))
                tally.topChosen.at(letter) += 1;
            // An attempt with no other answered entry has no proportion to
            // pair with.
            if (answered > 1) {
                const int own = answer.right ? 1 : 0;
                tally.score.append(own);
                // The item's own answer is taken out of both counts, or it would be correlated
                // partly with itself. With 10 answered and 7 right, a right answer here pairs 1
                // with 6/9, and a wrong one pairs 0 with 7/9.
                tally.rest.append(static_cast<double>(right - own) / (answered - 1));
            }
        }
    }

    for (Tally &tally : tallies) {
        ItemFigures &item = tally.figures;
        // A tally comes into being together with its first confirmed answer, so asked is at least
        // 1.
        item.facility = static_cast<double>(item.right) / item.asked;
        // The number of pairs can be smaller than asked, as attempts with a single answer give
        // none; the minimum is therefore held against the pairs.
        if (tally.score.size() >= kDiscriminationMinimum)
            item.discrimination = pearson(tally.score, tally.rest);
        if (bank && item.entry < bank->entries.size()) {
            const BankEntry &entry = bank->entries.at(item.entry);
            item.key = keyOf(entry);
            item.question = entry.question;
        }
        if (item.asked >= kFlagMinimum) {
            bool distractorWins = false;
            if (item.key) {
                const auto key = static_cast<std::size_t>(item.key->unicode() - u'A');
                for (std::size_t letter = 0; letter < 4; ++letter) {
                    // A wrong option has to be chosen strictly more often than the key by the top
                    // group: 4 for B against 3 for the key C counts, 3 against 3 does not.
                    if (letter != key && tally.topChosen.at(letter) > tally.topChosen.at(key))
                        distractorWins = true;
                }
            }
            // A negative discrimination raises this flag and, further down, the weak one as well,
            // since it is also below 0.15.
            if ((item.discrimination && *item.discrimination < 0) || distractorWins)
                item.flags.append(kFlagWrongKey.toString());
            if (item.facility >= 0.95)
                item.flags.append(kFlagTooEasy.toString());
            // With 10 answers, 2 right give 0.2 and the flag, while 3 right give 0.3 and none.
            if (item.facility < 0.25)
                item.flags.append(kFlagTooHard.toString());
            if (item.discrimination && *item.discrimination < 0.15)
                item.flags.append(kFlagWeak.toString());
        }
        analysis.items.append(item);
    }
    return analysis;
}

QString formatItemsTable(const ItemAnalysis &analysis)
{
    QString heading = u"Банк %1: %2, завершённых попыток: %3\n\n"_s
                          .arg(analysis.bankSha256.isEmpty() ? u"—"_s : analysis.bankSha256,
                               !analysis.bankKnown ? u"неизвестен, без ключей и текстов"_s
                               : analysis.bankSha256 == builtInBank().sha256 ? u"встроенный"_s
                                                                             : u"файл установки"_s)
                          .arg(analysis.attempts);
    QList<QStringList> cells;
    for (const ItemFigures &item : analysis.items)
        cells.append(itemCells(item, true, false));
    return heading %
           formatColumns(
               {u"Вопрос"_s, u"Задан"_s, u"Верно"_s, u"Лёгкость"_s, u"Различение"_s, u"A"_s, u"B"_s,
                u"C"_s, u"D"_s, u"Ключ"_s, u"Отметки"_s, u"Текст"_s},
               cells, {true, true, true, true, true, true, true, true, true, false, false, false});
}

QByteArray formatItemsCsv(const ItemAnalysis &analysis, CsvDialect dialect)
{
    QList<QStringList> cells;
    // Only the Excel dialect gets decimal commas: its fields are parted by ";", while in the plain
    // one a comma would part the number itself. The question is given whole here, unlike in the
    // table.
    for (const ItemFigures &item : analysis.items)
        cells.append(itemCells(item, dialect == CsvDialect::Excel, true));
    return formatCsvRows(
        {u"entry"_s, u"asked"_s, u"right"_s, u"facility"_s, u"discrimination"_s, u"A"_s, u"B"_s,
         u"C"_s, u"D"_s, u"key"_s, u"flags"_s, u"question"_s},
        cells, dialect,
        {false, false, false, false, false, false, false, false, false, false, false, true});
}

namespace {

// Over kProgressFrom files, and only when err is a terminal: "Журнал:
// прочитано N из M" on one line, rewritten in place, at most every 100
// files, and cleared at the end. Never in a pipe or a file.
std::function<void(qsizetype, qsizetype)> progressOn(QIODevice &err)
{
    // A device that is not a QFile, such as a buffer, gives a null pointer here and so an empty
    // function. Otherwise the function keeps the bare pointer, and err has to outlive it.
    auto *file = qobject_cast<QFile *>(&err);
    if (!file || file->handle() < 0 || ::isatty(file->handle()) != 1)
        return {};
    return [file](qsizetype done, qsizetype all) {
        // With 2550 files the line is drawn at 100, 200 and so on up to 2500, and the call for
        // 2550 clears it.
        if (all <= kProgressFrom || (done % 100 != 0 && done != all))
            return;
        if (done == all)
            writeText(*file, u"\r\x1b[K"_s);
        else
            writeText(*file, u"\rЖурнал: прочитано %1 из %2"_s.arg(done).arg(all));
        // The line has no line feed, so it is pushed out by hand to appear while the reading goes
        // on.
        file->flush();
    };
}

} // namespace

// Journals are read and checked for each kind of report; the results folder is read only for the
// page and the attempts, though the item figures need its path when the journal folder has to be
// derived from it. A failed read or write is refused through refuseRun, while journals or files
// left out let the run finish with status 1.
int runJournalReport(const ReportOptions &options, QIODevice &out, QIODevice &err,
                     const std::function<QString()> &defaultResultsDirectory,
                     const std::function<QString()> &defaultJournalDirectory, const QDateTime &now,
                     const std::function<ReportInstallation()> &installation)
{
    if (options.help) {
        writeText(out, collectorHelp());
        return 0;
    }
    QString results = options.directory;
    QString journal = options.journal;
    // The default journal folder is asked for only when no results folder was named. A named
    // folder gets the journal that belongs to it, so that its files are not held against the
    // journals of another place.
    if (results.isEmpty()) {
        if (defaultResultsDirectory)
            results = defaultResultsDirectory();
        if (journal.isEmpty() && defaultJournalDirectory)
            journal = defaultJournalDirectory();
    }
    if (results.isEmpty())
        return refuseRun(err, u"не указана папка с файлами результатов (справка: --help)"_s);
    // The qualifier is needed because the parameter of the same name hides the function.
    if (journal.isEmpty())
        journal = zant::defaultJournalDirectory(results);

    Expected<JournalCollection> journals = collectJournals(journal, progressOn(err));
    if (!journals)
        return refuseRun(err, u"журнал: "_s % journals.error());
    checkAgainstBank(journals.value(), builtInBank());

    // The bank of the item analysis: the one named, else the installation's,
    // else the compiled-in one; never one a journal names, which anyone who
    // can write a journal could choose.
    const std::optional<ReportInstallation> installed =
        installation ? std::optional(installation()) : std::nullopt;
    std::optional<KnownBank> pinned;
    QString pinnedProblem;
    // A bank that cannot be read does not end the run, since the table of attempts needs none; the
    // reason is kept for the item figures to report.
    if (installed && !installed->bankSha256.isEmpty()) {
        Expected<KnownBank> read = installedBank(*installed);
        if (read) {
            pinned = std::move(read).value();
            checkAgainstBank(journals.value(), *pinned);
        } else {
            pinnedProblem = read.error();
        }
    }
    const QString sha256 = !options.bankSha256.isEmpty()                   ? options.bankSha256
                           : installed && !installed->bankSha256.isEmpty() ? installed->bankSha256
                                                                           : builtInBank().sha256;
    // Null when the chosen digest is neither the built-in bank's nor that of the installation's
    // bank as read; analyseItems then counts without keys. The pointer may refer to pinned, which
    // must not be changed from here on.
    const KnownBank *bank = sha256 == builtInBank().sha256       ? &builtInBank()
                            : pinned && pinned->sha256 == sha256 ? &*pinned
                                                                 : nullptr;
    // Reported only after both bank checks, as they add to the list.
    reportLeftOut(err, journals.value().leftOut);
    bool anyLeftOut = !journals.value().leftOut.isEmpty();
    const CsvDialect dialect = options.excel ? CsvDialect::Excel : CsvDialect::Plain;

    if (!options.html.isEmpty()) {
        Expected<Collection> collected = collectResults(results);
        if (!collected)
            return refuseRun(err, collected.error());
        reportLeftOut(err, collected.value().leftOut);
        anyLeftOut = anyLeftOut || !collected.value().leftOut.isEmpty();
        sortBySurname(collected.value().results);
        HtmlReportInputs inputs;
        inputs.results = collected.value().results;
        inputs.attempts = attemptRows(journals.value().attempts, inputs.results, now, installed);
        for (const Attempt &attempt : journals.value().attempts) {
            if (attempt.status == JournalStatus::Finished && attempt.questionCount > 0) {
                inputs.scorePercents.append(100.0 * attempt.score.value_or(0) /
                                            attempt.questionCount);
            }
        }
        inputs.items = analyseItems(journals.value().attempts, sha256, bank);
        inputs.generatedAt = now;
        // "-" and /dev/stdout: the page on standard output, for a pipe or a
        // browser's "file" that the tool cannot replace.
        if (options.html == u"-" || options.html == u"/dev/stdout") {
            out.write(formatHtmlReport(inputs));
            return anyLeftOut ? 1 : 0;
        }
        const QFileInfo target(options.html);
        const Expected<> written = writeFileWhole(target.absolutePath(), target.fileName(),
                                                  formatHtmlReport(inputs), kJournalFileMode);
        if (!written)
            return refuseRun(
                err, u"отчёт «%1» не записан: %2"_s.arg(shownPath(options.html), written.error()));
    } else if (options.attempts) {
        Expected<Collection> collected = collectResults(results);
        if (!collected)
            return refuseRun(err, collected.error());
        reportLeftOut(err, collected.value().leftOut);
        anyLeftOut = anyLeftOut || !collected.value().leftOut.isEmpty();
        const QList<AttemptRow> rows =
            attemptRows(journals.value().attempts, collected.value().results, now, installed);
        if (options.csv)
            out.write(formatAttemptsCsv(rows, dialect));
        else
            writeText(out, formatAttemptsTable(rows));
    } else {
        // The more exact message comes first: the installation's bank was wanted but could not be
        // read. installed is known to be set here, because pinnedProblem is filled only when it
        // is. The figures are printed in either case.
        if (!pinnedProblem.isEmpty() && sha256 == installed->bankSha256) {
            writeText(err, kCollectorProgram % u": банк установки не прочитан: " %
                               forDisplay(pinnedProblem) %
                               u"; ключи и тексты вопросов не показаны.\n");
        } else if (!bank) {
            writeText(err, kCollectorProgram % u": банк " % sha256 %
                               u" программе неизвестен: ключи и тексты вопросов не показаны.\n");
        }
        const ItemAnalysis analysis = analyseItems(journals.value().attempts, sha256, bank);
        if (options.csv)
            out.write(formatItemsCsv(analysis, dialect));
        else
            writeText(out, formatItemsTable(analysis));
    }
    return anyLeftOut ? 1 : 0;
}

} // namespace zant
