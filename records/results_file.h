#pragma once

#include "base/expected.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QChar>
#include <QString>
#include <QStringView>
#include <optional>

namespace zant {

// The results file: "Тест ЗАНТ 2008 " + surname + ".txt" in the results
// folder, three lines ended by CR LF, in Windows-1251 without a byte-order
// mark. The writer and the collector's reader share these literals.
inline constexpr QStringView kResultsPrefix = u"Тест ЗАНТ 2008 ";
inline constexpr QStringView kResultsSuffix = u".txt";
inline constexpr QStringView kAnswersLabel = u"Ответов ";
inline constexpr QStringView kGradeLabel = u"Оценка ";

// Stands in the file name for a character that must not reach it.
inline constexpr QChar kNameReplacement = u'_';
// Stands on a line for a character that Windows-1251 cannot hold.
inline constexpr QChar kLineReplacement = u'?';
// The longest file name the file system takes, in bytes of UTF-8.
inline constexpr qsizetype kMaxFileNameBytes = 255;

// The file name (no folder) for a surname. The surname is kept as typed,
// blanks around it included, except that each of these becomes "_": the path
// separators "/" and "\", NUL and the control characters 1 to 31 and 127, the
// characters Windows and SMB shares refuse (< > : " | ? *) and a lone
// surrogate, which has no UTF-8 form. Characters Windows-1251 lacks stay as
// they are: the name on disk is UTF-8. When the name would exceed 255 bytes of
// UTF-8 the surname is cut at a character boundary (whole grapheme clusters,
// so no surrogate pair or accent is split); the prefix and ".txt" are always
// there, so the name can neither be "." or ".." nor a device name such as
// CON, nor end in a blank or a full stop. The result is stable: the surname
// part of a name gives the same name again.
QString resultsFileName(const QString &surname);

// The surname part of such a name: the same characters replaced, cut at a
// grapheme boundary to at most budgetBytes bytes of UTF-8. Other files named
// after the examinee (the attempt journal) take their surname part from here.
QString safeSurnameForFileName(const QString &surname, qsizetype budgetBytes);

// The file's bytes: the surname, "Ответов " + scoreText, "Оценка " + gradeText,
// each followed by CR LF. A character Windows-1251 cannot hold (byte 0x98,
// undefined there, included) is written as one "?", a surrogate pair as one;
// so are CR and LF, which would break the three lines.
QByteArray resultsFileContent(const QString &surname, const QString &scoreText,
                              const QString &gradeText);

// Writes the file into an existing folder, replacing an earlier file of this
// account under the same name whole (a link at the name is replaced, never
// followed): the file on disk is always the old one or the new one. The
// folder is not created; a new file gets mode 0600. When the surname's name
// is held by something this account may not replace (another account's
// file, a folder, a link, a pipe), the file goes under accountResultsFileName()
// instead. Gives the full path written. When the file cannot be written (no
// such folder, a regular file where the folder should be, a full disk, a
// refused name) the failure is a Russian sentence
// with the path and the reason, and the earlier file, if any, is untouched.
Expected<QString> writeResultsFile(const QString &directory, const QString &surname,
                                   const QString &scoreText, const QString &gradeText);

// The name used when the surname's own is held by another account's file,
// a folder, a link or a pipe: the account's name is added in brackets ("Тест ЗАНТ 2008
// Петров (petrov).txt"); a later attempt also adds a random number.
QString accountResultsFileName(const QString &surname, int attempt);

// What the examinee is told when writeResultsFile() wrote path instead of the
// surname's own name (a Russian sentence with both); nothing when it did not.
std::optional<QString> writtenElsewhere(const QString &directory, const QString &surname,
                                        const QString &path);

struct ResultsRecord
{
    QString surname;
    int score = 0;
    int grade = 0;
};

// Reads a results file's bytes back: Windows-1251 without byte 0x98, exactly
// three lines each ended by CR LF, line 2 "Ответов " and a whole number from 0
// in decimal digits only (within int), line 3 "Оценка " and one of 2 to 5.
// Otherwise the reason, a Russian phrase; a file that is valid UTF-8 is named
// as such, since the writer's line 2 never is.
Expected<ResultsRecord> parseResultsFile(QByteArrayView bytes);

} // namespace zant
