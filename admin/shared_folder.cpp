#include "shared_folder.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace zant {

namespace {

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

QString octal(unsigned mode)
{
    return QString::number(mode, 8).rightJustified(4, u'0');
}

} // namespace

Expected<QString> prepareSharedFolder(const QString &path)
{
    const QByteArray encoded = QFile::encodeName(path);
    struct stat status = {};
    bool created = false;
    if (::stat(encoded.constData(), &status) != 0) {
        if (errno != ENOENT)
            return Failure{u"папка %1: %2"_s.arg(shown(path), qt_error_string(errno))};
        const QString parent = QDir::cleanPath(path + u"/.."_s);
        if (!QDir().mkpath(parent))
            return Failure{u"не удалось создать папку %1"_s.arg(shown(parent))};
        if (::mkdir(encoded.constData(), 0700) != 0)
            return Failure{
                u"не удалось создать папку %1: %2"_s.arg(shown(path), qt_error_string(errno))};
        if (::stat(encoded.constData(), &status) != 0)
            return Failure{u"папка %1: %2"_s.arg(shown(path), qt_error_string(errno))};
        created = true;
    }
    if (!S_ISDIR(status.st_mode))
        return Failure{u"%1 — не папка"_s.arg(shown(path))};

    const unsigned before = status.st_mode & 07777;
    const bool rootsAlready = status.st_uid == 0 && status.st_gid == 0;
    if (!rootsAlready && ::chown(encoded.constData(), 0, 0) != 0)
        return Failure{u"не удалось сделать владельцем папки %1 root: %2"_s.arg(
            shown(path), qt_error_string(errno))};
    if (before != kSharedFolderMode && ::chmod(encoded.constData(), kSharedFolderMode) != 0)
        return Failure{u"не удалось установить режим %1 папке %2: %3"_s.arg(
            octal(kSharedFolderMode), shown(path), qt_error_string(errno))};

    const QString what = u"(владелец root, режим 1733: каждая учётная запись создаёт в ней "
                         u"свои файлы, но не видит, не читает и не заменяет чужих)"_s;
    if (created)
        return u"Создана общая папка %1 %2"_s.arg(shown(path), what);
    if (rootsAlready && before == kSharedFolderMode)
        return u"Общая папка %1 уже в порядке %2"_s.arg(shown(path), what);
    return u"Общая папка %1 исправлена: было uid %2, gid %3, режим %4; стало %5"_s.arg(
        shown(path), QString::number(status.st_uid), QString::number(status.st_gid), octal(before),
        what);
}

} // namespace zant
