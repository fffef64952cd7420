// The program's start-up up to the application object, and nothing else:
// prints the platform Qt settled on.
#include "ui/platform_choice.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char *argv[])
{
    zant::ui::choosePlatform();
    QApplication app(argc, argv);
    std::printf("%s\n", qPrintable(QGuiApplication::platformName()));
    return 0;
}
