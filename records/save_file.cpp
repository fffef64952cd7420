#include "save_file.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace zant {

namespace {

// Why the file could not be opened, in words the person at the screen can
// act on: a missing folder and a file in the folder's place in our own.
QString openFailure(const QString &folder, const QString &path, const QSaveFile &file)
{
    const QFileInfo folderInfo(folder);
    if (!folderInfo.exists())
        return u"папки «%1» нет"_s.arg(QDir::toNativeSeparators(folder));
    if (!folderInfo.isDir())
        return u"«%1» — не папка"_s.arg(QDir::toNativeSeparators(folder));
    if (QFileInfo(path).isDir())
        return u"это папка, а не файл"_s;
    return file.errorString();
}

} // namespace

Expected<> writeFileWhole(const QString &folder, const QString &fileName, QByteArrayView bytes,
                          QFileDevice::Permissions newFileMode)
{
    const QString path = QDir(folder).filePath(fileName);
    const bool isNew = !QFileInfo::exists(path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return Failure{openFailure(folder, path, file)};
    if (isNew && !file.setPermissions(newFileMode)) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return Failure{reason};
    }
    if (const QString failure = commitWhole(file, bytes); !failure.isEmpty())
        return Failure{failure};
    return {};
}

QString commitWhole(QSaveFile &file, QByteArrayView bytes)
{
    // The bytes sit in QFileDevice's buffer until flushed, and Qt 6.4's
    // commit() renames the file even when that last flush fails (a full
    // disk), and ignores a failed sync too: both are checked here first.
    if (file.write(bytes.data(), bytes.size()) != bytes.size() || !file.flush()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return reason;
    }
    if (::fdatasync(file.handle()) != 0) {
        const QString reason = qt_error_string(errno);
        file.cancelWriting();
        return reason;
    }
    if (!file.commit())
        return file.errorString();
    return {};
}

} // namespace zant
