#include "app_identity.h"
#include "installation.h"
#include "look.h"
#include "platform_choice.h"
#include "window_set.h"

#include <QApplication>
#include <QStringList>
#include <cstdio>

namespace {

// Said once, on standard error: what keeps the administrator out, and what
// would spoil a password change.
void reportInstallation(const zant::Installation &installation)
{
    for (const QString &line : QStringList{installation.problem} + installation.warnings) {
        if (!line.isEmpty())
            std::fprintf(stderr, "zant-test: %s\n", qUtf8Printable(line));
    }
}

} // namespace

int main(int argc, char *argv[])
{
    // Before the application object: it picks the platform.
    zant::ui::choosePlatform();
    QApplication app(argc, argv);
    zant::setApplicationIdentity();
    zant::ui::prepareApplication(app);

    zant::ui::WindowSet windows;
    // Before the first window: a logout at any moment from here on ends the
    // program cleanly, with exit status 0.
    windows.endOnTerminationSignal();
    reportInstallation(windows.installation());
    windows.start();
    return QApplication::exec();
}
