#pragma once

#include "base/bank_size.h"
#include "base/expected.h"

#include <QByteArray>
#include <QChar>
#include <QDateTime>
#include <QFileDevice>
#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

namespace zant {

// The attempt journal: one JSON file per attempt (docs/JOURNAL.md), made at
// the start of the test, written again whole after every confirmed answer and
// completed at the end. Unlike the results file it is never replaced by a
// later attempt: its name carries the start time and a random suffix.
inline constexpr QStringView kJournalFormat = u"zant-test-journal/1";
inline constexpr QStringView kJournalSuffix = u".json";
// The mode of a new journal file, the same as a results file's: the
// examinee's account alone reads it; the teacher collects as root.
inline constexpr QFileDevice::Permissions kJournalFileMode =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner;

enum class JournalStatus
{
    InProgress,
    Finished,
    Interrupted
};

enum class JournalEndReason
{
    LastQuestion,
    TimeUp
};

// One question shown: its bank index (0-based), the letter confirmed for it
// ("A" to "D"; none for the question on screen when the test ended without a
// press), whether that scored, and the whole seconds left on the clock then.
struct JournalAnswer
{
    int entry = 0;
    std::optional<QChar> chosen;
    bool right = false;
    int secondsLeft = 0;
};

// What is known when the test starts.
struct JournalStart
{
    QString programName;
    QString programVersion;
    QString bankName;
    QString bankSha256;
    int bankEntries = 0;
    QString computer;
    QString account;
    QString surname;
    int questionCount = 0;
    int timeLimitSeconds = 0;
    QDateTime startedAt;
    // A few random characters that keep two attempts started in the same
    // second apart; randomJournalSuffix() gives one.
    QString suffix;
};

class Journal
{
public:
    explicit Journal(JournalStart start);

    // The file name, fixed at the start: it does not change as the journal
    // grows.
    const QString &fileName() const { return m_fileName; }
    const QString &suffix() const { return m_start.suffix; }
    // Another suffix, and so another file name: for a name found taken
    // before the journal's first write.
    void setSuffix(const QString &suffix);
    JournalStatus status() const { return m_status; }
    const QList<JournalAnswer> &answers() const { return m_answers; }

    // Only while the test is in progress; later calls change nothing.
    void appendAnswer(const JournalAnswer &answer);
    void finish(JournalEndReason reason, int score, std::optional<int> grade,
                const QDateTime &endedAt);
    void interrupt(const QDateTime &endedAt);

    // The results file's name (no folder) and whether its latest write
    // succeeded; at the start, the name it will have and false.
    void setResultsFile(const QString &name, bool written);

    // The whole file: one JSON object in UTF-8.
    QByteArray toJson() const;

    // Writes the file whole into an existing folder (the earlier version
    // stays when the write fails); the failure is a short Russian phrase.
    Expected<> writeTo(const QString &folder) const;

private:
    JournalStart m_start;
    QString m_fileName;
    JournalStatus m_status = JournalStatus::InProgress;
    std::optional<JournalEndReason> m_endReason;
    QDateTime m_endedAt;
    std::optional<int> m_score;
    std::optional<int> m_grade;
    QList<JournalAnswer> m_answers;
    QString m_resultsFileName;
    bool m_resultsFileWritten = false;
};

// "20261222T061234Z-3f9a1c Иванов.json": the start time in UTC to the second
// (so names sort by start), the suffix, the surname made file-safe as for the
// results file, within 255 bytes of UTF-8. It never has the results file's
// form.
QString journalFileName(const QDateTime &startedAt, QStringView suffix, const QString &surname);

// Six lower-case hexadecimal digits from the system's random source.
QString randomJournalSuffix();

// ISO 8601 to the second with the offset from UTC, always as +HH:MM or
// -HH:MM: "2026-12-22T09:12:34+03:00".
QString journalTimestamp(const QDateTime &moment);

} // namespace zant
