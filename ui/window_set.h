#pragma once

#include "admin/access_gate.h"
#include "admin/installation.h"
#include "admin/secret.h"
#include "seat/server_sitting.h"
#ifndef ZANT_SEAT
#include "bank/test_bank.h"
#include "sitting/in_process_sitting.h"
#include "sitting/installed_test.h"
#endif

#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace zant {
class JournalKeeper;
class TimeSource;
class UniformSource;
struct TestBank;
} // namespace zant

namespace zant::ui {

class ConfirmationWindow;
class IdentificationWindow;
class NewPasswordWindow;
class PasswordWindow;
class QuestionWindow;
class ResultsWindow;
class SettingsWindow;

// The program's seven windows and the sitting behind them. Each window
// exists at most once, is created the first time it is shown or one of its
// controls is read (its constructor runs then), and afterwards is only hidden
// and shown. A window hands back what was entered in it; the window set
// decides which window comes next.
class WindowSet
{
public:
    using SourceFactory = std::function<std::unique_ptr<UniformSource>()>;

    // The source factory gives the question window its random numbers; the
    // program's own is clock-seeded.
    explicit WindowSet(SourceFactory sourceFactory = {});
    ~WindowSet();
    WindowSet(const WindowSet &) = delete;
    WindowSet &operator=(const WindowSet &) = delete;

    // Start-up: the password window is created and shown.
    void start();

    PasswordWindow &password();
    SettingsWindow &settings();
    NewPasswordWindow &newPassword();
    ConfirmationWindow &confirmation();
    IdentificationWindow &identification();
    QuestionWindow &question();
    ResultsWindow &results();

    // Whether a window was ever created, without creating it.
    bool settingsExists() const { return m_settings != nullptr; }
    bool newPasswordExists() const { return m_newPassword != nullptr; }
    bool questionExists() const { return m_question != nullptr; }
    bool resultsExists() const { return m_results != nullptr; }

    // The countdown's time source, the machine's steady clock unless a test
    // gives one of its own before the question window is created.
    void useTimeSource(const TimeSource &time);
    const TimeSource &timeSource() const;

    // The test as the examinee sits it: the settings and the surname as
    // their boxes hold them, the run, the clock and the outcome. Made the
    // first time it is needed, after the installation: kept on the
    // classroom server when the installation names one, else in this
    // process.
    Sitting &sitting();
    // Whether the installation names a classroom server: the password
    // window then asks it, and the test is kept there.
    bool usesServer() { return !installation().server.isEmpty(); }
    // The server accepted the administrator's password: its grant lets this
    // sitting take the settings window's values.
    void serverGranted(QByteArray grant);
    // That grant, for the password change; empty without one.
    const QByteArray &serverGrant() const { return m_serverGrant; }

    // The installation settings and the test's bank, read the first time
    // they are needed (by the password window's constructor); see
    // InstalledTest. The seat's program has no bank: there what keeps every
    // test from starting is a missing server, said as an unusable bank is,
    // at start and at every OK that would lead to a test.
    const Installation &installation();
    const QString &bankProblem();
    // The standalone program's only (the seat's has no bank).
    const TestBank *testBank();
    // Shows that message over the given window, when there is one; gives
    // whether there was.
    bool refuseTestIfBankUnusable(QWidget *over);
    // The password window's OK in the seat's program without a server: the
    // message over the window, and true; elsewhere nothing, and false.
    bool refuseWithoutServer(QWidget *over);

    // The attempt journal of the one test, in the installation's journal
    // folder; made the first time it is asked for. The standalone program's
    // only (the seat's test is recorded on the server).
    JournalKeeper &journal();

    // What the windows hand back.
    // The password window judged an entry the examinee's or the
    // administrator's (a refusal stays in the window).
    void passwordAccepted(GateOutcome outcome);
    // The settings window's OK, or its way to the password change; the
    // settings were accepted.
    enum class SettingsNext
    {
        Test,
        PasswordChange
    };
    void settingsAccepted(SettingsNext next);
    // The new password was taken from its box; the confirmation follows.
    void newPasswordEntered(SecretText newPassword);
    // The password change is over, written or not.
    void passwordChangeDone();
    // The surname was accepted; the test starts unless its bank is unusable.
    void surnameAccepted();
    // The test has ended by the last press or by the clock.
    enum class TestEnd
    {
        LastPress,
        TimeUp
    };
    void testEnded(TestEnd how);

    // The answer Yes to the exit prompt, and every other way the program is
    // ended: a test still running is marked interrupted in its journal, every
    // window is hidden, the clock stops, and the event loop ends.
    void end();
    bool hasEnded() const { return m_ended; }

    // The program is ended from outside (SIGTERM, SIGHUP, SIGINT): a test
    // that has ended has its results file written first, as OK would, then
    // the program ends as end() does. Files are written whole or not at all,
    // so none is left half-written. Once ended, later calls do nothing.
    void endFromOutside();
    // Writes a finished test's results file, as OK would; during the test
    // or before it, nothing.
    void keepFinishedResult();
    // The program ends without the event loop (its X connection lost): a
    // test still running on the classroom server is marked interrupted
    // there, or standard error says it could not be.
    void interruptOnServer();

private:
    SourceFactory m_sourceFactory;
    const TimeSource *m_time = nullptr;
#ifndef ZANT_SEAT
    InProcessSitting &inProcessSitting();

    InstalledTest m_installed;
    // Before the windows, so that it outlives them.
    std::unique_ptr<InProcessSitting> m_sitting;
#else
    std::unique_ptr<Installation> m_installation;
    QString m_noServer;
#endif
    std::unique_ptr<ServerSitting> m_serverSitting;
    QByteArray m_serverGrant;
    std::unique_ptr<PasswordWindow> m_password;
    std::unique_ptr<SettingsWindow> m_settings;
    std::unique_ptr<NewPasswordWindow> m_newPassword;
    std::unique_ptr<ConfirmationWindow> m_confirmation;
    std::unique_ptr<IdentificationWindow> m_identification;
    std::unique_ptr<QuestionWindow> m_question;
    std::unique_ptr<ResultsWindow> m_results;
    bool m_ended = false;
};

} // namespace zant::ui
