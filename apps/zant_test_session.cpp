// zant-test-session: the X session of an exam PC's login screen, with the
// test and nothing else on the screen. See session/session.h.

#include "session/children.h"
#include "session/session_command.h"

#include <QStringList>
#include <csignal>

int main(int argc, char *argv[])
{
    // Before anything else can start a thread: the session waits for these
    // signals itself.
    const sigset_t waited = zant::session::sessionSignals();
    ::sigprocmask(SIG_BLOCK, &waited, nullptr);

    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return zant::session::runSessionCommand(arguments);
}
