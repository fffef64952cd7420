#pragma once

#include <QFileDevice>
#include <QString>

namespace zant {

// Why a file could not be written, as a short Russian phrase. A missing
// folder and a parent that is not a folder are told in the program's own
// words; anything else is the system's reason.
QString writeFailureReason(const QString &path, const QFileDevice &file);

} // namespace zant
