#pragma once

#include "base/expected.h"
#include "records/journal.h"
#include "results_collector.h"

#include <QByteArray>
#include <QChar>
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <sys/types.h>

namespace zant {

// The attempt journals of a folder as the teacher's report reads them
// (docs/JOURNAL.md): each file checked for its format version and for what
// the program always writes (the score is the right answers, every entry
// inside the bank and asked once), so that a damaged or edited file is named
// and kept out of every figure.

struct AttemptAnswer
{
    int entry = 0;
    // "A" to "D"; none for the question on screen when the test ended.
    std::optional<QChar> chosen;
    bool right = false;
    // Whole seconds left on the clock when it was confirmed.
    int secondsLeft = 0;
};

struct Attempt
{
    QString path;
    QString bankSha256;
    int bankEntries = 0;
    QString computer;
    QString account;
    QString surname;
    int questionCount = 0;
    int timeLimitSeconds = 0;
    QDateTime startedAt;
    JournalStatus status = JournalStatus::InProgress;
    QList<AttemptAnswer> answers;
    // Only for a finished attempt.
    std::optional<int> score;
    std::optional<int> grade;
    // The end of the test; invalid while it runs.
    QDateTime endedAt;
    // The results file's name, no folder, and whether its latest write
    // succeeded.
    QString resultsFileName;
    bool resultsWritten = false;
    // The account that owns the journal file (its login name, or its user
    // number when the number has no name); empty when not read from a file.
    QString owner;

    // The confirmed answers (a letter chosen).
    int answered() const;
};

struct JournalCollection
{
    // In the order of the file names, which is the order of the start.
    QList<Attempt> attempts;
    QList<LeftOutFile> leftOut;
};

// One journal file's bytes; the failure is a short Russian phrase.
Expected<Attempt> parseJournal(const QByteArray &bytes);

// The login name of a user number, or the number when it has no name, as the
// program names the account it runs as.
QString accountName(uid_t uid);

// Every regular file named "*.json" in the folder (not below it), opened as
// the collector opens results files. Fails only when the folder is missing,
// is not a folder or cannot be read.
// progress, when given, is called after each file with the files read so
// far and the files there are.
Expected<JournalCollection>
collectJournals(const QString &directory,
                const std::function<void(qsizetype, qsizetype)> &progress = {});

} // namespace zant
