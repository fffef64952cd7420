#pragma once

#include <QString>

namespace zant {

// One line on standard error, "zant-test: " before it, in a single write: a
// reader of the pipe gets it whole (glibc 2.41's fprintf to the unbuffered
// stderr writes 128 bytes at a time).
void sayOnStandardError(const QString &line);

} // namespace zant
