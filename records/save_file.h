#pragma once

#include "expected.h"

#include <QByteArrayView>
#include <QFileDevice>
#include <QString>
#include <optional>

namespace zant {

// Writes a file whole or not at all: the bytes go into a new file in the
// given folder, which then replaces fileName there, so the file on disk is
// always the earlier one or the new one, never a short one. The folder is not
// created. A new file gets newFileMode; an existing one keeps its mode.
// On failure the earlier file is untouched and the failure is the reason, a
// short Russian phrase without the file's name ("папки «…» нет").
//
// Every file the programs write goes through here.
Expected<> writeFileWhole(const QString &folder, const QString &fileName, QByteArrayView bytes,
                          QFileDevice::Permissions newFileMode);

// Why a folder cannot hold files, in the programs' own words: "папки «…» нет"
// or "«…» — не папка"; nothing when it is a folder (readable or not).
std::optional<QString> folderProblem(const QString &folder);

} // namespace zant
