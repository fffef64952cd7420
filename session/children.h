#pragma once

// The session's child processes: started with a bounded wait for everything,
// each in a process group of its own and ended with the session even when the
// session itself is killed (PR_SET_PDEATHSIG); and the sweep that ends every
// process still descended from the session, which is the subreaper of its
// tree, so that nothing it started outlives it.

#include <chrono>
#include <csignal>
#include <string>
#include <sys/types.h>
#include <vector>

namespace zant::session {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The signals the session waits for instead of being ended by them; blocked
// in the session from its start, unblocked again in every child.
sigset_t sessionSignals();

struct Spawned
{
    pid_t pid = -1;
    int output = -1; // the read end of the child's standard output, when asked for
    std::string error;
};

struct SpawnOptions
{
    // Empty: the session's own environment.
    std::vector<std::string> environment;
    bool captureOutput = false;
    // The signal the child receives when the session ends before it.
    int deathSignal = SIGTERM;
};

// Starts argv[0], looked up in PATH, in a new process group. Fails, with the
// reason, when it cannot be started (no such program, no permission).
Spawned spawn(const std::vector<std::string> &argv, const SpawnOptions &options = {});

struct Finished
{
    bool ended = false; // false: still running at the deadline, and killed
    int status = 0;     // waitpid's status when ended
    std::string output;
    std::string error;
};

// Runs a short command to its end and returns what it wrote to standard
// output; a command still running after the time given is killed.
Finished runToEnd(const std::vector<std::string> &argv, milliseconds limit);

// Every process below the session in the process tree, from /proc, zombies
// left out.
std::vector<pid_t> descendants();

// Sends SIGTERM to every descendant, reaps them, and after the grace time
// SIGKILL to those left; returns the number still there at the end.
int endDescendants(milliseconds grace, milliseconds afterKill);

// Reaps every ended child without waiting; calls onEnd(pid, status) for each.
template <typename OnEnd> void reapChildren(OnEnd onEnd);

// The exit status a shell would give for a waitpid status.
int shellStatus(int status);

} // namespace zant::session

#include <sys/wait.h>

template <typename OnEnd> void zant::session::reapChildren(OnEnd onEnd)
{
    for (;;) {
        int status = 0;
        const pid_t pid = ::waitpid(-1, &status, WNOHANG);
        if (pid <= 0)
            return;
        onEnd(pid, status);
    }
}
