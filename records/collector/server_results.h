#pragma once

#include <QIODevice>
#include <QStringList>

namespace zant {

// Whether the arguments name a classroom server (--server CONNINFO).
bool wantsServerResults(const QStringList &arguments);

// zant-test-results --server CONNINFO: the exam opened (--open [--until
// TIME]) or closed (--close); the table of finished attempts (as for a
// folder; --csv, --excel); --attempts with how each ended; --watch, the
// sittings in progress refreshed until Ctrl+C; --export-files DIR, each
// finished attempt's results file. The arguments after the program's name;
// gives the exit status: 0 done, 1 the server failed, 2 a usage error.
int runServerResults(const QStringList &arguments, QIODevice &out, QIODevice &err);

} // namespace zant
