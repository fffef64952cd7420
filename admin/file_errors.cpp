#include "file_errors.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace zant {

QString writeFailureReason(const QString &path, const QFileDevice &file)
{
    const QString folder = QFileInfo(path).absolutePath();
    const QFileInfo folderInfo(folder);
    if (!folderInfo.exists())
        return u"папки «%1» нет"_s.arg(QDir::toNativeSeparators(folder));
    if (!folderInfo.isDir())
        return u"«%1» — не папка"_s.arg(QDir::toNativeSeparators(folder));
    if (QFileInfo(path).isDir())
        return u"это папка, а не файл"_s;
    return file.errorString();
}

} // namespace zant
