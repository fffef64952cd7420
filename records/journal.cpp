#include "journal.h"

#include "base/file_access.h"
#include "results_file.h"

#include <QRandomGenerator>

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

// The journal's JSON, written directly rather than through QJsonDocument: a
// write follows every press, and this takes a third to a quarter of the time
// (bench/journal.sh). Strings are escaped as JSON requires; the text is UTF-8
// (a lone surrogate, which has no UTF-8 form, becomes U+FFFD).
class JsonText
{
public:
    QByteArray bytes;

    void string(QStringView text)
    {
        bytes += '"';
        QString escaped;
        escaped.reserve(text.size());
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
                escaped += c;
                escaped += text.at(++i);
                continue;
            }
            if (c.isSurrogate()) {
                escaped += QChar(QChar::ReplacementCharacter);
                continue;
            }
            switch (c.unicode()) {
            case u'"':
                escaped += u"\\\""_s;
                break;
            case u'\\':
                escaped += u"\\\\"_s;
                break;
            case u'\n':
                escaped += u"\\n"_s;
                break;
            case u'\r':
                escaped += u"\\r"_s;
                break;
            case u'\t':
                escaped += u"\\t"_s;
                break;
            default:
                if (c.unicode() < 0x20)
                    escaped += u"\\u%1"_s.arg(uint(c.unicode()), 4, 16, QChar(u'0'));
                else
                    escaped += c;
            }
        }
        bytes += escaped.toUtf8();
        bytes += '"';
    }
    void number(int value) { bytes += QByteArray::number(value); }
    void boolean(bool value) { bytes += value ? "true" : "false"; }
    void null() { bytes += "null"; }

    // "key": at the given depth, after a comma unless it is the first.
    void key(int depth, const char *name, bool first = false)
    {
        if (!first)
            bytes += ',';
        bytes += '\n';
        bytes += QByteArray(qsizetype{4} * depth, ' ');
        bytes += '"';
        bytes += name;
        bytes += "\": ";
    }
    void close(int depth, char bracket)
    {
        bytes += '\n';
        bytes += QByteArray(qsizetype{4} * depth, ' ');
        bytes += bracket;
    }
};

} // namespace

Journal::Journal(JournalStart start)
    : m_start(std::move(start))
    , m_fileName(journalFileName(m_start.startedAt, m_start.suffix, m_start.surname))
    , m_resultsFileName(resultsFileName(m_start.surname))
{}

void Journal::setSuffix(const QString &suffix)
{
    m_start.suffix = suffix;
    m_fileName = journalFileName(m_start.startedAt, m_start.suffix, m_start.surname);
}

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
    JsonText j;
    j.bytes.reserve(1024 + 96 * m_answers.size());
    j.bytes += '{';
    j.key(1, "format", true);
    j.string(kJournalFormat);
    j.key(1, "program");
    j.bytes += '{';
    j.key(2, "name", true);
    j.string(m_start.programName);
    j.key(2, "version");
    j.string(m_start.programVersion);
    j.close(1, '}');
    j.key(1, "bank");
    j.bytes += '{';
    j.key(2, "name", true);
    j.string(m_start.bankName);
    j.key(2, "sha256");
    j.string(m_start.bankSha256);
    j.key(2, "entries");
    j.number(m_start.bankEntries);
    j.close(1, '}');
    j.key(1, "computer");
    j.string(m_start.computer);
    j.key(1, "account");
    j.string(m_start.account);
    j.key(1, "surname");
    j.string(m_start.surname);
    j.key(1, "settings");
    j.bytes += '{';
    j.key(2, "questionCount", true);
    j.number(m_start.questionCount);
    j.key(2, "timeLimitSeconds");
    j.number(m_start.timeLimitSeconds);
    j.close(1, '}');
    j.key(1, "startedAt");
    j.string(journalTimestamp(m_start.startedAt));
    j.key(1, "endedAt");
    if (m_endedAt.isValid())
        j.string(journalTimestamp(m_endedAt));
    else
        j.null();
    j.key(1, "status");
    j.string(statusText(m_status));
    j.key(1, "endReason");
    if (m_endReason)
        j.string(*m_endReason == JournalEndReason::LastQuestion ? u"last-question" : u"time-up");
    else
        j.null();
    j.key(1, "answers");
    j.bytes += '[';
    for (qsizetype i = 0; i < m_answers.size(); ++i) {
        const JournalAnswer &answer = m_answers.at(i);
        if (i > 0)
            j.bytes += ',';
        j.bytes += "\n        {";
        j.key(3, "entry", true);
        j.number(answer.entry);
        j.key(3, "chosen");
        if (answer.chosen)
            j.string(QStringView(&*answer.chosen, 1));
        else
            j.null();
        j.key(3, "right");
        j.boolean(answer.right);
        j.key(3, "secondsLeft");
        j.number(answer.secondsLeft);
        j.close(2, '}');
    }
    if (m_answers.isEmpty())
        j.bytes += ']';
    else
        j.close(1, ']');
    j.key(1, "score");
    if (m_score)
        j.number(*m_score);
    else
        j.null();
    j.key(1, "grade");
    if (m_grade)
        j.number(*m_grade);
    else
        j.null();
    j.key(1, "resultsFile");
    j.bytes += '{';
    j.key(2, "name", true);
    j.string(m_resultsFileName);
    j.key(2, "written");
    j.boolean(m_resultsFileWritten);
    j.close(1, '}');
    j.close(0, '}');
    j.bytes += '\n';
    return j.bytes;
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

} // namespace zant
