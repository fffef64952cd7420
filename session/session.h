#pragma once

// The exam session: the keyboard's server keys off, xfwm4 with settings of
// its own, the program, and when the program ends, for whatever reason, the
// end of everything the session started.

#include <string>

namespace zant::session {

// Runs the session on the display in DISPLAY with the given program and
// returns the program's exit status (128 + the signal when a signal ended
// it; 1 when it could not be started). The signals in sessionSignals() must
// be blocked before the call.
int runSession(const std::string &program);

} // namespace zant::session
