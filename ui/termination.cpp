#include "termination.h"

#include "window_set.h"

#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <sys/socket.h>
#include <unistd.h>

namespace zant::ui {

namespace {

constexpr std::array<int, 3> kSignals = {SIGTERM, SIGHUP, SIGINT};

// A signal handler may only do async-signal-safe things: it writes the
// signal's number as one byte into this socket pair.
int g_socket[2] = {-1, -1};
std::array<struct sigaction, kSignals.size()> g_earlier = {};

extern "C" void onTerminationSignal(int signalNumber)
{
    const int savedErrno = errno;
    const auto byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(g_socket[1], &byte, 1);
    errno = savedErrno;
}

WindowSet *g_windowsAtExit = nullptr;

extern "C" void writeResultsAtExit()
{
    if (WindowSet *windows = g_windowsAtExit) {
        g_windowsAtExit = nullptr;
        windows->keepFinishedResult();
        windows->interruptOnServer();
    }
}

} // namespace

TerminationSignals::TerminationSignals(QObject *parent)
    : QObject(parent)
{
    // The pair outlives every object: a signal that arrives between two of
    // them finds a socket to write to.
    if (g_socket[0] < 0 &&
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, g_socket) != 0)
        return;
    m_notifier = std::make_unique<QSocketNotifier>(g_socket[0], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &TerminationSignals::readSignals);

    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        ::sigaction(kSignals[i], &action, &g_earlier[i]);
}

TerminationSignals::~TerminationSignals()
{
    if (!m_notifier)
        return;
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        ::sigaction(kSignals[i], &g_earlier[i], nullptr);
}

void TerminationSignals::readSignals()
{
    unsigned char bytes[16];
    ssize_t count = 0;
    while ((count = ::read(g_socket[0], bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < count; ++i)
            emit terminationRequested(bytes[i]);
    }
}

ResultsAtExit::ResultsAtExit(WindowSet &windows)
{
    static const bool registered = std::atexit(writeResultsAtExit) == 0;
    if (registered)
        g_windowsAtExit = &windows;
}

ResultsAtExit::~ResultsAtExit()
{
    g_windowsAtExit = nullptr;
}

} // namespace zant::ui
