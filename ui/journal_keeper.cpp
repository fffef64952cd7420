#include "journal_keeper.h"

#include "app_identity.h"
#include "look.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSysInfo>

using namespace Qt::StringLiterals;

namespace zant::ui {

namespace {

// A few tries are plenty: two attempts share a second and a suffix about
// once in sixteen million.
constexpr int kNameTries = 8;

std::optional<QChar> letterOf(const std::optional<Letter> &letter)
{
    if (!letter)
        return std::nullopt;
    return QChar(u'A' + static_cast<int>(*letter));
}

std::optional<int> gradeOf(const QString &text)
{
    bool ok = false;
    const int grade = text.toInt(&ok);
    if (!ok || grade < 2 || grade > 5)
        return std::nullopt;
    return grade;
}

} // namespace

JournalKeeper::JournalKeeper(QString folder, BankIdentity bank)
    : m_folder(std::move(folder))
    , m_bank(std::move(bank))
{
    m_soon.setSingleShot(true);
    m_soon.setInterval(0);
    QObject::connect(&m_soon, &QTimer::timeout, &m_soon, [this] { write(); });
}

JournalKeeper::~JournalKeeper()
{
    flush();
}

void JournalKeeper::flush()
{
    if (m_soon.isActive()) {
        m_soon.stop();
        write();
    }
}

void JournalKeeper::writeSoon()
{
    // Many updates before the loop is back make one write of the latest.
    if (!m_soon.isActive())
        m_soon.start();
}

void JournalKeeper::start(const QString &surname, int questionCount, int timeLimitSeconds)
{
    if (m_journal)
        return;
    JournalStart start;
    start.programName = kApplicationName.toString();
    start.programVersion = QStringLiteral(ZANT_VERSION);
    if (m_bank.name.isEmpty())
        m_bank = builtInTestBank().identity;
    start.bankName = m_bank.name;
    start.bankSha256 = m_bank.sha256;
    start.bankEntries = m_bank.entries;
    start.computer = QSysInfo::machineHostName();
    start.account = loginName();
    start.surname = surname;
    start.questionCount = questionCount;
    start.timeLimitSeconds = timeLimitSeconds;
    start.startedAt = QDateTime::currentDateTime();
    for (int i = 0; i < kNameTries; ++i) {
        start.suffix = randomJournalSuffix();
        m_journal.emplace(start);
        if (!QFileInfo::exists(path()))
            break;
    }
    // At once: a sitting killed straight after its start is on record too.
    write();
}

void JournalKeeper::confirm(const ConfirmedAnswer &answer, int secondsLeft)
{
    if (!inProgress())
        return;
    flush();
    m_journal->appendAnswer({answer.entry, letterOf(answer.chosen), answer.right, secondsLeft});
    writeSoon();
}

void JournalKeeper::finishByLastQuestion(const std::optional<ConfirmedAnswer> &last,
                                         int secondsLeft, const QString &scoreText,
                                         const QString &gradeText)
{
    if (!inProgress())
        return;
    flush();
    if (last)
        m_journal->appendAnswer({last->entry, letterOf(last->chosen), last->right, secondsLeft});
    m_journal->finish(JournalEndReason::LastQuestion, scoreText.toInt(), gradeOf(gradeText),
                      QDateTime::currentDateTime());
    writeSoon();
}

void JournalKeeper::finishByTime(std::optional<int> shownEntry, const QString &scoreText,
                                 const QString &gradeText)
{
    if (!inProgress())
        return;
    flush();
    // The question on screen was not confirmed, so it does not count.
    if (shownEntry)
        m_journal->appendAnswer({*shownEntry, std::nullopt, false, 0});
    m_journal->finish(JournalEndReason::TimeUp, scoreText.toInt(), gradeOf(gradeText),
                      QDateTime::currentDateTime());
    writeSoon();
}

void JournalKeeper::interrupt(std::optional<int> shownEntry, int secondsLeft)
{
    if (!inProgress())
        return;
    if (shownEntry)
        m_journal->appendAnswer({*shownEntry, std::nullopt, false, secondsLeft});
    m_journal->interrupt(QDateTime::currentDateTime());
    m_soon.stop();
    write();
}

void JournalKeeper::recordResultsFile(const QString &fileName, bool written)
{
    if (!m_journal)
        return;
    m_journal->setResultsFile(fileName, written);
    m_soon.stop();
    write();
}

QString JournalKeeper::path() const
{
    return m_journal ? QDir(m_folder).filePath(m_journal->fileName()) : QString();
}

void JournalKeeper::write()
{
    // A folder that went missing during the test comes back, as long as its
    // parent is there: a stat per write, nothing more.
    if (!m_folder.isEmpty() && !QFileInfo::exists(m_folder) &&
        QFileInfo(QFileInfo(m_folder).absolutePath()).isDir())
        QDir().mkdir(m_folder);
    if (m_folder.isEmpty()) {
        m_problem = u"Журнал попытки не записан: папка журнала не задана."_s;
    } else if (const Expected<> written = m_journal->writeTo(m_folder); !written) {
        m_problem = u"Журнал попытки «%1» не записан: %2."_s.arg(QDir::toNativeSeparators(path()),
                                                                 written.error());
    } else {
        m_problem.clear();
        return;
    }
    if (!m_reported) {
        m_reported = true;
        sayOnStandardError(m_problem);
    }
}

} // namespace zant::ui
