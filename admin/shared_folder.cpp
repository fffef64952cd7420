#include "shared_folder.h"

#include "base/file_access.h"
#include "base/folder_marker.h"
#include "base/text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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

QString firstUnpassableFolder(const QString &path)
{
    // From the root down, so that the outermost closed folder is named.
    QStringList folders;
    for (QString folder = QDir::cleanPath(QFileInfo(path).absoluteFilePath());;
         folder = QFileInfo(folder).path()) {
        folders.prepend(folder);
        if (folder == u"/"_s || folder.isEmpty())
            break;
    }
    for (const QString &folder : std::as_const(folders)) {
        struct stat status = {};
        if (::stat(QFile::encodeName(folder).constData(), &status) != 0)
            return {};
        if (S_ISDIR(status.st_mode) && (status.st_mode & S_IXOTH) == 0)
            return folder;
    }
    return {};
}

Expected<QString> prepareSharedFolder(const QString &path, std::optional<gid_t> teachers)
{
    if (const QString closed = firstUnpassableFolder(QFileInfo(path).path()); !closed.isEmpty()) {
        struct stat status = {};
        ::stat(QFile::encodeName(closed).constData(), &status);
        return Failure{
            u"папка %1 не годится как общая: папку %2 (режим %3) другие учётные записи не "
            u"могут пройти, и экзаменуемые до неё не дойдут; выберите папку вне её"_s.arg(
                shown(path), shown(closed), octal(status.st_mode & 07777))};
    }
    const QByteArray encoded = QFile::encodeName(path);
    struct stat status = {};
    bool created = false;
    if (::stat(encoded.constData(), &status) != 0) {
        if (errno != ENOENT)
            return Failure{u"папка %1: %2"_s.arg(shown(path), systemErrorText(errno))};
        const QString parent = QDir::cleanPath(path + u"/.."_s);
        if (!QDir().mkpath(parent))
            return Failure{u"не удалось создать папку %1"_s.arg(shown(parent))};
        if (::mkdir(encoded.constData(), 0700) != 0)
            return Failure{
                u"не удалось создать папку %1: %2"_s.arg(shown(path), systemErrorText(errno))};
        if (::stat(encoded.constData(), &status) != 0)
            return Failure{u"папка %1: %2"_s.arg(shown(path), systemErrorText(errno))};
        created = true;
    }
    if (!S_ISDIR(status.st_mode))
        return Failure{u"%1 — не папка"_s.arg(shown(path))};

    const gid_t group = teachers.value_or(0);
    const unsigned wanted = teachers ? kTeachersFolderMode : kSharedFolderMode;
    const unsigned before = status.st_mode & 07777;
    const bool ownedAlready = status.st_uid == 0 && status.st_gid == group;
    if (!ownedAlready && ::chown(encoded.constData(), 0, group) != 0)
        return Failure{u"не удалось сделать владельцем папки %1 root: %2"_s.arg(
            shown(path), systemErrorText(errno))};
    // chmod after chown, which may clear the setgid bit.
    if (::chmod(encoded.constData(), wanted) != 0)
        return Failure{u"не удалось установить режим %1 папке %2: %3"_s.arg(
            octal(wanted), shown(path), systemErrorText(errno))};

    // What the folder is now, whatever chown and chmod said: a file system
    // that keeps no owner or mode (a share, FAT) reports success and keeps
    // its own.
    struct stat after = {};
    if (::stat(encoded.constData(), &after) != 0)
        return Failure{u"папка %1: %2"_s.arg(shown(path), systemErrorText(errno))};
    if (after.st_uid != 0 || after.st_gid != group || (after.st_mode & 07777) != wanted) {
        return Failure{u"папка %1 не стала общей: у неё владелец uid %2, группа gid %3, режим %4, "
                       u"а нужны uid 0, gid %5, режим %6; эта файловая система не хранит "
                       u"владельца и режим (сетевая папка?), и чужие файлы в ней не защищены"_s.arg(
                           shown(path), QString::number(after.st_uid),
                           QString::number(after.st_gid), octal(after.st_mode & 07777),
                           QString::number(group), octal(wanted))};
    }
    if (const QString closed = firstUnpassableFolder(path); !closed.isEmpty())
        return Failure{u"до папки %1 другие учётные записи не доходят: папку %2 им не "
                       u"пройти"_s.arg(shown(path), shown(closed))};

    // The marker that tells the folder itself from an empty mount point left
    // where a share is not mounted (docs/FOLDER_MARKER.md); read back as the
    // program reads it.
    const Expected<> marked = writeFileWholeInMode(
        path, kFolderMarkerName.toString(),
        folderMarkerContent(u"Создан zant-test-setup: программа пишет в эту папку, только пока "
                            u"этот файл в ней.\n"_s.toUtf8()),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
            QFileDevice::ReadOther);
    if (!marked)
        return Failure{u"в папку %1 не записан файл-метка %2: %3"_s.arg(
            shown(path), kFolderMarkerName.toString(), marked.error())};
    if (const Expected<> check = checkFolderMarker(path); !check)
        return Failure{check.error()};

    const QString what =
        teachers ? u"(владелец root, группа учителей, режим %1: каждая учётная запись создаёт в "
                   u"ней свои файлы, но не видит, не читает и не заменяет чужих; группа "
                   u"учителей читает все)"_s.arg(octal(wanted))
                 : u"(владелец root, режим 1733: каждая учётная запись создаёт в ней "
                   u"свои файлы, но не видит, не читает и не заменяет чужих)"_s;
    if (created)
        return u"Создана общая папка %1 %2"_s.arg(shown(path), what);
    if (ownedAlready && before == wanted)
        return u"Общая папка %1 уже в порядке %2"_s.arg(shown(path), what);
    return u"Общая папка %1 исправлена: было uid %2, gid %3, режим %4; стало %5"_s.arg(
        shown(path), QString::number(status.st_uid), QString::number(status.st_gid), octal(before),
        what);
}

} // namespace zant
