#pragma once

namespace zant::ui {

// At start-up, before any secret is typed: no core file (RLIMIT_CORE 0,
// hard limit too) and not dumpable (PR_SET_DUMPABLE 0), so neither a crash
// nor another process of the same account, through /proc/PID/mem or
// ptrace, shows the memory. Says on standard error what could not be set.
void keepMemoryPrivate();

} // namespace zant::ui
