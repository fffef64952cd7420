#include "app_identity.h"
#include "look.h"
#include "platform_choice.h"
#include "window_set.h"

#include <QApplication>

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
    windows.start();
    return QApplication::exec();
}
