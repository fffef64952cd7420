/*
 * Builds the text of a shared folder's marker file and checks that a folder carries one. The
 * builder and the check use the same first-line constant, so what one makes the other accepts.
 * Each refusal passes through one lambda, which wraps its reason in the same message about the
 * folder.
 */
#include "folder_marker.h"

#include "descriptor.h"
#include "file_access.h"
#include "text.h"

#include <QFile>
#include <fcntl.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace zant {

namespace {

// The first line and a few lines after it are all a marker holds.
constexpr qint64 kMarkerLimit = 4096;

} // namespace

QByteArray folderMarkerContent(const QByteArray &moreLines)
{
    QByteArray content(kFolderMarkerFirstLine);
    // The LF after the first line is added even when nothing follows, because the check requires
    // it; "a" gives the first line, LF, "a", LF.
    content += "\n" + moreLines;
    if (!moreLines.isEmpty() && !moreLines.endsWith('\n'))
        content += '\n';
    return content;
}

Expected<> checkFolderMarker(const QString &folder)
{
    const QString shown = shownPath(folder);
    const auto missing = [&shown](const QString &why) {
        return Failure{u"в папке «%1» нет исправного файла-метки %2 (%3): общая папка не "
                       u"подключена или сделана не командой zant-test-setup --system"_s.arg(
                           shown, kFolderMarkerName.toString(), why)};
    };
    // O_PATH needs no read permission on the folder itself, and the marker is then looked up
    // inside this descriptor, not through the path again.
    const Descriptor folderFd(
        ::open(QFile::encodeName(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folderFd.isOpen())
        return missing(systemErrorText(errno));
    const Expected<QByteArray, ReadFault> read = readRegularFile(
        folderFd.get(), QFile::encodeName(kFolderMarkerName.toString()), kMarkerLimit);
    if (!read) {
        const ReadFault &fault = read.error();
        switch (fault.kind) {
        case ReadFault::Kind::CannotOpen:
        case ReadFault::Kind::CannotRead:
            return missing(systemErrorText(fault.error));
        case ReadFault::Kind::Link:
            return missing(notARegularFile(S_IFLNK));
        case ReadFault::Kind::NotRegular:
            return missing(notARegularFile(fault.mode));
        case ReadFault::Kind::TooLarge:
            return missing(u"файл слишком велик"_s);
        }
    }
    // Comparing with the LF included refuses a longer first line, such as one ending in "folder
    // 10", and a file cut off before its line end.
    if (!read.value().startsWith(QByteArray(QByteArray(kFolderMarkerFirstLine) + "\n")))
        return missing(u"первая строка не «%1»"_s.arg(QString::fromLatin1(kFolderMarkerFirstLine)));
    return {};
}

} // namespace zant
