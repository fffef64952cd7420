#include "journal_keeper.h"

#include "admin/app_identity.h"
#include "base/file_access.h"
#include "standard_error.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSysInfo>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

using namespace Qt::StringLiterals;

namespace zant {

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

// The journal made again and written whole. The account's own folder that
// went missing during the test comes back, as long as its parent is there: a
// stat per write, nothing more. A shared folder is never made here: the
// first examinee to make it would own it, and every later journal fail.
Expected<> writeJournal(const QString &folder, const Journal &journal,
                        JournalKeeper::Folder folderKind)
{
    if (folderKind == JournalKeeper::Folder::Made && !QFileInfo::exists(folder) &&
        QFileInfo(QFileInfo(folder).absolutePath()).isDir())
        QDir().mkdir(folder);
    return journal.writeTo(folder);
}

} // namespace

// One write at a time on a thread of its own, of a copy of the journal: the
// copy shares its texts and answers with the keeper's until the keeper
// changes them. The keeper collects each outcome on its own thread.
class JournalKeeper::Writer
{
public:
    Writer(QString folder, Folder folderKind, QObject *context, std::function<void()> written)
        : m_folder(std::move(folder))
        , m_folderKind(folderKind)
        , m_context(context)
        , m_written(std::move(written))
        , m_thread([this] { run(); })
    {}

    ~Writer()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        // A write under way is finished first.
        m_thread.join();
    }

    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;

    // Only when idle() has been waited for.
    void post(Journal journal)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_next.emplace(std::move(journal));
        }
        m_changed.notify_all();
    }

    // Waits until nothing is to be written or being written; the outcome of
    // the latest write when it was not taken yet.
    std::optional<Expected<>> idle()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_next && !m_writing; });
        return std::exchange(m_outcome, std::nullopt);
    }

private:
    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [this] { return m_stop || m_next; });
            if (!m_next)
                return;
            const Journal journal = std::move(*m_next);
            m_next.reset();
            m_writing = true;
            lock.unlock();
            Expected<> written = writeJournal(m_folder, journal, m_folderKind);
            lock.lock();
            m_writing = false;
            m_outcome = std::move(written);
            m_changed.notify_all();
            // A failure is said at once, not only at the next press.
            QMetaObject::invokeMethod(m_context, m_written, Qt::QueuedConnection);
        }
    }

    const QString m_folder;
    const Folder m_folderKind;
    // Lives on the keeper's thread; the outcome is collected there.
    QObject *const m_context;
    const std::function<void()> m_written;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<Journal> m_next;
    std::optional<Expected<>> m_outcome;
    bool m_writing = false;
    bool m_stop = false;
    std::thread m_thread;
};

JournalKeeper::JournalKeeper(QString folder, BankIdentity bank, Folder folderKind)
    : m_folder(std::move(folder))
    , m_folderKind(folderKind)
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
    collect();
    if (m_soon.isActive()) {
        m_soon.stop();
        write();
    }
}

void JournalKeeper::collect()
{
    if (!m_writer)
        return;
    if (const std::optional<Expected<>> written = m_writer->idle())
        settle(*written);
}

void JournalKeeper::writeAside()
{
    if (m_folder.isEmpty()) {
        write();
        return;
    }
    if (!m_writer)
        m_writer = std::make_unique<Writer>(m_folder, m_folderKind, &m_soon, [this] { collect(); });
    m_writer->post(*m_journal);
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
    start.account = accountName();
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
    writeAside();
}

void JournalKeeper::finishByLastQuestion(const std::optional<ConfirmedAnswer> &last,
                                         int secondsLeft, int score, int grade)
{
    if (!inProgress())
        return;
    flush();
    if (last)
        m_journal->appendAnswer({last->entry, letterOf(last->chosen), last->right, secondsLeft});
    m_journal->finish(JournalEndReason::LastQuestion, score, grade, QDateTime::currentDateTime());
    writeSoon();
}

void JournalKeeper::finishByTime(std::optional<int> shownEntry, int score, int grade)
{
    if (!inProgress())
        return;
    flush();
    // The question on screen was not confirmed, so it does not count.
    if (shownEntry)
        m_journal->appendAnswer({*shownEntry, std::nullopt, false, 0});
    m_journal->finish(JournalEndReason::TimeUp, score, grade, QDateTime::currentDateTime());
    writeSoon();
}

void JournalKeeper::interrupt(std::optional<int> shownEntry, int secondsLeft)
{
    if (!inProgress())
        return;
    if (shownEntry)
        m_journal->appendAnswer({*shownEntry, std::nullopt, false, secondsLeft});
    m_journal->interrupt(QDateTime::currentDateTime());
    collect();
    m_soon.stop();
    write();
}

void JournalKeeper::recordResultsFile(const QString &fileName, bool written)
{
    if (!m_journal)
        return;
    m_journal->setResultsFile(fileName, written);
    collect();
    m_soon.stop();
    write();
}

QString JournalKeeper::path() const
{
    return m_journal ? QDir(m_folder).filePath(m_journal->fileName()) : QString();
}

void JournalKeeper::write()
{
    if (m_folder.isEmpty())
        settle(Failure{u"Журнал попытки не записан: папка журнала не задана."_s});
    else
        settle(writeJournal(m_folder, *m_journal, m_folderKind));
}

void JournalKeeper::settle(const Expected<> &written)
{
    if (written) {
        m_problem.clear();
        return;
    }
    m_problem = m_folder.isEmpty() ? written.error()
                                   : u"Журнал попытки «%1» не записан: %2."_s.arg(
                                         QDir::toNativeSeparators(path()), written.error());
    if (!m_reported) {
        m_reported = true;
        sayOnStandardError(m_problem);
    }
}

} // namespace zant
