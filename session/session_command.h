#pragma once

#include <QStringList>

namespace zant::session {

// zant-test-session with its arguments (without the program's name):
// "--program PROGRAM" or "--help"; runs the session and gives its exit
// status, 2 for wrong arguments. The signals in sessionSignals()
// (children.h) must be blocked before the call.
int runSessionCommand(const QStringList &arguments);

} // namespace zant::session
