#pragma once

#include "base/expected.h"

#include <QString>
#include <optional>
#include <sys/types.h>

namespace zant {

// A folder that several accounts write into and none can misuse: root's,
// mode 1733. Write and search for all, so every account can create its own
// file there; no listing, so none learns the others' names; the sticky bit,
// so none can rename, replace or delete another's file. Root (the teacher
// with sudo) reads it.
inline constexpr unsigned kSharedFolderMode = 01733;

// The same folder given to a teachers' group: root's, the group's, setgid
// (every file made there gets the group) and sticky; the group lists and
// reads it, the others write and search only. The program creates its files
// there readable by the group (isTeachersFolder), so a teacher in the group
// reads them without root, and the examinees still read none but their own.
inline constexpr unsigned kTeachersFolderMode = 03753;

// Creates the folder (its missing parents root's and 0755) or fixes an
// existing one to root's and 1733, or, with a teachers' group, to root's,
// that group's and 3753. Refused before anything is made when an ordinary
// account could not reach the folder through the folders above it (a 0700
// home). Afterwards the folder is looked at again: an owner, a group or a
// mode that did not take (a file system that keeps neither) is refused with
// what it is, as is a folder an ordinary account cannot reach. The value is
// a Russian sentence saying what was done, for the setup tool to print; the
// failure says what could not be done and why. Needs root. Used for the
// results folder and for any other folder the accounts share.
Expected<QString> prepareSharedFolder(const QString &path, std::optional<gid_t> teachers = {});

// The first folder on the way to path (path itself included, where it
// exists) that an ordinary account cannot pass: one that gives the others no
// search permission. Empty when every existing one does. A folder that does
// not exist yet is made passable and is not named.
QString firstUnpassableFolder(const QString &path);

} // namespace zant
