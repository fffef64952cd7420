#include "file_access.h"

#include "descriptor.h"
#include "text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace zant {

namespace {

QString systemReason(int error)
{
    return systemErrorText(error);
}

// File systems whose owners and modes say nothing about the account that
// wrote a file: a FUSE folder (sshfs, smbnetfs, bindfs --force-user), an SMB
// share, an NFS export (squashed or mapped to one account).
constexpr __fsword_t kFuseMagic = 0x65735546;
constexpr __fsword_t kCifsMagic = static_cast<__fsword_t>(0xFF534D42);
constexpr __fsword_t kSmb2Magic = static_cast<__fsword_t>(0xFE534D42);
constexpr __fsword_t kSmbMagic = 0x517B;
constexpr __fsword_t kNfsMagic = 0x6969;

// Whether another account's file, or this account's, can be told by its
// owner on the file system the descriptor is on. Unknown counts as local.
bool ownersMeanAccounts(int fd)
{
    struct statfs status = {};
    if (::fstatfs(fd, &status) != 0)
        return true;
    switch (status.f_type) {
    case kFuseMagic:
    case kCifsMagic:
    case kSmb2Magic:
    case kSmbMagic:
    case kNfsMagic:
        return false;
    default:
        return true;
    }
}

// Whether a regular file found at the name is this account's to replace:
// where owners mean accounts, its owner is this account (root may replace
// any); on a share, where every file shows one owner, whether this account
// may write it.
bool mayReplace(int folderFd, const char *name, const struct stat &status)
{
    if (ownersMeanAccounts(folderFd))
        return status.st_uid == ::geteuid() || ::geteuid() == 0;
    return ::faccessat(folderFd, name, W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0;
}

// Why the folder could not be opened, in words the person at the screen can
// act on: a missing folder and a file in the folder's place in our own.
QString folderFailure(const QString &folder, int error)
{
    if (error == ENOENT || error == ENOTDIR) {
        if (const Expected<> folderFound = checkFolder(folder); !folderFound)
            return folderFound.error();
        return u"папки «%1» нет"_s.arg(shownPath(folder));
    }
    return systemReason(error);
}

// Done when a regular file stands at the name, else what stands there.
Expected<> checkRegularFile(const QString &fileName, mode_t mode)
{
    if (S_ISREG(mode))
        return {};
    if (S_ISDIR(mode))
        return Failure{u"это "_s + notARegularFile(mode)};
    if (S_ISLNK(mode))
        return Failure{
            u"«%1» — %2; по ссылкам запись не идёт"_s.arg(fileName, notARegularFile(mode))};
    return Failure{u"«%1» — %2"_s.arg(fileName, notARegularFile(mode))};
}

Expected<> writeAll(int fd, QByteArrayView bytes)
{
    const char *data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<std::size_t>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return Failure{systemReason(errno)};
        }
        data += written;
        left -= written;
    }
    return {};
}

// A name for the new content just before it takes the file's place: the
// file's name and a random ending, which is not the results files' pattern,
// so the collector never takes a leftover for a result. A name too long for
// that gets a short hidden one. The ending comes from the system's source:
// the shared generator's state is copied into a forked child, and children
// of one parent would then try the same names, in the same order, as the
// leftovers of killed siblings.
QByteArray temporaryName(const QByteArray &name)
{
    const QByteArray ending = QByteArray::number(QRandomGenerator::system()->generate64(), 36);
    if (name.size() + 1 + ending.size() <= 255)
        return name + '.' + ending;
    return ".zant-" + ending;
}

// The new file, made inside the folder and nowhere else. An unnamed file
// (O_TMPFILE) leaves nothing behind when the program dies while writing; it
// gets its temporary name only once it is whole. Where the file system has no
// unnamed files, or /proc is missing, a new name with O_EXCL is used instead.
class NewFile
{
public:
    NewFile(int folderFd, const QByteArray &finalName)
        : m_folderFd(folderFd)
        , m_finalName(finalName)
    {}
    ~NewFile() { discard(); }
    NewFile(const NewFile &) = delete;
    NewFile &operator=(const NewFile &) = delete;

    int fd() const { return m_fd.get(); }

    Expected<> create()
    {
        // The unnamed file is named through /proc/self/fd: without /proc (a
        // bare chroot) it could never be linked into the folder.
        if (::access("/proc/self/fd", X_OK) != 0)
            return createNamed();
        m_fd.reset(::openat(m_folderFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
        if (m_fd.isOpen())
            return {};
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT)
            return Failure{systemReason(errno)};
        return createNamed();
    }

    // Gives the finished file its temporary name in the folder.
    Expected<> name()
    {
        if (!m_name.isEmpty())
            return {};
        for (int attempt = 0; attempt < 8; ++attempt) {
            const QByteArray candidate = temporaryName(m_finalName);
            const QByteArray self = "/proc/self/fd/" + QByteArray::number(m_fd.get());
            if (::linkat(AT_FDCWD, self.constData(), m_folderFd, candidate.constData(),
                         AT_SYMLINK_FOLLOW) == 0) {
                m_name = candidate;
                return {};
            }
            if (errno != EEXIST)
                return Failure{systemReason(errno)};
        }
        return Failure{systemReason(EEXIST)};
    }

    const QByteArray &temporary() const { return m_name; }

    // Done with writing: a share (SMB) refuses to rename or remove a file
    // that is still open. A failed close is a failed write there.
    Expected<> close()
    {
        if (!m_fd.isOpen())
            return {};
        const int fd = m_fd.release();
        if (::close(fd) != 0 && errno != EINTR)
            return Failure{systemReason(errno)};
        return {};
    }

    // The temporary name has become the real one: nothing to clean up.
    void placed() { m_name.clear(); }

    // Closed first, for the same reason: an open file on a share may not be
    // removed, and each failed try would leave one behind.
    void discard()
    {
        m_fd.reset();
        if (!m_name.isEmpty())
            ::unlinkat(m_folderFd, m_name.constData(), 0);
        m_name.clear();
    }

private:
    Expected<> createNamed()
    {
        for (int attempt = 0; attempt < 8; ++attempt) {
            const QByteArray candidate = temporaryName(m_finalName);
            const int fd = ::openat(m_folderFd, candidate.constData(),
                                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd >= 0) {
                m_fd.reset(fd);
                m_name = candidate;
                return {};
            }
            if (errno != EEXIST)
                return Failure{systemReason(errno)};
        }
        return Failure{systemReason(EEXIST)};
    }

    int m_folderFd;
    QByteArray m_finalName;
    Descriptor m_fd;
    QByteArray m_name;
};

// Qt's permissions hold the owner's bits twice (ReadOwner, ReadUser).
mode_t modeOf(QFileDevice::Permissions flags)
{
    mode_t mode = 0;
    if (flags & (QFileDevice::ReadOwner | QFileDevice::ReadUser))
        mode |= S_IRUSR;
    if (flags & (QFileDevice::WriteOwner | QFileDevice::WriteUser))
        mode |= S_IWUSR;
    if (flags & (QFileDevice::ExeOwner | QFileDevice::ExeUser))
        mode |= S_IXUSR;
    if (flags & QFileDevice::ReadGroup)
        mode |= S_IRGRP;
    if (flags & QFileDevice::WriteGroup)
        mode |= S_IWGRP;
    if (flags & QFileDevice::ExeGroup)
        mode |= S_IXGRP;
    if (flags & QFileDevice::ReadOther)
        mode |= S_IROTH;
    if (flags & QFileDevice::WriteOther)
        mode |= S_IWOTH;
    if (flags & QFileDevice::ExeOther)
        mode |= S_IXOTH;
    return mode;
}

// A file created in a teachers' folder is readable by the teachers' group
// as well.
mode_t withTeachersRead(int folderFd, mode_t mode)
{
    struct stat folder = {};
    if (::fstat(folderFd, &folder) != 0 || !isTeachersFolder(folder))
        return mode;
    return mode | S_IRGRP;
}

// What an existing file's mode becomes: kept, or the one given.
enum class ExistingMode
{
    Keep,
    Set
};

Expected<> writeWhole(const QString &folder, const QString &fileName, QByteArrayView bytes,
                      QFileDevice::Permissions wanted, ExistingMode existingMode)
{
    if (fileName.isEmpty() || fileName == u"."_s || fileName == u".."_s ||
        fileName.contains(u'/') || fileName.contains(QChar(0)))
        return Failure{u"«%1» — не имя файла"_s.arg(fileName)};
    const QByteArray name = QFile::encodeName(fileName);

    // The folder's own path may pass through links (the administrator chose
    // it); from here on every step is relative to this handle, so nothing
    // outside the folder is touched, whatever is renamed meanwhile.
    // O_PATH, since a shared results folder (mode 1733) may not be listed.
    const QByteArray folderPath = QFile::encodeName(folder);
    Descriptor folderFd(::open(folderPath.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folderFd.isOpen())
        return Failure{folderFailure(folder, errno)};

    struct stat earlier = {};
    const bool isNew =
        ::fstatat(folderFd.get(), name.constData(), &earlier, AT_SYMLINK_NOFOLLOW) != 0;
    if (isNew && errno != ENOENT)
        return Failure{systemReason(errno)};
    mode_t mode = withTeachersRead(folderFd.get(), modeOf(wanted));
    if (!isNew) {
        if (Expected<> regular = checkRegularFile(fileName, earlier.st_mode); !regular)
            return regular;
        // Another account's file is never taken over, even where the folder
        // would let a rename replace it; root (the setup tool) may. On a
        // share, where owners tell nothing, a file this account may write
        // counts as its own.
        if (!mayReplace(folderFd.get(), name.constData(), earlier))
            return Failure{u"«%1» — файл другой учётной записи"_s.arg(fileName)};
        // The old file gets the mode before the new one is written, through
        // the folder and never through a link put at the name since.
        if (existingMode == ExistingMode::Set &&
            ::fchmodat(folderFd.get(), name.constData(), mode, AT_SYMLINK_NOFOLLOW) != 0)
            return Failure{systemReason(errno)};
        if (::faccessat(folderFd.get(), name.constData(), W_OK, AT_EACCESS) != 0)
            return Failure{u"Существующий файл «%1» защищён от записи"_s.arg(
                shownPath(QDir(folder).filePath(fileName)))};
        if (existingMode == ExistingMode::Keep)
            mode = earlier.st_mode & 0777;
    }

    NewFile file(folderFd.get(), name);
    if (auto created = file.create(); !created)
        return created;
    // On a share the new file shows the share's one owner, not this account,
    // and a change of mode is refused: it keeps the mode it was made with.
    if (::fchmod(file.fd(), mode) != 0 && (errno != EPERM || ownersMeanAccounts(folderFd.get())))
        return Failure{systemReason(errno)};
    if (auto written = writeAll(file.fd(), bytes); !written)
        return written;
    if (::fsync(file.fd()) != 0)
        return Failure{systemReason(errno)};
    if (auto named = file.name(); !named)
        return named;
    if (auto closed = file.close(); !closed)
        return closed;
    // A rename replaces whatever is at the name now, a link included, and
    // never a link's target.
    if (::renameat(folderFd.get(), file.temporary().constData(), folderFd.get(),
                   name.constData()) != 0)
        return Failure{systemReason(errno)};
    file.placed();
    // The new name reaches the disk with the folder. A folder this account
    // may not list (1733) cannot be opened for that, and a file system that
    // cannot sync a folder keeps the name all the same; the file is in place
    // either way, so a failure here is not the writer's to report.
    Descriptor listing(::openat(folderFd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (listing.isOpen())
        ::fsync(listing.get());
    return {};
}

} // namespace

bool isTeachersFolder(const struct stat &folder)
{
    const mode_t mode = folder.st_mode;
    return S_ISDIR(mode) && folder.st_uid == 0 && folder.st_gid != 0 && (mode & S_ISGID) != 0 &&
           (mode & S_ISVTX) != 0 && (mode & (S_IRGRP | S_IXGRP)) == (S_IRGRP | S_IXGRP) &&
           (mode & (S_IWGRP | S_IROTH)) == 0;
}

Expected<> writeFileWhole(const QString &folder, const QString &fileName, QByteArrayView bytes,
                          QFileDevice::Permissions newFileMode)
{
    return writeWhole(folder, fileName, bytes, newFileMode, ExistingMode::Keep);
}

Expected<> writeFileWholeInMode(const QString &folder, const QString &fileName,
                                QByteArrayView bytes, QFileDevice::Permissions mode)
{
    return writeWhole(folder, fileName, bytes, mode, ExistingMode::Set);
}

bool nameIsTaken(const QString &folder, const QString &fileName)
{
    const Descriptor folderFd(
        ::open(QFile::encodeName(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folderFd.isOpen())
        return false;
    const QByteArray name = QFile::encodeName(fileName);
    struct stat status = {};
    if (::fstatat(folderFd.get(), name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (!S_ISREG(status.st_mode))
        return true;
    return !mayReplace(folderFd.get(), name.constData(), status);
}

Expected<QByteArray, ReadFault> readRegularFile(int folderFd, const QByteArray &name, qint64 limit)
{
    using Kind = ReadFault::Kind;
    const Descriptor fd(
        ::openat(folderFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.isOpen()) {
        const int error = errno;
        return ReadFault{error == ELOOP ? Kind::Link : Kind::CannotOpen, error};
    }
    struct stat status = {};
    if (::fstat(fd.get(), &status) != 0)
        return ReadFault{Kind::CannotRead, errno};
    if (!S_ISREG(status.st_mode))
        return ReadFault{Kind::NotRegular, 0, status.st_mode};
    if (status.st_size > limit)
        return ReadFault{Kind::TooLarge};

    QByteArray bytes;
    bytes.resize(static_cast<qsizetype>(status.st_size) + 1);
    qsizetype got = 0;
    for (;;) {
        if (got == bytes.size()) {
            if (bytes.size() > limit)
                return ReadFault{Kind::TooLarge};
            bytes.resize(static_cast<qsizetype>(std::min<qint64>(bytes.size() * 2, limit + 1)));
        }
        const ssize_t n =
            ::read(fd.get(), bytes.data() + got, static_cast<std::size_t>(bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return ReadFault{Kind::CannotRead, errno};
        if (n == 0)
            break;
        got += n;
    }
    if (got > limit)
        return ReadFault{Kind::TooLarge};
    bytes.truncate(got);
    return bytes;
}

QString notARegularFile(mode_t mode)
{
    if (S_ISLNK(mode))
        return u"символьная ссылка, а не файл"_s;
    if (S_ISFIFO(mode))
        return u"именованный канал, а не файл"_s;
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return u"устройство, а не файл"_s;
    if (S_ISDIR(mode))
        return u"папка, а не файл"_s;
    return u"не обычный файл"_s;
}

QString accountName()
{
    const uid_t uid = ::geteuid();
    // getpwuid_r with a buffer of its own: nothing static is shared.
    const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    QByteArray buffer(size > 0 ? size : 16384, '\0');
    passwd entry{};
    passwd *found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), static_cast<size_t>(buffer.size()), &found) == 0 &&
        found && found->pw_name && *found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    return QString::number(uid);
}

Expected<> checkFolder(const QString &folder)
{
    const QFileInfo info(folder);
    if (!info.exists())
        return Failure{u"папки «%1» нет"_s.arg(shownPath(folder))};
    if (!info.isDir())
        return Failure{u"«%1» — не папка"_s.arg(shownPath(folder))};
    return {};
}

} // namespace zant
