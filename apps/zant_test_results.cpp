#include "admin/app_identity.h"
#include "admin/installation.h"
#include "base/process_start.h"
#include "records/collector/results_collector.h"
#include "records/collector/server_results.h"
#include "records/collector/teacher_report.h"

#include <QCoreApplication>
#include <QFile>

int main(int argc, char *argv[])
{
    zant::prepareProcess();
    // The same identity as the program, so that the installation file found
    // is the one the program reads.
    zant::setApplicationIdentity();
    QCoreApplication app(argc, argv);
    QFile out;
    QFile err;
    if (!out.open(stdout, QIODevice::WriteOnly) || !err.open(stderr, QIODevice::WriteOnly))
        return 2;
    // A classroom server named: its attempts instead of a folder's files.
    if (zant::wantsServerResults(QCoreApplication::arguments().mid(1)))
        return zant::runServerResults(QCoreApplication::arguments().mid(1), out, err);
    // Without a folder on the command line: the folder the program writes into.
    return zant::runCollector(
        QCoreApplication::arguments().mid(1), out, err,
        [] { return zant::loadInstallation().resultsDirectory; },
        [] { return zant::loadInstallation().journalDirectory; },
        [] { return zant::reportInstallationOf(zant::loadInstallation()); });
}
