#pragma once

// Runs part of a test in a forked child that acts as the attacker or the
// examinee would: as an ordinary account (root ignores file modes, so a
// permission check is only real without root's rights), or with a private,
// root-owned /etc/xdg of its own (a system-wide installation without touching
// the machine). The body's text comes back through a pipe.

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace zant::test {

// Two uids no account on a usual machine has.
inline constexpr uid_t kExamineeUid = 64011;
inline constexpr uid_t kAttackerUid = 64012;

// Empty when this process may switch accounts and make mounts; otherwise
// why not, for QSKIP.
inline QString cannotRunAsOthers()
{
    if (::geteuid() != 0)
        return u"switching to another account and private mounts need root; this run is not "
               u"root"_s;
    return {};
}

struct ChildRun
{
    bool ran = false;
    // What the body returned, or why it did not run.
    QString output;
};

// enter() prepares the child (false: it could not, and output says so).
inline ChildRun runInChild(const std::function<bool()> &enter, const std::function<QString()> &body)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return {false, u"pipe failed"_s};
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return {false, u"fork failed"_s};
    }
    if (pid == 0) {
        ::close(fds[0]);
        const int enterErrno = enter() ? 0 : errno;
        QByteArray out =
            enterErrno == 0 ? 'y' + body().toUtf8() : 'n' + QByteArray(std::strerror(enterErrno));
        const char *data = out.constData();
        qsizetype left = out.size();
        while (left > 0) {
            const ssize_t n = ::write(fds[1], data, static_cast<std::size_t>(left));
            if (n <= 0)
                break;
            data += n;
            left -= n;
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    // The body gets 30 s: one that blocks (a named pipe opened, a lock
    // waited for) is killed and said, instead of holding the test for ever.
    QByteArray got;
    char buffer[4096];
    QElapsedTimer since;
    since.start();
    bool late = false;
    for (;;) {
        const qint64 left = 30000 - since.elapsed();
        pollfd ready = {fds[0], POLLIN, 0};
        const int polled = left > 0 ? ::poll(&ready, 1, static_cast<int>(left)) : 0;
        if (polled == 0) {
            late = true;
            ::kill(pid, SIGKILL);
            break;
        }
        if (polled < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n > 0)
            got.append(buffer, n);
        else if (n == 0 || errno != EINTR)
            break;
    }
    ::close(fds[0]);
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    if (late)
        return {false, u"the child had not finished after 30 s and was killed"_s};
    if (got.isEmpty())
        return {false, u"the child died"_s};
    if (got.at(0) != 'y')
        return {false, u"the child could not be prepared: "_s + QString::fromLocal8Bit(got.mid(1))};
    return {true, QString::fromUtf8(got.mid(1))};
}

// As the account uid (gid the same, no supplementary groups).
inline bool becomeAccount(uid_t uid)
{
    return ::setgroups(0, nullptr) == 0 && ::setresgid(uid, uid, uid) == 0 &&
           ::setresuid(uid, uid, uid) == 0;
}

inline ChildRun runAs(uid_t uid, const std::function<QString()> &body)
{
    return runInChild([uid] { return becomeAccount(uid); }, body);
}

} // namespace zant::test
