#pragma once

// Runs a program in a private mount namespace (util-linux's unshare) whose
// folder of the system-wide installation's folder (system_folder.h) and
// /var/lib are empty tmpfs, root's and 0755: what the setup
// tool's --system writes there never reaches the machine, and a system-wide
// installation can be made without touching the real one. The PID stays the
// program's. Needs root.

#include "system_folder.h"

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
    // The folder's path goes in as an argument, never into the script.
    const QString script =
        u"folder=$1; shift; mount -t tmpfs -o mode=755 tmpfs \"$folder\" && "
        u"mount -t tmpfs -o mode=755 tmpfs /var/lib || exit 97; \"$0\" \"$@\"; status=$?; "_s +
        (after.isEmpty() ? QString() : after + u"; "_s) + u"exit $status"_s;
    return {u"unshare"_s, QStringList{u"--mount"_s, u"--propagation"_s, u"private"_s, u"sh"_s,
                                      u"-c"_s, script, program, systemMountFolder()} +
                              arguments};
}

} // namespace zant::test
