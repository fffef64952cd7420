#include "system_installation.h"

#include "base/file_access.h"
#include "base/text.h"
#include "installation.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

#ifndef ZANT_SYSTEM_INSTALLATION_FILE
#error "ZANT_SYSTEM_INSTALLATION_FILE is set by admin/CMakeLists.txt"
#endif

namespace zant {

namespace {

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// One path, not followed if it is a link: root's, and writable by nobody
// else (a link's own mode means nothing).
Expected<> checkOne(const QString &path, bool last)
{
    struct stat status = {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return Failure{u"«%1»: %2"_s.arg(shown(path), systemErrorText(errno))};
    if (status.st_uid != 0)
        return Failure{u"«%1» принадлежит не root (uid %2)"_s.arg(shown(path)).arg(status.st_uid)};
    if (S_ISLNK(status.st_mode))
        return {};
    if (last && !S_ISREG(status.st_mode))
        return Failure{u"«%1» — %2"_s.arg(shown(path), notARegularFile(status.st_mode))};
    if (!last && !S_ISDIR(status.st_mode))
        return Failure{u"«%1» — не папка"_s.arg(shown(path))};
    // "файл доступен", "папка доступна".
    const QString open = last ? u"доступен"_s : u"доступна"_s;
    if (status.st_mode & S_IWGRP)
        return Failure{u"«%1» %2 для записи группе"_s.arg(shown(path), open)};
    if (status.st_mode & S_IWOTH)
        return Failure{u"«%1» %2 для записи всем"_s.arg(shown(path), open)};
    return {};
}

// The path and each folder above it, from the top: /, /etc, /etc/xdg, ...
Expected<> checkChain(const QString &path)
{
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    QString prefix = u"/"_s;
    if (auto root = checkOne(prefix, false); !root)
        return root;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        prefix = (prefix == u"/"_s ? prefix : prefix + u'/') + parts.at(i);
        if (auto one = checkOne(prefix, i + 1 == parts.size()); !one)
            return one;
    }
    return {};
}

} // namespace

QString systemInstallationFile()
{
    return QString::fromUtf8(ZANT_SYSTEM_INSTALLATION_FILE);
}

Expected<> checkRootOwned(const QString &path)
{
    if (!path.startsWith(u'/'))
        return Failure{u"путь «%1» не полный"_s.arg(path)};
    // The path as given (its links must be root's too), then the path the
    // links lead to, where the file really lies.
    if (auto given = checkChain(QDir::cleanPath(path)); !given)
        return given;
    char *real = ::realpath(QFile::encodeName(path).constData(), nullptr);
    if (!real)
        return Failure{u"«%1»: %2"_s.arg(shown(path), systemErrorText(errno))};
    const QString resolved = QFile::decodeName(real);
    std::free(real);
    if (resolved != QDir::cleanPath(path))
        return checkChain(resolved);
    return {};
}

} // namespace zant
