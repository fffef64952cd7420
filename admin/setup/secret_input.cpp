#include "secret_input.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <termios.h>
#include <unistd.h>

namespace zant::setup {

namespace {

// The terminal's settings while echo is off, so that Ctrl+C does not leave
// the terminal blind.
termios g_savedTerminal;
volatile std::sig_atomic_t g_echoOff = 0;

extern "C" void restoreTerminalAndExit(int signalNumber)
{
    if (g_echoOff != 0)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_savedTerminal);
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

// Echo off for one read.
class EchoOff
{
public:
    EchoOff()
    {
        if (tcgetattr(STDIN_FILENO, &g_savedTerminal) != 0)
            return;
        termios quiet = g_savedTerminal;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= static_cast<tcflag_t>(ECHONL);
        g_echoOff = 1;
        std::signal(SIGINT, restoreTerminalAndExit);
        std::signal(SIGTERM, restoreTerminalAndExit);
        std::signal(SIGHUP, restoreTerminalAndExit);
        // TCSAFLUSH drops anything typed ahead, which would have been echoed.
        if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) != 0)
            g_echoOff = 0;
    }
    ~EchoOff()
    {
        if (g_echoOff != 0)
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_savedTerminal);
        g_echoOff = 0;
    }
    EchoOff(const EchoOff &) = delete;
    EchoOff &operator=(const EchoOff &) = delete;
};

std::optional<SecretBytes> readLine()
{
    char *buffer = nullptr;
    std::size_t capacity = 0;
    const ssize_t length = getline(&buffer, &capacity, stdin);
    std::optional<SecretBytes> line;
    if (length >= 0) {
        QByteArrayView bytes(buffer, length);
        if (bytes.endsWith('\n'))
            bytes.chop(1);
        if (bytes.endsWith('\r'))
            bytes.chop(1);
        line.emplace(bytes);
    }
    if (buffer != nullptr) {
        // volatile, so that the wipe of a buffer about to be freed stays.
        for (std::size_t i = 0; i < capacity; ++i)
            static_cast<volatile char *>(buffer)[i] = 0;
        std::free(buffer);
    }
    return line;
}

} // namespace

bool inputIsTerminal()
{
    return isatty(STDIN_FILENO) == 1;
}

std::optional<SecretBytes> readSecretLine(const QString &prompt, bool terminal)
{
    if (!terminal)
        return readLine();
    // Echo goes off before the prompt shows, so nothing typed after it is echoed.
    const EchoOff echoOff;
    const QByteArray shownPrompt = prompt.toUtf8();
    std::fwrite(shownPrompt.constData(), 1, static_cast<std::size_t>(shownPrompt.size()), stderr);
    std::fflush(stderr);
    return readLine();
}

} // namespace zant::setup
