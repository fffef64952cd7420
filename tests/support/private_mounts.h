#pragma once

// Runs a program in a private mount namespace (util-linux's unshare) whose
// /etc/xdg and /var/lib are empty tmpfs, root's and 0755: what the setup
// tool's --system writes there never reaches the machine, and a system-wide
// installation can be made without touching the real one. The PID stays the
// program's. Needs root.

#include <QString>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace zant::test {

struct Command
{
    QString program;
    QStringList arguments;
};

// `after` is a shell command run in the same namespace once the program has
// ended (for looking at what it left there); the exit status stays the
// program's.
inline Command inPrivateMounts(const QString &program, const QStringList &arguments,
                               const QString &after = {})
{
    const QString script =
        u"mount -t tmpfs -o mode=755 tmpfs /etc/xdg && mount -t tmpfs -o mode=755 tmpfs "
        u"/var/lib || exit 97; \"$0\" \"$@\"; status=$?; "_s +
        (after.isEmpty() ? QString() : after + u"; "_s) + u"exit $status"_s;
    return {u"unshare"_s, QStringList{u"--mount"_s, u"--propagation"_s, u"private"_s, u"sh"_s,
                                      u"-c"_s, script, program} +
                              arguments};
}

} // namespace zant::test
