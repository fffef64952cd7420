#include "in_process_sitting.h"

#include "admin/settings_readings.h"
#include "base/folder_marker.h"
#include "base/text.h"
#include "engine/grading.h"
#include "records/results_file.h"
#include "standard_error.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

using namespace Qt::StringLiterals;

namespace zant {

InProcessSitting::InProcessSitting(Folders folders, BankSource bank, SourceFactory sourceFactory)
    : m_folders(std::move(folders))
    , m_bank(std::move(bank))
    , m_sourceFactory(std::move(sourceFactory))
{
    if (!m_sourceFactory)
        m_sourceFactory = [] { return std::make_unique<ClockSeededSource>(); };
}

InProcessSitting::~InProcessSitting() = default;

void InProcessSitting::begin()
{
    if (m_run)
        return;
    // The full bank, then the run on it, and the clock from the time limit.
    // The settings were checked before the test could start; a limit that
    // does not read still gets the default rather than no clock at all. A
    // bank file that cannot be used leaves the pool empty: never the
    // compiled-in bank instead.
    m_source = m_sourceFactory();
    if (const TestBank *bank = m_bank())
        bank->fill(m_pool);
    m_run = std::make_unique<TestRun>(m_pool, *m_source);
    m_clock = std::make_unique<CountdownClock>(
        readTimeLimit(timeLimitText()).value_or(kDefaultTimeLimit), *m_time);
}

JournalKeeper &InProcessSitting::journal()
{
    if (!m_journal) {
        const TestBank *bank = m_bank();
        m_journal = std::make_unique<JournalKeeper>(
            m_folders.journal, bank ? bank->identity : BankIdentity{},
            m_folders.shared ? JournalKeeper::Folder::Existing : JournalKeeper::Folder::Made);
    }
    return *m_journal;
}

int InProcessSitting::secondsLeft() const
{
    return std::max(0, m_clock->minutesLeft() * 60 + m_clock->secondsLeft().toInt());
}

void InProcessSitting::press(const Press &press, const Reply<PressStep> &done)
{
    begin();
    const bool wasRunning = !m_run->hasEnded();
    const bool firstPress = wasRunning && m_run->questionNumber() == 1;
    const std::optional<double> count = readQuestionCount(questionCountText());
    const PressOutcome outcome = m_run->press({press.selected, press.displayedOptions, count});
    m_pressed = true;

    PressStep step;
    step.caption = outcome.caption;

    JournalKeeper &keeper = journal();
    if (firstPress)
        keeper.start(surname(), static_cast<int>(count.value_or(0.0)),
                     readTimeLimit(timeLimitText()).value_or(kDefaultTimeLimit));

    if (outcome.testEnded) {
        // Nothing depends on the clock once the test is over.
        m_clock->switchOff();
        step.testEnded = true;
        if (wasRunning) {
            const SittingOutcome result = this->outcome();
            keeper.finishByLastQuestion(outcome.confirmed, secondsLeft(), result.score.value_or(0),
                                        result.grade);
        }
        done(std::move(step));
        return;
    }
    if (outcome.confirmed)
        keeper.confirm(*outcome.confirmed, secondsLeft());

    if (const std::optional<BankEntry> &shown = outcome.shown)
        step.shown = ShownQuestion{shown->question,
                                   {shown->optionA, shown->optionB, shown->optionC, shown->optionD},
                                   m_run->questionNumber() - 1,
                                   count};
    step.selectOptionA = outcome.selectOptionA;
    step.switchClockOn = outcome.switchClockOn;
    done(std::move(step));
}

bool InProcessSitting::startClock()
{
    // Later presses find it running and leave its one-second period alone.
    if (m_clock->isOn())
        return false;
    m_clock->switchOn();
    return true;
}

TickOutcome InProcessSitting::tick()
{
    TickOutcome ticked = m_clock->tick();
    if (ticked.timeUp) {
        m_run->endByTime();
        m_clock->switchOff();
        const SittingOutcome result = outcome();
        journal().finishByTime(m_run->currentEntry(), result.score.value_or(0), result.grade);
    }
    return ticked;
}

std::optional<int> InProcessSitting::scoreSoFar() const
{
    if (!m_pressed)
        return std::nullopt;
    return m_run->score();
}

SittingOutcome InProcessSitting::outcome()
{
    // Graded against the configured count as it reads now, once; a score
    // before any press grades as none right.
    if (!m_outcome) {
        const std::optional<int> score = scoreSoFar();
        const double count = readQuestionCount(questionCountText()).value_or(0.0);
        m_outcome = SittingOutcome{score, gradeFor(score.value_or(0), count)};
    }
    return *m_outcome;
}

// A results write under way on its thread: its outcome once it is back.
struct InProcessSitting::PendingWrite
{
    std::mutex mutex;
    std::condition_variable done;
    std::optional<Expected<QString>> outcome;
    QEventLoop *loop = nullptr;
};

Expected<QString> InProcessSitting::keepResult()
{
    const SittingOutcome result = outcome();
    const QString &name = surname();
    const QString notAnswering =
        u"Не удалось записать файл результатов «%1»: папка не отвечает (сетевая папка "
        u"недоступна?). Результат остаётся на экране; нажмите ОК ещё раз позже."_s.arg(
            shownPath(QDir(m_folders.results).filePath(resultsFileName(name))));
    if (m_pendingWrite) {
        const std::lock_guard lock(m_pendingWrite->mutex);
        if (!m_pendingWrite->outcome)
            return Failure{notAnswering};
    }
    // The thread owns copies of all it uses: it may outlive the sitting.
    auto pending = std::make_shared<PendingWrite>();
    m_pendingWrite = pending;
    std::thread([pending, folder = m_folders.results, shared = m_folders.shared, name,
                 score = scoreText(result.score), grade = QString::number(result.grade)] {
        // A shared folder without its marker is a share that is not mounted:
        // what is written there lands on the local disk under the mount point.
        const Expected<> marked = shared ? checkFolderMarker(folder) : Expected<>();
        Expected<QString> written =
            marked ? writeResultsFile(folder, name, score, grade)
                   : Expected<QString>(
                         Failure{u"Не удалось записать файл результатов в папку «%1»: %2."_s.arg(
                             shownPath(folder), marked.error())});
        const std::lock_guard lock(pending->mutex);
        pending->outcome.emplace(std::move(written));
        pending->done.notify_all();
        if (pending->loop)
            QMetaObject::invokeMethod(pending->loop, &QEventLoop::quit, Qt::QueuedConnection);
    }).detach();

    {
        // A local folder answers at once: no event is served in between.
        std::unique_lock lock(pending->mutex);
        if (!pending->done.wait_for(lock, std::chrono::milliseconds(200),
                                    [&] { return pending->outcome.has_value(); })) {
            QEventLoop loop;
            QTimer::singleShot(m_writeWait, &loop, &QEventLoop::quit);
            pending->loop = &loop;
            lock.unlock();
            // Ends on the write's quit, the wait's end, or the program's end
            // (QCoreApplication::exit ends every loop).
            loop.exec();
            lock.lock();
            pending->loop = nullptr;
        }
        if (!pending->outcome)
            return Failure{notAnswering};
    }
    m_pendingWrite.reset();
    Expected<QString> written = [&pending] {
        const std::lock_guard lock(pending->mutex);
        return *pending->outcome;
    }();
    // A shared folder's problem is the teacher's to mend: said where the
    // teacher looks too, once.
    if (!written && m_folders.shared && !m_resultProblemSaid) {
        m_resultProblemSaid = true;
        sayOnStandardError(written.error());
    }
    // The name actually written: after a taken name it is not the surname's.
    journal().recordResultsFile(written ? QFileInfo(written.value()).fileName()
                                        : resultsFileName(name),
                                written.hasValue());
    return written;
}

Expected<QString> InProcessSitting::keepResultInStateFolder()
{
    const SittingOutcome result = outcome();
    return keepInStateFolder(surname(), result);
}

QString InProcessSitting::recordProblem() const
{
    return m_journal ? m_journal->problem() : QString();
}

void InProcessSitting::interrupt()
{
    if (running())
        journal().interrupt(m_run->currentEntry(), secondsLeft());
}

} // namespace zant
