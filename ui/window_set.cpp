#include "window_set.h"

#include "confirmation_window.h"
#include "identification_window.h"
#include "new_password_window.h"
#include "password_window.h"
#include "question_window.h"
#include "results_window.h"
#include "settings_window.h"
#include "uniform_source.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace zant::ui {

namespace {

// A signal handler may only do async-signal-safe things: it writes a byte
// into this socket pair, and the event loop, watching the other end, ends
// the program the usual way.
int g_terminationSocket[2] = {-1, -1};
struct sigaction g_earlierTermination = {};

extern "C" void onTerminationSignal(int)
{
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_terminationSocket[1], &byte, 1);
    errno = savedErrno;
}

// Creates the window on first use, which runs its constructor.
template <typename Window, typename... Args>
Window &once(std::unique_ptr<Window> &slot, Args &&...args)
{
    if (!slot)
        slot = std::make_unique<Window>(std::forward<Args>(args)...);
    return *slot;
}

} // namespace

WindowSet::WindowSet(SourceFactory sourceFactory)
    : m_sourceFactory(std::move(sourceFactory))
{
    if (!m_sourceFactory)
        m_sourceFactory = [] { return std::make_unique<ClockSeededSource>(); };
}

// The windows go before the installation they read.
WindowSet::~WindowSet()
{
    if (m_termination)
        ::sigaction(SIGTERM, &g_earlierTermination, nullptr);
    m_results.reset();
    m_question.reset();
    m_identification.reset();
    m_confirmation.reset();
    m_newPassword.reset();
    m_settings.reset();
    m_password.reset();
}

void WindowSet::start()
{
    password().show();
}

PasswordWindow &WindowSet::password()
{
    return once(m_password, *this);
}

SettingsWindow &WindowSet::settings()
{
    return once(m_settings, *this);
}

NewPasswordWindow &WindowSet::newPassword()
{
    return once(m_newPassword, *this);
}

ConfirmationWindow &WindowSet::confirmation()
{
    return once(m_confirmation, *this);
}

IdentificationWindow &WindowSet::identification()
{
    return once(m_identification, *this);
}

QuestionWindow &WindowSet::question()
{
    if (!m_question)
        m_question = std::make_unique<QuestionWindow>(*this, m_sourceFactory());
    return *m_question;
}

ResultsWindow &WindowSet::results()
{
    return once(m_results, *this);
}

const Installation &WindowSet::installation()
{
    if (!m_installation)
        m_installation = std::make_unique<Installation>(loadInstallation());
    return *m_installation;
}

void WindowSet::end()
{
    m_ended = true;
    if (m_question)
        m_question->timer().stop();
    for (QWidget *window : std::initializer_list<QWidget *>{
             m_password.get(), m_settings.get(), m_newPassword.get(), m_confirmation.get(),
             m_identification.get(), m_question.get(), m_results.get()}) {
        if (window)
            window->hide();
    }
    // quit() would ask the windows to close, and they refuse; exit() ends the
    // event loop at once. Outside any loop (before exec) it would only make
    // the next loop return at once, so it is left out there.
    if (QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::exit(0);
}

void WindowSet::endOnTerminationSignal()
{
    if (m_termination)
        return;
    // Without the socket pair SIGTERM keeps its default, which also ends the
    // program without a half-written file.
    if (g_terminationSocket[0] < 0 &&
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, g_terminationSocket) !=
            0)
        return;
    m_termination =
        std::make_unique<QSocketNotifier>(g_terminationSocket[0], QSocketNotifier::Read);
    QObject::connect(m_termination.get(), &QSocketNotifier::activated, m_termination.get(), [this] {
        char bytes[16];
        while (::read(g_terminationSocket[0], bytes, sizeof bytes) > 0) {
        }
        // A test that has ended keeps its result even when nobody pressed OK.
        if (m_results)
            static_cast<void>(m_results->writeResults());
        end();
    });
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, &g_earlierTermination);
}

} // namespace zant::ui
