#pragma once

#include "bank/test_bank.h"
#include "engine/test_run.h"
#include "records/journal.h"

#include <QString>
#include <QTimer>
#include <memory>
#include <optional>

namespace zant {

// Keeps the attempt journal of the program's one test: made at the first
// press, written again whole after every confirmed answer, completed at the
// end. Its failures never reach the test: the first one is said on standard
// error, and problem() lets the results window name it beside its own.
//
// A confirmed answer only updates the journal in memory; a copy of it is
// written on a thread of the keeper's own, so that neither the press nor the
// repaint after it waits for the disk. A press that finds the write before it
// still under way waits for it first, so a kill at any moment finds in the
// file the answers confirmed before it, or all but the last. The end of the
// test is written from the event loop as soon as the press or tick that ended
// it has returned. The start, the end of the program, the results file's
// record and the keeper's own end write at once, after the write under way.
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

    // The first press of OK: the journal is made and written. Before every
    // write the journal folder is created when it is missing and its parent
    // exists.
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

    // Writes now what is still to be written, and waits for the write under
    // way; nothing when all is on disk.
    void flush();

private:
    class Writer;

    void writeSoon();
    void writeAside();
    void write();
    void collect();
    void settle(const Expected<> &written);

    QString m_folder;
    Folder m_folderKind;
    BankIdentity m_bank;
    QTimer m_soon;
    std::optional<Journal> m_journal;
    QString m_problem;
    bool m_reported = false;
    // Last, so that its thread has ended before anything above is gone.
    std::unique_ptr<Writer> m_writer;
};

} // namespace zant
