#pragma once

#include "expected.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFileDevice>
#include <QString>
#include <sys/stat.h>
#include <sys/types.h>

namespace zant {

// Writes a file whole or not at all: the bytes go into a new file in the
// given folder, which then replaces fileName there, so the file on disk is
// always the earlier one or the new one, never a short one. The folder is not
// created. A new file gets newFileMode; an existing one keeps its mode.
//
// Links in the folder's own path are followed (the folder is the caller's
// choice); nothing else is. The folder is opened once and every step after
// that is made inside it: a symbolic link, a named pipe, a device or a folder
// at fileName is refused, and so is another account's file (unless the
// program runs as root; on a share, one this account may not write); the new
// content is an unnamed file in that folder
// (a hidden ".zant-….tmp" one where the file system has no unnamed files),
// synced, closed (a share refuses to rename an open file), then renamed over
// the name, and the folder is synced. A failed write leaves no new file. A link put
// at the name in the meantime is replaced by the rename, never followed.
// fileName is a plain name, without "/".
//
// On failure the earlier file is untouched and the failure is the reason, a
// short Russian phrase ("папки «…» нет", "«…» — символьная ссылка, а не
// файл; …").
//
// Every file the programs write goes through here.
Expected<> writeFileWhole(const QString &folder, const QString &fileName, QByteArrayView bytes,
                          QFileDevice::Permissions newFileMode);

// A folder the setup tool gave to a teachers' group: root's, of a group that
// is not root's, setgid and sticky, the group reading and searching it but
// not writing, the others not reading. A file the writer creates there is
// readable by that group too, so that a teacher reads the results without
// root; the others still read none of them.
bool isTeachersFolder(const struct stat &folder);

// As writeFileWhole, and the file has exactly this mode afterwards even when
// it existed: its old mode may be wider than wanted. The mode of an existing
// regular file is set before the write, so the new file, which keeps it,
// never has the old one.
Expected<> writeFileWholeInMode(const QString &folder, const QString &fileName,
                                QByteArrayView bytes, QFileDevice::Permissions mode);

// Whether the name in the folder is held by something this account may not
// replace: anything but a regular file (a folder, a link, a pipe, a device),
// or another account's file (root may replace any). On a share whose files
// all show one owner (FUSE, SMB, NFS) a file is another account's when this
// account may not write it.
bool nameIsTaken(const QString &folder, const QString &fileName);

// The account this program runs as: its login name from the password
// database (not from the environment), else its uid.
QString accountName();

// Why a regular file's bytes were not read, as data, so that each reader
// words it for its own readers: a link at the name (never followed), a name
// that did not open (its errno), something other than a regular file (its
// mode), a file larger than the limit, a read that failed (its errno).
struct ReadFault
{
    enum class Kind
    {
        Link,
        CannotOpen,
        NotRegular,
        TooLarge,
        CannotRead
    };
    Kind kind = Kind::CannotOpen;
    int error = 0;
    mode_t mode = 0;
};

// Reads a regular file of at most limit bytes whole: name is opened inside
// the folder descriptor (AT_FDCWD for a path) without following a link and
// without waiting (a named pipe put at the name is refused, not waited on),
// and only what was opened is looked at and read. The size is checked before
// the read, and the read stays bounded should the file grow meanwhile.
Expected<QByteArray, ReadFault> readRegularFile(int folderFd, const QByteArray &name, qint64 limit);

// What stands where a regular file was looked for, in the programs' one
// Russian wording: "символьная ссылка, а не файл", "именованный канал, а не
// файл", "устройство, а не файл", "папка, а не файл" or "не обычный файл".
QString notARegularFile(mode_t mode);

// Whether a folder can hold files: done when it is a folder (readable or
// not), else why not, in the programs' own words: "папки «…» нет" or "«…» —
// не папка".
Expected<> checkFolder(const QString &folder);

} // namespace zant
