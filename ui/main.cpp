#include "look.h"
#include "window_set.h"

#include "app_identity.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    zant::SetApplicationIdentity();
    zant::ui::PrepareApplication(app);

    zant::ui::WindowSet windows;
    windows.start();
    return QApplication::exec();
}
