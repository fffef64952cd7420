#pragma once

namespace zant {

// What every program of the product does first, before its application
// object is made:
// - SIGPIPE is ignored, so that a write to a closed pipe or socket (the X
//   server gone, a reader of standard output that quit) fails with EPIPE
//   where it is made, instead of ending the program before it has saved
//   what it holds;
// - where the environment names no UTF-8 locale (LANG unset after a login on
//   a minimal system, or LC_ALL=C), the character type is switched to a
//   UTF-8 locale through the environment. Qt does the same switch itself,
//   but prints an English warning on standard error every time; this way
//   the Russian texts are read and written as UTF-8 and nothing is printed.
void prepareProcess();

} // namespace zant
