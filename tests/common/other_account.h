#pragma once

// Runs part of a test as an ordinary account, the way an examinee or an
// attacker would act: root ignores file modes, so a permission check is only
// real in a process without root's rights. The child process takes an unused
// uid (and the same gid, no supplementary groups), runs the body and reports
// what it returned through a pipe.

#include <QByteArray>
#include <QString>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace zant::test {

// Two uids no account on a usual machine has.
inline constexpr uid_t kExamineeUid = 64011;
inline constexpr uid_t kAttackerUid = 64012;

// Empty when the machine can run a body as another account; otherwise why
// not, for QSKIP.
inline QString cannotSwitchAccounts()
{
    if (::geteuid() != 0)
        return u"switching to another account needs root; this run is not root"_s;
    return {};
}

struct AccountRun
{
    bool ran = false;
    // What the body returned, or why it did not run.
    QString output;
};

inline AccountRun runAs(uid_t uid, const std::function<QString()> &body)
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
        QByteArray out;
        char status = 'n';
        if (::setgroups(0, nullptr) == 0 && ::setresgid(uid, uid, uid) == 0 &&
            ::setresuid(uid, uid, uid) == 0) {
            status = 'y';
            out = body().toUtf8();
        }
        out.prepend(status);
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
    QByteArray got;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n > 0)
            got.append(buffer, n);
        else if (n == 0 || errno != EINTR)
            break;
    }
    ::close(fds[0]);
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    if (got.isEmpty())
        return {false, u"the child died"_s};
    if (got.at(0) != 'y')
        return {false, u"could not switch to uid %1"_s.arg(uid)};
    return {true, QString::fromUtf8(got.mid(1))};
}

} // namespace zant::test
