#pragma once

#include <QIODevice>
#include <QStringList>

namespace zant::setup {

// zant-test-setup with its arguments (without the program's name): writes
// the installation file, or with --create-server and the like sets up the
// classroom server. The three secrets are read from standard input (typed
// twice, without echo, on a terminal); what is said goes to out, faults to
// err. Exit status 0 when done, 1 when the files could not be written, 2 for
// wrong arguments, paths or secrets.
int runSetup(const QStringList &arguments, QIODevice &out, QIODevice &err);

// zant-test-setup as the classroom seat's build has it: it records the
// classroom server in the installation file (--server, with --system or
// --config) and does nothing else; the same exit statuses.
int runSeatSetup(const QStringList &arguments, QIODevice &out, QIODevice &err);

} // namespace zant::setup
