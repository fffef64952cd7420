#pragma once

#include <QIODevice>
#include <QStringList>

namespace zant {

// zant-test-bank with its arguments (without the program's name): "check
// FILE" or "export [--format F] [FILE]". Writes the report or the bank to
// out, faults and errors to err. Exit status 0 when done without a fault, 1
// when the file has faults, 2 for wrong arguments or a file that cannot be
// read.
int runBankTool(const QStringList &arguments, QIODevice &out, QIODevice &err);

QString bankToolHelp();

} // namespace zant
