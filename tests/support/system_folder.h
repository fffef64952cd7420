#pragma once

// Where a test plants a system-wide installation. The test builds read it
// from a folder of their own build tree (CMakePresets.json), so that the
// machine's own /etc/xdg/zant-test never reaches a test; a test that needs a
// system-wide file mounts an empty tmpfs, root's and 0755, on that folder's
// parent in a private mount namespace and writes there.

#include "admin/installation.h"
#include "admin/system_installation.h"
#include "child_process.h"

#include <QFile>
#include <QFileInfo>
#include <QString>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace zant::test {

// The folder of the system-wide installation file (/etc/xdg/zant-test in
// the product).
inline QString systemInstallationFolder()
{
    return QFileInfo(systemInstallationFile()).path();
}

// The folder a private tmpfs is mounted on (/etc/xdg in the product).
inline QString systemMountFolder()
{
    return QFileInfo(systemInstallationFolder()).path();
}

// Why a root-owned system-wide installation cannot be planted here, or
// empty. The program trusts the file only when every folder above it is
// root's and writable by nobody else, and a tmpfs mounted on the folder
// cannot change the folders above it.
inline QString cannotPlantSystemInstallation()
{
    if (::geteuid() != 0)
        return u"a private mount namespace needs root; this run is not root"_s;
    // The folders above, up to /, as the program's check sees them.
    for (QString folder = QFileInfo(systemMountFolder()).path();;
         folder = QFileInfo(folder).path()) {
        struct stat status = {};
        if (::stat(QFile::encodeName(folder).constData(), &status) != 0 || status.st_uid != 0 ||
            (status.st_mode & (S_IWGRP | S_IWOTH)) != 0)
            return u"%1 is not root's alone (owner, or write access for the group or all), so "
                   u"no system-wide installation below it can be trusted"_s.arg(folder);
        if (folder == u"/"_s)
            return {};
    }
}

// With a private mount namespace whose systemMountFolder() is an empty
// tmpfs, root's and mode 0755; the real folder is untouched.
inline bool enterPrivateEtcXdg()
{
    const QByteArray folder = QFile::encodeName(systemMountFolder());
    return ::unshare(CLONE_NEWNS) == 0 &&
           ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount("tmpfs", folder.constData(), "tmpfs", 0, "mode=755") == 0;
}

inline ChildRun runWithPrivateEtcXdg(const std::function<QString()> &body)
{
    return runInChild(enterPrivateEtcXdg, body);
}

} // namespace zant::test
