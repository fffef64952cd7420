#pragma once

#include <QByteArrayView>
#include <QSaveFile>
#include <QString>

namespace zant {

// Writes the bytes into an opened QSaveFile and commits it, so that the file
// on disk is the earlier one or the new one, never a short one. Empty when
// written; otherwise the system's reason, and the earlier file is untouched.
QString CommitWhole(QSaveFile &file, QByteArrayView bytes);

} // namespace zant
