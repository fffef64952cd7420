#pragma once

#include "base/expected.h"
#include "installation.h"

#include <QString>
#include <QStringView>
#include <optional>

namespace zant {

// Whether a password change can store anything in this run: the
// installation holds a usable fallback record. Without one every change
// fails whatever the code, and trying again cannot help until the
// installation is mended and the program started anew.
bool passwordChangePossible(const Installation &installation);

// Confirmation's OK: stores a record in the password file. The code entry
// matches when it reads as a number the way the settings boxes read one
// (blanks around it, a point or comma) and its value is whole and, in plain
// decimal digits, checks against the confirmation record; then the file gets
// the record of the new password (the empty text allowed), otherwise the
// ready fallback record. The file ends up holding that one line and CR LF,
// written atomically: on failure the old file stays as it was. A new file
// gets mode 0600; the folder is not created.
//
// Without a usable fallback record nothing is written and the change fails
// whatever the code, so the failure does not tell whether the code matched.
// A failure is a Russian sentence with the reason, for a message box; it
// never holds a secret and never tells which record went in. The texts are
// only viewed (a secret's view() will do) and never copied but into buffers
// that are wiped.
Expected<> passwordChange(QStringView newPassword, QStringView codeEntry,
                          const Installation &installation);

// The code entry read as the settings boxes read a number, in plain decimal
// digits ("012345,0" gives "12345"); nothing when its value is not whole or
// is negative, and then it matches no code.
std::optional<QString> codePlainDigits(QStringView codeEntry);

// Writes the one line of the password file, the record and CR LF, as the
// change above does; a failure is the same Russian sentence.
Expected<> writePasswordRecord(const QString &path, const QByteArray &record);

} // namespace zant
