#pragma once

#include <QFile>
#include <QString>
#include <sys/stat.h>

// The file's POSIX permission bits (0600, 0644), or -1 when it is missing.
inline int fileMode(const QString &path)
{
    struct stat status = {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    return static_cast<int>(status.st_mode & 07777);
}
