#pragma once

#include "expected.h"

#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace zant {

// The installation file's name within the application's configuration
// folders: ~/.config/zant-test/ first, then /etc/xdg/zant-test/.
inline constexpr QStringView kInstallationFileName = u"installation.ini";

// The system-wide installation file that `zant-test-setup --system` writes.
inline constexpr QStringView kSystemInstallationFile = u"/etc/xdg/zant-test/installation.ini";

// The installation settings. The three secrets are held only as Argon2id
// records; nothing here is a secret.
struct Installation
{
    // The administrator's password; empty when missing or malformed.
    QByteArray adminRecord;
    // The confirmation code's plain decimal digits; empty when missing or
    // malformed, and then no code entry matches.
    QByteArray confirmationRecord;
    // The ready record the password file receives when the code does not
    // match; empty when missing or malformed, and then no change is written.
    QByteArray fallbackRecord;
    QString passwordFilePath;
    QString resultsDirectory;
    // Empty when the administrator's way is open; otherwise one line saying
    // what is wrong and how to mend it. The examinee's way works either way.
    QString problem;
    // Lines about the password change's records, which leave the
    // administrator's way open.
    QStringList warnings;
};

// The password file when the installation names none:
// <AppDataLocation>/Топ.txt, that is ~/.local/share/zant-test/Топ.txt.
QString defaultPasswordFilePath();
// The results folder when the installation names none: the home folder.
QString defaultResultsDirectory();

// The system-wide installation file when there is one (in the folders of
// XDG_CONFIG_DIRS, /etc/xdg by default, which only root can write), else the
// user's own; that file alone counts. Defaults fill what it lacks.
Installation loadInstallation();
// One given installation file. A missing, unreadable or damaged file gives
// the defaults and a problem, never a crash. A relative path in the file is
// taken from the home folder.
Installation loadInstallationFrom(const QString &iniPath);

// Writes an installation file the reader accepts, atomically, with the given
// mode. Empty records and paths are left out (the reader then uses its
// defaults); problem and warnings are not written. Refuses a record that is
// not well formed and a path that is relative or holds control characters.
// The folder must exist. A failure is a Russian sentence with the reason.
Expected<> saveInstallation(const Installation &values, const QString &iniPath,
                            QFileDevice::Permissions permissions);

} // namespace zant
