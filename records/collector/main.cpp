#include "results_collector.h"

#include <QCoreApplication>
#include <QFile>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QFile out;
    QFile err;
    if (!out.open(stdout, QIODevice::WriteOnly) || !err.open(stderr, QIODevice::WriteOnly))
        return 2;
    // No folder of the installation to fall back on yet: the folder is named
    // on the command line.
    return zant::RunCollector(QCoreApplication::arguments().mid(1), out, err);
}
