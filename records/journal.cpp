#include "journal.h"

#include "results_file.h"
#include "save_file.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QRandomGenerator>
#include <pwd.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace zant {

namespace {

QString statusText(JournalStatus status)
{
    switch (status) {
    case JournalStatus::InProgress:
        return u"in-progress"_s;
    case JournalStatus::Finished:
        return u"finished"_s;
    case JournalStatus::Interrupted:
        break;
    }
    return u"interrupted"_s;
}

QJsonValue endReasonValue(const std::optional<JournalEndReason> &reason)
{
    if (!reason)
        return QJsonValue::Null;
    return *reason == JournalEndReason::LastQuestion ? u"last-question"_s : u"time-up"_s;
}

QJsonValue intOrNull(const std::optional<int> &value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QJsonObject answerObject(const JournalAnswer &answer)
{
    return {
        {u"entry"_s, answer.entry},
        {u"chosen"_s,
         answer.chosen ? QJsonValue(QString(*answer.chosen)) : QJsonValue(QJsonValue::Null)},
        {u"right"_s, answer.right},
        {u"secondsLeft"_s, answer.secondsLeft},
    };
}

} // namespace

Journal::Journal(JournalStart start)
    : m_start(std::move(start))
    , m_fileName(journalFileName(m_start.startedAt, m_start.suffix, m_start.surname))
    , m_resultsFileName(resultsFileName(m_start.surname))
{}

void Journal::appendAnswer(const JournalAnswer &answer)
{
    if (m_status == JournalStatus::InProgress)
        m_answers.append(answer);
}

void Journal::finish(JournalEndReason reason, int score, std::optional<int> grade,
                     const QDateTime &endedAt)
{
    if (m_status != JournalStatus::InProgress)
        return;
    m_status = JournalStatus::Finished;
    m_endReason = reason;
    m_score = score;
    m_grade = grade;
    m_endedAt = endedAt;
}

void Journal::interrupt(const QDateTime &endedAt)
{
    if (m_status != JournalStatus::InProgress)
        return;
    m_status = JournalStatus::Interrupted;
    m_endedAt = endedAt;
}

void Journal::setResultsFile(const QString &name, bool written)
{
    m_resultsFileName = name;
    m_resultsFileWritten = written;
}

QByteArray Journal::toJson() const
{
    QJsonArray answers;
    for (const JournalAnswer &answer : m_answers)
        answers.append(answerObject(answer));

    const QJsonObject root{
        {u"format"_s, kJournalFormat.toString()},
        {u"program"_s,
         QJsonObject{{u"name"_s, m_start.programName}, {u"version"_s, m_start.programVersion}}},
        {u"bank"_s, QJsonObject{{u"name"_s, m_start.bankName},
                                {u"sha256"_s, m_start.bankSha256},
                                {u"entries"_s, m_start.bankEntries}}},
        {u"computer"_s, m_start.computer},
        {u"account"_s, m_start.account},
        {u"surname"_s, m_start.surname},
        {u"settings"_s, QJsonObject{{u"questionCount"_s, m_start.questionCount},
                                    {u"timeLimitSeconds"_s, m_start.timeLimitSeconds}}},
        {u"startedAt"_s, journalTimestamp(m_start.startedAt)},
        {u"endedAt"_s, m_endedAt.isValid() ? QJsonValue(journalTimestamp(m_endedAt))
                                           : QJsonValue(QJsonValue::Null)},
        {u"status"_s, statusText(m_status)},
        {u"endReason"_s, endReasonValue(m_endReason)},
        {u"answers"_s, answers},
        {u"score"_s, intOrNull(m_score)},
        {u"grade"_s, intOrNull(m_grade)},
        {u"resultsFile"_s,
         QJsonObject{{u"name"_s, m_resultsFileName}, {u"written"_s, m_resultsFileWritten}}},
    };
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

Expected<> Journal::writeTo(const QString &folder) const
{
    return writeFileWhole(folder, m_fileName, toJson(), kJournalFileMode);
}

QString journalFileName(const QDateTime &startedAt, QStringView suffix, const QString &surname)
{
    const QDateTime utc = startedAt.toUTC();
    const QDate d = utc.date();
    const QTime t = utc.time();
    const QString head = QString::asprintf("%04d%02d%02dT%02d%02d%02dZ-", d.year(), d.month(),
                                           d.day(), t.hour(), t.minute(), t.second()) +
                         suffix + u' ';
    const qsizetype budget = kMaxFileNameBytes - head.toUtf8().size() - kJournalSuffix.size();
    return head + safeSurnameForFileName(surname, budget) + kJournalSuffix;
}

QString randomJournalSuffix()
{
    const quint32 bits = QRandomGenerator::system()->generate() & 0xFFFFFFu;
    return QString::number(bits, 16).rightJustified(6, u'0');
}

QString journalTimestamp(const QDateTime &moment)
{
    const int offset = moment.offsetFromUtc();
    const QDate d = moment.date();
    const QTime t = moment.time();
    const int minutes = (offset < 0 ? -offset : offset) / 60;
    return QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", d.year(), d.month(),
                             d.day(), t.hour(), t.minute(), t.second(), offset < 0 ? '-' : '+',
                             minutes / 60, minutes % 60);
}

QString loginName()
{
    const uid_t uid = ::geteuid();
    // getpwuid_r with a buffer of its own: nothing static is shared.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    QByteArray buffer(size > 0 ? size : 16384, '\0');
    passwd entry{};
    passwd *found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), static_cast<size_t>(buffer.size()), &found) == 0 &&
        found && found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    return QString::number(uid);
}

} // namespace zant
