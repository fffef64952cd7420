// zant-test-setup: writes the installation file the program reads (in the
// seat's build, only the classroom server). See admin/setup/setup_tool.h.

#include "admin/app_identity.h"
#include "admin/setup/setup_tool.h"
#include "base/process_start.h"

#include <QCoreApplication>
#include <QFile>

int main(int argc, char *argv[])
{
    zant::prepareProcess();
    zant::setApplicationIdentity();
    const QCoreApplication application(argc, argv);
    QFile out;
    QFile err;
    if (!out.open(stdout, QIODevice::WriteOnly) || !err.open(stderr, QIODevice::WriteOnly))
        return 1;
#ifdef ZANT_SEAT
    return zant::setup::runSeatSetup(QCoreApplication::arguments().mid(1), out, err);
#else
    return zant::setup::runSetup(QCoreApplication::arguments().mid(1), out, err);
#endif
}
