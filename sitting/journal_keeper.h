#pragma once

#include "bank/test_bank.h"
#include "engine/test_run.h"
#include "records/journal.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <memory>
#include <optional>

namespace zant {

// Keeps the attempt journal of the program's one test: made at the first
// press, written again whole after every confirmed answer, completed at the
// end. Its failures never reach the test: the first one is said on standard
// error, and problem() lets the results window name it beside its own.
//
// Every write runs on a thread of the keeper's own, one at a time and in
// order, of a copy of the journal as it was when handed over; when a write
// is still under way, the next copy waits, and a newer one takes its place
// (the journal is written whole, so the newest holds all the earlier ones
// held). The window thread never waits for the disk for long:
// - the start and a confirmed answer wait a moment (kQuietWait) for the
//   write before them, so a kill at any moment finds in the file the
//   answers confirmed before it, or all but the last;
// - the end of the test is handed over from the event loop, once the press
//   or tick that ended it has returned;
// - the results file's record is waited for up to the write wait, serving
//   events meanwhile, so that the results window can say how it went;
// - at the keeper's end (the program's) what is left gets the write wait,
//   and a write still under way then is left to its thread.
// A folder that does not answer within a wait (a network share whose server
// has stopped) is a failure, "папка не отвечает", and until that write has
// come back nothing waits for the folder again.
class JournalKeeper
{
public:
    // Whether the keeper makes a missing journal folder (the account's own
    // folder) or only reports it (a folder every account shares, which only
    // the setup tool makes).
    enum class Folder
    {
        Made,
        Existing
    };
    // The journal names the bank the test runs on; nothing given, the
    // compiled-in one.
    explicit JournalKeeper(QString folder, BankIdentity bank = {},
                           Folder folderKind = Folder::Made);
    ~JournalKeeper();
    JournalKeeper(const JournalKeeper &) = delete;
    JournalKeeper &operator=(const JournalKeeper &) = delete;

    // How long a moment is: the start and a confirmed answer wait this
    // long at most for the write before them.
    static constexpr std::chrono::milliseconds kQuietWait{200};

    // How long the results file's record and the keeper's end wait for the
    // folder: 2 s unless set.
    void setWriteWait(std::chrono::milliseconds wait) { m_writeWait = wait; }

    // The first press of OK: the journal is made and written. Before every
    // write of an account's own folder (Folder::Made) the folder is created
    // when it is missing and its parent exists.
    void start(const QString &surname, int questionCount, int timeLimitSeconds);

    // A confirmed answer, with the whole seconds left on the clock.
    void confirm(const ConfirmedAnswer &answer, int secondsLeft);

    // The end by the last question (with the answer the last press
    // confirmed) or by the clock (with the entry on screen, unconfirmed),
    // with the test's score and grade.
    void finishByLastQuestion(const std::optional<ConfirmedAnswer> &last, int secondsLeft,
                              int score, int grade);
    void finishByTime(std::optional<int> shownEntry, int score, int grade);

    // The program is ended while the test runs; the entry on screen is
    // listed unconfirmed. Nothing happens once the test is over.
    void interrupt(std::optional<int> shownEntry, int secondsLeft);

    // The results window wrote (or failed to write) the results file.
    void recordResultsFile(const QString &fileName, bool written);

    bool inProgress() const
    {
        return m_journal && m_journal->status() == JournalStatus::InProgress;
    }
    // The journal file's full path; empty before the start.
    QString path() const;
    // A Russian sentence on why the latest write failed; empty when it went
    // well or there was none.
    const QString &problem() const { return m_problem; }

    // Hands over now what is still to be written and waits for it, up to the
    // write wait, serving events after a moment; true when all of it was
    // written or failed, false when the folder did not answer.
    bool flush();

private:
    struct Shared;

    void changed();
    void writeSoon();
    void post();
    // Whether the writer caught up with the latest change handed over
    // within the wait; waitWritten also marks the folder as not answering.
    bool waitFor(std::chrono::milliseconds wait, bool serveEvents);
    bool waitWritten(std::chrono::milliseconds wait, bool serveEvents);
    void collect();
    void settle(const Expected<> &written);

    QString m_folder;
    Folder m_folderKind;
    BankIdentity m_bank;
    std::chrono::milliseconds m_writeWait{2000};
    QTimer m_soon;
    std::optional<Journal> m_journal;
    // Changes made to the journal, and the change last handed to the writer.
    quint64 m_version = 0;
    quint64 m_posted = 0;
    // A wait ran out with the write still under way; nothing waits for the
    // folder again until the writer has caught up.
    bool m_hung = false;
    bool m_waiting = false;
    QString m_problem;
    bool m_reported = false;
    // What the writer's thread shares with the keeper: it may outlive the
    // keeper while a write hangs.
    std::shared_ptr<Shared> m_shared;
    // Where the writer's word arrives, on the keeper's thread.
    QObject m_context;
};

} // namespace zant
