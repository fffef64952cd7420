#pragma once

#include "base/expected.h"

#include <QString>

namespace zant {

// Whether a file can be trusted as root's: the file is a regular file and it
// and every folder above it (links in the path included, and the folders the
// links lead to) belong to root and are not writable by group or others, as
// sudo and ssh check theirs. Otherwise a Russian phrase naming the first
// path at fault and why ("«/etc/xdg» доступна для записи группе").
Expected<> checkRootOwned(const QString &path);

} // namespace zant
