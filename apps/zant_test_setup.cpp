// zant-test-setup: writes the installation file the program reads. See
// admin/setup/setup_tool.h.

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
    return zant::setup::runSetup(QCoreApplication::arguments().mid(1), out, err);
}
