#include "save_file.h"

#include "text.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace zant {

namespace {

// Why the file could not be opened, in words the person at the screen can
// act on: a missing folder and a file in the folder's place in our own.
QString openFailure(const QString &folder, const QString &path, const QSaveFile &file)
{
    if (std::optional<QString> problem = folderProblem(folder))
        return *problem;
    if (QFileInfo(path).isDir())
        return u"это папка, а не файл"_s;
    return file.errorString();
}

// Writes the bytes into an opened QSaveFile and commits it, so that the file
// on disk is the earlier one or the new one, never a short one. On failure
// the system's reason, and the earlier file is untouched.
Expected<> commitWhole(QSaveFile &file, QByteArrayView bytes)
{
    // The bytes sit in QFileDevice's buffer until flushed, and Qt 6.4's
    // commit() renames the file even when that last flush fails (a full
    // disk), and ignores a failed sync too: both are checked here first.
    if (file.write(bytes.data(), bytes.size()) != bytes.size() || !file.flush()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return Failure{reason};
    }
    if (::fdatasync(file.handle()) != 0) {
        const QString reason = qt_error_string(errno);
        file.cancelWriting();
        return Failure{reason};
    }
    if (!file.commit())
        return Failure{file.errorString()};
    return {};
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
    return commitWhole(file, bytes);
}

std::optional<QString> folderProblem(const QString &folder)
{
    const QFileInfo info(folder);
    if (!info.exists())
        return u"папки «%1» нет"_s.arg(shownPath(folder));
    if (!info.isDir())
        return u"«%1» — не папка"_s.arg(shownPath(folder));
    return std::nullopt;
}

} // namespace zant
