#pragma once

#include "expected.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace zant {

// A folder all accounts share (made by zant-test-setup --system) carries a
// marker file, so that a share that is not mounted, whose mount point is an
// empty local folder, is told from the share itself: the results are then
// refused instead of written under the mount point. The marker is
// docs/FOLDER_MARKER.md: the file ".zant-test-folder" in the folder, a
// regular file readable by every account, whose first line is exactly
// "zant-test shared folder 1" ended by LF; later lines are free (the setup
// tool may say there what it made the folder for and when).
inline constexpr QStringView kFolderMarkerName = u".zant-test-folder";
inline constexpr char kFolderMarkerFirstLine[] = "zant-test shared folder 1";

// The marker's content as the setup tool writes it: the first line, then
// the free text given (its own lines, each ended by LF).
QByteArray folderMarkerContent(const QByteArray &moreLines = {});

// Done when the folder carries the marker; else why not, a Russian phrase
// naming the folder ("в папке «…» нет файла-метки .zant-test-folder: …").
Expected<> checkFolderMarker(const QString &folder);

} // namespace zant
