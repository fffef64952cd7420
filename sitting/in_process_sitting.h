#pragma once

#include "bank/question_bank.h"
#include "bank/test_bank.h"
#include "engine/test_run.h"
#include "engine/time_source.h"
#include "engine/uniform_source.h"
#include "journal_keeper.h"
#include "sitting.h"

#include <chrono>
#include <functional>
#include <memory>

namespace zant {

// The sitting kept in this process: the bank, the run, the clock and the
// journal are its own, and every call is done before it returns.
class InProcessSitting final : public Sitting
{
public:
    using SourceFactory = std::function<std::unique_ptr<UniformSource>()>;

    struct Folders
    {
        QString results;
        QString journal;
        // Folders every account shares (a system-wide installation): never
        // made here, and results go only into a results folder that carries
        // the setup tool's marker.
        bool shared = false;
    };

    // The bank is asked for when the test begins and when the journal is
    // made; it is null when the installation names a bank file that cannot
    // be used, and the pool stays empty then (no test starts on it). The
    // source factory gives the run its random numbers when the test begins.
    using BankSource = std::function<const TestBank *()>;
    InProcessSitting(Folders folders, BankSource bank, SourceFactory sourceFactory);
    ~InProcessSitting() override;

    // The countdown's time source, the machine's steady clock unless another
    // is given before the test begins. It must outlive the sitting.
    void useTimeSource(const TimeSource &time) { m_time = &time; }

    void begin() override;
    void press(const Press &press, const Reply<PressStep> &done) override;
    bool startClock() override;
    TickOutcome tick() override;
    std::optional<int> scoreSoFar() const override;
    SittingOutcome outcome() override;
    // The file is written on a thread of its own while this thread serves
    // its events (windows paint, a termination signal is served); a folder
    // that does not answer within the write wait (a hung network share) is
    // a failure ("папка … не отвечает"), and until that write has come back
    // a later call fails alike without starting another.
    Expected<QString> keepResult() override;
    // How long keepResult() waits for the folder: 10 s unless set.
    void setWriteWait(std::chrono::milliseconds wait) { m_writeWait = wait; }
    QString recordProblem() const override;
    // The result kept where the results folder failed at exit: in the
    // account's own state folder (resultsStateFolder()), made when missing,
    // under the results file's name. Gives the path written.
    Expected<QString> keepResultInStateFolder() override;
    void interrupt() override;

    // The attempt journal of the one test, in the journal folder; made the
    // first time it is asked for.
    JournalKeeper &journal();

    // Whether the test began and has not ended.
    bool running() const { return m_run && !m_run->hasEnded(); }

private:
    int secondsLeft() const;
    struct PendingWrite;

    std::chrono::milliseconds m_writeWait{10000};
    std::shared_ptr<PendingWrite> m_pendingWrite;
    bool m_resultProblemSaid = false;

    Folders m_folders;
    BankSource m_bank;
    SourceFactory m_sourceFactory;
    const TimeSource *m_time = &bootTimeSource();
    std::unique_ptr<UniformSource> m_source;
    QuestionBank m_pool;
    std::unique_ptr<TestRun> m_run;
    std::unique_ptr<CountdownClock> m_clock;
    bool m_pressed = false;
    std::optional<SittingOutcome> m_outcome;
    std::unique_ptr<JournalKeeper> m_journal;
};

} // namespace zant
