#include "journal_keeper.h"

#include "admin/app_identity.h"
#include "base/file_access.h"
#include "standard_error.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QSysInfo>
#include <QThread>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

using namespace Qt::StringLiterals;

namespace zant {

namespace {

// A few tries are plenty: two attempts share a second and a suffix about
// once in sixteen million.
constexpr int kNameTries = 8;

// How a wait that serves events ended: the writer's word, or its time.
constexpr int kWriterSpoke = 1;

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

// What the writer's thread and the keeper share. The thread owns a share of
// it, so a write that hangs may outlive the keeper (the program's end)
// without touching anything of the keeper's.
struct JournalKeeper::Shared
{
    Shared(QString folderPath, Folder kind)
        : folder(std::move(folderPath))
        , folderKind(kind)
    {}

    // The writer's thread: each copy handed over, in order, until the keeper
    // is gone and nothing is left.
    void run()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [this] { return stopped || next; });
            if (!next)
                return;
            Journal journal = std::move(*next);
            next.reset();
            const quint64 version = nextVersion;
            const std::optional<QString> chosen = suffix;
            lock.unlock();
            // The name is chosen at the first write, here: a stat of a folder
            // that does not answer must not hold the window thread.
            if (chosen)
                journal.setSuffix(*chosen);
            else
                chooseName(journal);
            Expected<> written = writeJournal(folder, journal, folderKind);
            lock.lock();
            suffix = journal.suffix();
            doneVersion = version;
            outcome = std::move(written);
            changed.notify_all();
            if (loop)
                QMetaObject::invokeMethod(
                    loop, [l = loop] { l->exit(kWriterSpoke); }, Qt::QueuedConnection);
            // A failure is said at once, not only at the next wait.
            if (context)
                QMetaObject::invokeMethod(context, onWritten, Qt::QueuedConnection);
        }
    }

    void chooseName(Journal &journal) const
    {
        for (int i = 0; i < kNameTries; ++i) {
            if (!QFileInfo::exists(QDir(folder).filePath(journal.fileName())))
                return;
            journal.setSuffix(randomJournalSuffix());
        }
    }

    const QString folder;
    const Folder folderKind;
    std::mutex mutex;
    std::condition_variable changed;
    // The newest copy not yet taken, and the change it carries.
    std::optional<Journal> next;
    quint64 nextVersion = 0;
    // The change the latest finished write carried, and its outcome until
    // the keeper takes it.
    quint64 doneVersion = 0;
    std::optional<Expected<>> outcome;
    // The suffix of the name written, from the first write on.
    std::optional<QString> suffix;
    bool stopped = false;
    // Set and cleared by the keeper under the lock: where the writer's word
    // goes while the keeper lives.
    QObject *context = nullptr;
    std::function<void()> onWritten;
    QEventLoop *loop = nullptr;
};

JournalKeeper::JournalKeeper(QString folder, BankIdentity bank, Folder folderKind)
    : m_folder(std::move(folder))
    , m_folderKind(folderKind)
    , m_bank(std::move(bank))
{
    m_soon.setSingleShot(true);
    m_soon.setInterval(0);
    QObject::connect(&m_soon, &QTimer::timeout, &m_soon, [this] { post(); });
}

JournalKeeper::~JournalKeeper()
{
    m_soon.stop();
    post();
    // The folder gets its chance again, even when it has not answered.
    const bool written = waitFor(m_writeWait, false);
    if (!m_shared)
        return;
    {
        const std::lock_guard lock(m_shared->mutex);
        m_shared->stopped = true;
        m_shared->context = nullptr;
        m_shared->onWritten = nullptr;
    }
    m_shared->changed.notify_all();
    // The program ends now; the write under way stays with its thread, and
    // so does the newest copy waiting behind it.
    if (!written)
        sayOnStandardError(
            u"Журнал попытки «%1» не записан до выхода из программы: папка не отвечает "
            u"(сетевая папка недоступна?)."_s.arg(QDir::toNativeSeparators(path())));
}

bool JournalKeeper::flush()
{
    m_soon.stop();
    post();
    return waitWritten(m_writeWait, true);
}

void JournalKeeper::changed()
{
    ++m_version;
}

void JournalKeeper::writeSoon()
{
    // Many updates before the loop is back make one write of the latest.
    if (!m_soon.isActive())
        m_soon.start();
}

void JournalKeeper::post()
{
    if (!m_journal || m_posted == m_version)
        return;
    m_posted = m_version;
    if (m_folder.isEmpty()) {
        settle(Failure{u"Журнал попытки не записан: папка журнала не задана."_s});
        return;
    }
    if (!m_shared) {
        m_shared = std::make_shared<Shared>(m_folder, m_folderKind);
        m_shared->context = &m_context;
        m_shared->onWritten = [this] { collect(); };
        std::thread([shared = m_shared] { shared->run(); }).detach();
    }
    {
        const std::lock_guard lock(m_shared->mutex);
        m_shared->next.emplace(*m_journal);
        m_shared->nextVersion = m_posted;
    }
    m_shared->changed.notify_all();
}

bool JournalKeeper::waitFor(std::chrono::milliseconds wait, bool serveEvents)
{
    if (!m_shared)
        return true;
    const auto caughtUp = [this] { return m_shared->doneVersion >= m_posted; };
    {
        std::unique_lock lock(m_shared->mutex);
        // Without events served the whole wait blocks; with them, a moment.
        const std::chrono::milliseconds quiet = serveEvents ? std::min(wait, kQuietWait) : wait;
        bool done = m_shared->changed.wait_for(lock, quiet, caughtUp);
        // Longer waits serve the window thread's events, as the results
        // write does: windows paint, a termination signal is served. One
        // such wait at a time; one inside another only hands over.
        if (!done && serveEvents && wait > quiet && !m_waiting && QCoreApplication::instance() &&
            QThread::currentThread() == QCoreApplication::instance()->thread()) {
            m_waiting = true;
            const QDeadlineTimer deadline(wait - quiet);
            while (!done && !deadline.hasExpired()) {
                QEventLoop loop;
                QTimer::singleShot(std::chrono::duration_cast<std::chrono::milliseconds>(
                                       deadline.remainingTimeAsDuration()),
                                   &loop, [&loop] { loop.exit(0); });
                m_shared->loop = &loop;
                lock.unlock();
                // 0: the wait's end, or the program's (QCoreApplication::exit
                // ends every loop with 0).
                const int ended = loop.exec();
                lock.lock();
                m_shared->loop = nullptr;
                done = caughtUp();
                if (ended != kWriterSpoke)
                    break;
            }
            m_waiting = false;
        }
    }
    collect();
    return caughtUp();
}

bool JournalKeeper::waitWritten(std::chrono::milliseconds wait, bool serveEvents)
{
    // A folder already known not to answer is not waited for again.
    if (m_hung) {
        collect();
        return !m_hung;
    }
    if (waitFor(wait, serveEvents))
        return true;
    m_hung = true;
    settle(Failure{u"папка не отвечает (сетевая папка недоступна?)"_s});
    return false;
}

void JournalKeeper::collect()
{
    if (!m_shared)
        return;
    std::optional<Expected<>> written;
    {
        const std::lock_guard lock(m_shared->mutex);
        written = std::exchange(m_shared->outcome, std::nullopt);
        if (m_shared->suffix && m_journal && m_journal->suffix() != *m_shared->suffix)
            m_journal->setSuffix(*m_shared->suffix);
        if (m_shared->doneVersion >= m_posted)
            m_hung = false;
    }
    if (written)
        settle(*written);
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
    start.suffix = randomJournalSuffix();
    m_journal.emplace(start);
    changed();
    // At once: a sitting killed straight after its start is on record too.
    post();
    waitWritten(kQuietWait, false);
}

void JournalKeeper::confirm(const ConfirmedAnswer &answer, int secondsLeft)
{
    if (!inProgress())
        return;
    m_journal->appendAnswer({answer.entry, letterOf(answer.chosen), answer.right, secondsLeft});
    changed();
    // The write before this answer first, for a moment at most.
    waitWritten(kQuietWait, false);
    m_soon.stop();
    post();
}

void JournalKeeper::finishByLastQuestion(const std::optional<ConfirmedAnswer> &last,
                                         int secondsLeft, int score, int grade)
{
    if (!inProgress())
        return;
    if (last)
        m_journal->appendAnswer({last->entry, letterOf(last->chosen), last->right, secondsLeft});
    m_journal->finish(JournalEndReason::LastQuestion, score, grade, QDateTime::currentDateTime());
    changed();
    writeSoon();
}

void JournalKeeper::finishByTime(std::optional<int> shownEntry, int score, int grade)
{
    if (!inProgress())
        return;
    // The question on screen was not confirmed, so it does not count.
    if (shownEntry)
        m_journal->appendAnswer({*shownEntry, std::nullopt, false, 0});
    m_journal->finish(JournalEndReason::TimeUp, score, grade, QDateTime::currentDateTime());
    changed();
    writeSoon();
}

void JournalKeeper::interrupt(std::optional<int> shownEntry, int secondsLeft)
{
    if (!inProgress())
        return;
    if (shownEntry)
        m_journal->appendAnswer({*shownEntry, std::nullopt, false, secondsLeft});
    m_journal->interrupt(QDateTime::currentDateTime());
    changed();
    m_soon.stop();
    post();
    waitWritten(kQuietWait, false);
}

void JournalKeeper::recordResultsFile(const QString &fileName, bool written)
{
    if (!m_journal)
        return;
    m_journal->setResultsFile(fileName, written);
    changed();
    m_soon.stop();
    post();
    waitWritten(m_writeWait, true);
}

QString JournalKeeper::path() const
{
    return m_journal ? QDir(m_folder).filePath(m_journal->fileName()) : QString();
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
