#pragma once

#include "expected.h"

#include <QString>

namespace zant {

// A folder that several accounts write into and none can misuse: root's,
// mode 1733. Write and search for all, so every account can create its own
// file there; no listing, so none learns the others' names; the sticky bit,
// so none can rename, replace or delete another's file. Root (the teacher
// with sudo) reads it.
inline constexpr unsigned kSharedFolderMode = 01733;

// Creates the folder (its missing parents root's and 0755) or fixes an
// existing one to root's and 1733. The value is a Russian sentence saying
// what was done, for the setup tool to print; the failure says what could not
// be done. Needs root. Used for the results folder and for any other folder
// the accounts share.
Expected<QString> prepareSharedFolder(const QString &path);

} // namespace zant
