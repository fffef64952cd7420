#pragma once

// Folders that refuse a write the way real machines do: missing, a regular
// file in the folder's place, a read-only mount, a full disk. Permission
// bits would not do: the tests run as root, and root writes through them.

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace zant::test {

enum class Fault
{
    MissingFolder,
    FolderIsAFile,
    ReadOnlyMount,
    FullDisk
};

// One folder at a fixed path with one fault that can be mended. Mounts are
// undone in the destructor (and so in a test's cleanup), whatever happened.
class FaultyFolder
{
public:
    explicit FaultyFolder(const QString &path)
        : m_path(path)
    {}
    ~FaultyFolder()
    {
        // The last mount first.
        for (qsizetype i = m_mounts.size() - 1; i >= 0; --i)
            ::umount2(QFile::encodeName(m_mounts.at(i)).constData(), MNT_DETACH);
    }
    FaultyFolder(const FaultyFolder &) = delete;
    FaultyFolder &operator=(const FaultyFolder &) = delete;

    QString path() const { return m_path; }

    // Makes the folder an ordinary one; for the mounts, a mounted one.
    // Empty on success, else why the machine refused (a reason to skip).
    QString prepare(Fault fault)
    {
        m_fault = fault;
        if (!QDir().mkpath(m_path))
            return u"cannot create %1"_s.arg(m_path);
        if (fault == Fault::ReadOnlyMount)
            return mount(m_path, m_path, nullptr, MS_BIND, nullptr);
        if (fault == Fault::FullDisk)
            return mount(u"tmpfs"_s, m_path, "tmpfs", 0, "size=64k");
        return {};
    }

    // Brings the fault in; files written since prepare() stay where they are.
    bool bringFaultIn()
    {
        const QByteArray path = QFile::encodeName(m_path);
        switch (m_fault) {
        case Fault::MissingFolder:
            return QDir(m_path).removeRecursively();
        case Fault::FolderIsAFile: {
            if (!QDir(m_path).removeRecursively())
                return false;
            QFile file(m_path);
            return file.open(QIODevice::WriteOnly) && file.write("not a folder\n") > 0;
        }
        case Fault::ReadOnlyMount:
            return ::mount(nullptr, path.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                           nullptr) == 0;
        case Fault::FullDisk:
            return fill();
        }
        return false;
    }

    // Takes the fault away again.
    bool mend()
    {
        const QByteArray path = QFile::encodeName(m_path);
        switch (m_fault) {
        case Fault::MissingFolder:
            return QDir().mkpath(m_path);
        case Fault::FolderIsAFile:
            return QFile::remove(m_path) && QDir().mkpath(m_path);
        case Fault::ReadOnlyMount:
            return ::mount(nullptr, path.constData(), nullptr, MS_REMOUNT | MS_BIND, nullptr) == 0;
        case Fault::FullDisk:
            return QFile::remove(fillerPath());
        }
        return false;
    }

    // What a listing of the folder shows besides the given names.
    QStringList othersThan(const QStringList &expected) const
    {
        QStringList others;
        const QStringList names = QDir(m_path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot |
                                                         QDir::Hidden | QDir::System);
        for (const QString &name : names) {
            if (!expected.contains(name) && name != fillerName())
                others << name;
        }
        return others;
    }

private:
    static QString fillerName() { return u".filler"_s; }
    QString fillerPath() const { return QDir(m_path).filePath(fillerName()); }

    QString mount(const QString &source, const QString &target, const char *type,
                  unsigned long flags, const char *data)
    {
        if (::mount(QFile::encodeName(source).constData(), QFile::encodeName(target).constData(),
                    type, flags, data) != 0)
            return u"mount refused: %1"_s.arg(QString::fromLocal8Bit(std::strerror(errno)));
        m_mounts << target;
        return {};
    }

    // Writes until the file system says it is full.
    bool fill()
    {
        const int fd = ::open(QFile::encodeName(fillerPath()).constData(),
                              O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        const QByteArray block(4096, 'x');
        int error = 0;
        for (int i = 0; i < 1024; ++i) {
            if (::write(fd, block.constData(), static_cast<std::size_t>(block.size())) < 0) {
                error = errno;
                break;
            }
        }
        ::close(fd);
        return error == ENOSPC;
    }

    QString m_path;
    Fault m_fault = Fault::MissingFolder;
    QStringList m_mounts;
};

} // namespace zant::test
