/*
 * Starts programs, collects their output and ends whatever is left of them when the session
 * closes. spawn puts a child in its own process group and reports a failed exec to the caller as
 * an ordinary error; runToEnd builds on it to run one program within a time limit. endDescendants
 * finds the whole process tree through /proc, asks it to end, then kills what remains. Deadlines
 * are points on Clock, so several waits can share one limit.
 */
#include "children.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <poll.h>
#include <sys/prctl.h>
#include <thread>
#include <unistd.h>

namespace zant::session {

namespace {

// NUL-terminated pointers into strings that outlive the exec.
std::vector<char *> pointers(const std::vector<std::string> &strings)
{
    // The exec calls want a null pointer at the end, hence one place more than there are strings.
    // The const_cast only fits their signature; exec does not write to the strings.
    std::vector<char *> result;
    result.reserve(strings.size() + 1);
    for (const std::string &s : strings)
        result.push_back(const_cast<char *>(s.c_str()));
    result.push_back(nullptr);
    return result;
}

void closeBoth(int (&fds)[2])
{
    // Setting -1 makes a second call harmless, so error paths can call this whichever ends are
    // still open.
    for (int &fd : fds) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

// Waits for one child until the deadline; false when it is still running.
bool waitForChild(pid_t pid, Clock::time_point deadline, int &status)
{
    for (;;) {
        // Asked before the deadline is looked at, so a deadline already past still gets one check.
        // ECHILD means the child was reaped elsewhere and there is nothing to wait for.
        const pid_t ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == pid || (ended < 0 && errno == ECHILD))
            return true;
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(milliseconds(10));
    }
}

// The parent's pid from /proc/PID/stat: the field after the command, whose
// name may itself hold blanks and parentheses. Zombies count as gone.
bool parentOf(const std::string &pid, pid_t &parent)
{
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    // The last parenthesis ends the command: in "42 (a) b) S 7 1" the state S stands two places
    // after it and the parent 7 starts four places after it. A shorter line is refused before
    // those places are read.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos || close + 4 >= line.size())
        return false;
    const char state = line[close + 2];
    if (state == 'Z' || state == 'X')
        return false;
    const char *first = line.data() + close + 4;
    const char *last = line.data() + line.size();
    return std::from_chars(first, last, parent).ec == std::errc();
}

} // namespace

sigset_t sessionSignals()
{
    // Only builds the set; blocking or waiting for these signals is left to the caller.
    sigset_t set;
    sigemptyset(&set);
    for (int signal : {SIGCHLD, SIGTERM, SIGINT, SIGHUP})
        sigaddset(&set, signal);
    return set;
}

Spawned spawn(const std::vector<std::string> &argv, const SpawnOptions &options)
{
    Spawned result;
    int failure[2] = {-1, -1};
    int output[2] = {-1, -1};
    if (::pipe2(failure, O_CLOEXEC) != 0 ||
        (options.captureOutput && ::pipe2(output, O_CLOEXEC) != 0)) {
        // Taken before closeBoth, since close may change errno.
        result.error = std::strerror(errno);
        closeBoth(failure);
        closeBoth(output);
        return result;
    }
    // Everything the child uses is made before the fork.
    std::vector<char *> args = pointers(argv);
    std::vector<char *> env = pointers(options.environment);
    // Read before the fork, so the child can compare it with getppid() and notice that its parent
    // is already gone.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, options.deathSignal, 0, 0, 0);
        // The session may have ended between the fork and the prctl.
        if (::getppid() != parent)
            ::_exit(127);
        // A signal mask survives exec, so signals blocked in the session would stay blocked in the
        // program, SIGTERM among them.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        // The copy made by dup2 lacks close-on-exec, so standard output stays open in the program
        // while both original pipe ends close.
        if (options.captureOutput)
            ::dup2(output[1], STDOUT_FILENO);
        // An empty environment in the options means the session's own is inherited; otherwise the
        // given list replaces it entirely.
        if (options.environment.empty())
            ::execvp(args[0], args.data());
        else
            ::execvpe(args[0], args.data(), env.data());
        // Reached only when exec failed. The number goes to the parent through the pipe, and _exit
        // leaves without running the parent's exit handlers or flushing its copied buffers.
        const int error = errno;
        [[maybe_unused]] const ssize_t written = ::write(failure[1], &error, sizeof error);
        ::_exit(127);
    }
    if (pid < 0) {
        result.error = std::strerror(errno);
        closeBoth(failure);
        closeBoth(output);
        return result;
    }
    ::close(failure[1]);
    // The parent's write end must be closed before the read below, or the read would never see the
    // end of the pipe. The -1 keeps closeBoth from closing the same number again.
    failure[1] = -1;
    // The pipe closes at the exec; an errno in it means the exec failed.
    int error = 0;
    ssize_t got = 0;
    do {
        got = ::read(failure[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    closeBoth(failure);
    // A whole errno arrived, so no program runs under this pid. The child is about to exit, and
    // waiting for it here leaves no zombie behind.
    if (got == static_cast<ssize_t>(sizeof error)) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        result.error = std::strerror(error);
        closeBoth(output);
        return result;
    }
    // From here on the caller has to reap the pid and, with captured output, close the read end.
    result.pid = pid;
    if (options.captureOutput) {
        ::close(output[1]);
        result.output = output[0];
    }
    return result;
}

Finished runToEnd(const std::vector<std::string> &argv, milliseconds limit)
{
    Finished result;
    SpawnOptions options;
    options.captureOutput = true;
    options.deathSignal = SIGKILL;
    const Spawned child = spawn(argv, options);
    if (child.pid < 0) {
        result.error = child.error;
        return result;
    }
    // One deadline covers both reading the output and waiting for the exit, so the two together
    // keep to the limit.
    const Clock::time_point deadline = Clock::now() + limit;
    char buffer[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            break;
        pollfd fd = {child.output, POLLIN, 0};
        // A timeout or an interrupted poll goes back to the top, where the time left is worked out
        // again.
        if (::poll(&fd, 1, static_cast<int>(left)) <= 0)
            continue;
        // End of file comes only when the last writer closes the pipe. A background process that
        // inherited standard output can hold it open until the deadline, even after the program
        // itself has ended.
        const ssize_t got = ::read(child.output, buffer, sizeof buffer);
        if (got <= 0)
            break;
        result.output.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(child.output);
    // After a deadline spent on reading, this still checks once, so a program that has already
    // exited counts as ended.
    if (waitForChild(child.pid, deadline, result.status)) {
        result.ended = true;
        return result;
    }
    ::kill(-child.pid, SIGKILL);
    // The negative pid reached the whole process group, which spawn's child set up before its
    // exec. This short wait reaps the killed child; ended stays false, and the output read so far
    // is kept.
    waitForChild(child.pid, Clock::now() + milliseconds(1000), result.status);
    result.error = "не закончилась за " + std::to_string(limit.count()) + " мс";
    return result;
}

std::vector<pid_t> descendants()
{
    // One pass over /proc records who is whose child; the walk below then needs no further reads.
    // With 10 as this process, 11 its child and 12 the child of 11, the result is 11, 12.
    std::multimap<pid_t, pid_t> children;
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        pid_t pid = 0;
        pid_t parent = 0;
        // Entries that are not processes, such as "self", fail to parse as a number. A process
        // that vanishes during the pass fails in parentOf and is skipped.
        if (std::from_chars(name.data(), name.data() + name.size(), pid).ec == std::errc() &&
            parentOf(name, parent))
            children.emplace(parent, pid);
    }
    std::vector<pid_t> result;
    // The walk starts from this process, which is not itself in the result. An orphan that has
    // been handed to a process outside this tree is not found.
    std::vector<pid_t> open = {::getpid()};
    while (!open.empty()) {
        const pid_t parent = open.back();
        open.pop_back();
        const auto [first, last] = children.equal_range(parent);
        for (auto it = first; it != last; ++it) {
            result.push_back(it->second);
            open.push_back(it->second);
        }
    }
    return result;
}

int endDescendants(milliseconds grace, milliseconds afterKill)
{
    // Gone means reaped too: a child that has only just ended is no longer
    // among the descendants, but its zombie would be left to init.
    const auto waitUntilGone = [](Clock::time_point deadline) {
        for (;;) {
            reapChildren([](pid_t, int) {});
            siginfo_t info = {};
            // WNOWAIT only looks and leaves zombies in place; ECHILD says there are no children at
            // all, ended ones included.
            const bool noChildren =
                ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) < 0 && errno == ECHILD;
            // Both tests are needed: descendants() leaves out zombies, and waitid sees direct
            // children but not grandchildren.
            if ((noChildren && descendants().empty()) || Clock::now() >= deadline)
                return;
            std::this_thread::sleep_for(milliseconds(20));
        }
    };
    for (pid_t pid : descendants())
        ::kill(pid, SIGTERM);
    waitUntilGone(Clock::now() + grace);
    // The list is read afresh, since processes may have ended or been started since the SIGTERM.
    for (pid_t pid : descendants())
        ::kill(pid, SIGKILL);
    waitUntilGone(Clock::now() + afterKill);
    // The number still alive after both waits; 0 means the tree is gone.
    return static_cast<int>(descendants().size());
}

int shellStatus(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    // Follows the shell's convention: exit code 3 stays 3, while death by SIGTERM (15) gives 143
    // and by SIGKILL (9) gives 137.
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return 1;
}

} // namespace zant::session
