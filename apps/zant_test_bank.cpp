/*
 * Wraps stdout and stderr in QFile objects for the bank tool, whose return value becomes the exit
 * code; 2 means a stream failed to open.
 */
#include "bank/bank_tool.h"
#include "base/process_start.h"

#include <QCoreApplication>
#include <QFile>

int main(int argc, char *argv[])
{
    zant::prepareProcess();
    QCoreApplication app(argc, argv);
    QFile out;
    QFile err;
    if (!out.open(stdout, QIODevice::WriteOnly) || !err.open(stderr, QIODevice::WriteOnly))
        return 2;
    return zant::runBankTool(QCoreApplication::arguments().mid(1), out, err);
}
