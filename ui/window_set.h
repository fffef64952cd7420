#pragma once

#include "installation.h"

#include <functional>
#include <memory>

class QSocketNotifier;

namespace zant {
class UniformSource;
}

namespace zant::ui {

class ConfirmationWindow;
class IdentificationWindow;
class NewPasswordWindow;
class PasswordWindow;
class QuestionWindow;
class ResultsWindow;
class SettingsWindow;

// The program's seven windows. Each exists at most once, is created the
// first time it is shown or one of its controls is read (its constructor
// runs then), and afterwards is only hidden and shown.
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

    // The installation settings, read the first time they are needed (by the
    // password window's constructor).
    const Installation &installation();

    // The answer Yes to the exit prompt: every window is hidden, the clock
    // stops, and the event loop ends.
    void end();
    bool hasEnded() const { return m_ended; }

    // From now on SIGTERM (a logout, a shutdown) ends the program as end()
    // does, from the event loop; a test that has ended has its results file
    // written first. Files are written whole or not at all, so none is left
    // half-written. The earlier handler comes back when the window set goes.
    void endOnTerminationSignal();

private:
    SourceFactory m_sourceFactory;
    std::unique_ptr<Installation> m_installation;
    std::unique_ptr<PasswordWindow> m_password;
    std::unique_ptr<SettingsWindow> m_settings;
    std::unique_ptr<NewPasswordWindow> m_newPassword;
    std::unique_ptr<ConfirmationWindow> m_confirmation;
    std::unique_ptr<IdentificationWindow> m_identification;
    std::unique_ptr<QuestionWindow> m_question;
    std::unique_ptr<ResultsWindow> m_results;
    std::unique_ptr<QSocketNotifier> m_termination;
    bool m_ended = false;
};

} // namespace zant::ui
