#pragma once

namespace zant::ui {

// zant-test from its command line to its end: --help, --version and the
// faults answered without a display, else the windows, from the password
// window to the results file. Gives the exit status. argc and argv go to
// the application object, which takes Qt's own options out of them.
int runTestProgram(int argc, char *argv[]);

} // namespace zant::ui
