#pragma once

#include "base/bank_size.h"
#include "base/expected.h"

#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace zant {

// The user's installation file's name within ~/.config/zant-test/.
inline constexpr QStringView kInstallationFileName = u"installation.ini";

// The system-wide installation file, fixed when the program is built (the
// CMake cache variable ZANT_SYSTEM_INSTALLATION_FILE, by default
// /etc/xdg/zant-test/installation.ini). No environment variable moves it:
// an examinee could otherwise point the program at a file of their own.
QString systemInstallationFile();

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
    // The classroom server the seat sits its tests on (Server), libpq's
    // connection string; empty for the test kept in this process. With a
    // server the three records are the server's, and none is read here.
    QString server;
    // Where the attempt journals go; by default the folder "Журнал" inside
    // the results folder, which the program creates when it is missing
    // (never under a system-wide installation: see systemWide).
    QString journalDirectory;
    // The texts the settings window starts with (and so the examinee's way
    // runs with): the installation's QuestionCount and TimeLimit when they
    // pass the settings window's check, else "20" and "900".
    QString questionCountText;
    QString timeLimitText;
    // Whether questionCountText is the installation's QuestionCount rather
    // than the default.
    bool questionCountRecorded = false;
    // The most questions the settings accept: 111 for the compiled-in bank.
    // With a bank file it is the most any bank file could carry until the
    // file has been read, then what that bank carries (fitSettingsToBank).
    int largestQuestionCount = kMaxQuestionCount;
    // The question bank file the installation names (BankFile): a plain
    // name, looked for in the installation file's own folder, and that full
    // path (empty when the name is not well formed). Both empty for the
    // compiled-in bank. bankSha256 is the SHA-256 recorded for the file
    // (BankSha256), 64 lower-case hexadecimal digits.
    QString bankFileName;
    QString bankFile;
    QString bankSha256;
    // Why the named bank cannot be used, found without reading it: a name or
    // a digest that is not well formed, or, under the system-wide
    // installation, a bank file that anyone but root could have written or
    // replaced. No test starts then.
    QString bankProblem;
    bool bankNamed() const { return !bankFileName.isEmpty() || !bankProblem.isEmpty(); }
    // The teachers' group the setup tool gave the shared folders to (its
    // name, TeachersGroup); empty when none.
    QString teachersGroup;
    // The keys the file holds, as written; empty without a file.
    QStringList keys;
    // Empty when the administrator's way is open; otherwise one line saying
    // what is wrong and how to mend it. The examinee's way works either way.
    QString problem;
    // Lines about the password change's records, which leave the
    // administrator's way open.
    QStringList warnings;
    // Read from the system-wide file: its folders are shared by every
    // account and made by the setup tool alone, so the program never makes
    // them, and the results folder must carry its marker (folder_marker.h).
    bool systemWide = false;
};

// The password file when the installation names none:
// <AppDataLocation>/Топ.txt, that is ~/.local/share/zant-test/Топ.txt.
QString defaultPasswordFilePath();
// The results folder when the installation names none: the home folder.
QString defaultResultsDirectory();
// The journal folder when the installation names none.
QString defaultJournalDirectory(const QString &resultsDirectory);
inline constexpr QStringView kJournalFolderName = u"Журнал";

// The system-wide installation file when there is one (systemFile, by
// default the one fixed at build time; no environment variable moves it),
// else the user's own (~/.config/zant-test/installation.ini); that file
// alone counts. A system-wide file that fails checkRootOwned() is not read:
// the administrator's way is then closed and problem says why. Defaults
// fill what the file lacks.
Installation loadInstallation(const QString &systemFile);
Installation loadInstallation();
// One given installation file. A missing, unreadable or damaged file gives
// the defaults and a problem, never a crash. A relative path in the file is
// taken from the home folder.
Installation loadInstallationFrom(const QString &iniPath);

// A bank file's name as the installation may hold it: a plain name, without
// "/" or control characters, neither "." nor ".." nor the installation
// file's own name.
bool isBankFileName(QStringView name);

// The settings once the bank is known to carry at most largestCount
// questions: the installation's QuestionCount is judged against it again
// (one it cannot carry gives a warning and the default), and the default
// count becomes 20 or largestCount when that is fewer.
void fitSettingsToBank(Installation &installation, int largestCount);

// Writes an installation file the reader accepts, atomically, with the given
// mode. Empty records, paths and settings texts are left out (the reader
// then uses its defaults); problem and warnings are not written. Refuses a
// record that is not well formed, a path that is relative or holds control
// characters, settings texts the settings window would refuse (the count
// judged against values.largestQuestionCount), and a bank file's name or
// digest that is not well formed.
// The folder must exist. A failure is a Russian sentence with the reason.
Expected<> saveInstallation(const Installation &values, const QString &iniPath,
                            QFileDevice::Permissions permissions);

} // namespace zant
