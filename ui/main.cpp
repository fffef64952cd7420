#include "app_identity.h"
#include "installation.h"
#include "look.h"
#include "platform_choice.h"
#include "process_guard.h"
#include "process_start.h"
#include "termination.h"
#include "window_set.h"

#include <QApplication>
#include <QStringList>

namespace {

// Said once, on standard error: what keeps the administrator out, and what
// would spoil a password change.
void reportInstallation(const zant::Installation &installation)
{
    for (const QString &line : QStringList{installation.problem} + installation.warnings) {
        if (!line.isEmpty())
            zant::ui::sayOnStandardError(line);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    zant::prepareProcess();
    // Before the application object: it picks the platform.
    zant::ui::choosePlatform();
    // Before anything is typed or read: no core file, no /proc/PID/mem.
    zant::ui::keepMemoryPrivate();
    QApplication app(argc, argv);
    zant::setApplicationIdentity();
    zant::ui::prepareApplication(app);

    zant::ui::WindowSet windows;
    // Before the first window: a logout, a hang-up or Ctrl+C at any moment
    // from here on ends the program cleanly, with exit status 0, and a lost
    // connection to the X server keeps a finished result too.
    zant::ui::TerminationSignals termination;
    QObject::connect(&termination, &zant::ui::TerminationSignals::terminationRequested, &app,
                     [&windows] { windows.endFromOutside(); });
    const zant::ui::ResultsAtExit resultsAtExit(windows);
    reportInstallation(windows.installation());
    windows.start();
    return QApplication::exec();
}
