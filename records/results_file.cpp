#include "results_file.h"

#include "base/file_access.h"
#include "base/text.h"

#include <QDir>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringList>
#include <QTextBoundaryFinder>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace zant {

namespace {

constexpr char kCodePage[] = "windows-1251";
// Windows-1251 leaves this byte undefined; ICU maps it to U+0098 all the
// same. Neither the writer (isInWindows1251) nor the reader lets it through.
constexpr char kUndefinedByte = '\x98';

bool refusedInName(char32_t c)
{
    if (isControlCharacter(c))
        return true;
    switch (c) {
    case u'/':
    case u'\\':
    case u'<':
    case u'>':
    case u':':
    case u'"':
    case u'|':
    case u'?':
    case u'*':
        return true;
    default:
        return false;
    }
}

// Replaces what must not reach a file name; leaves every other character,
// surrogate pairs included, as it is.
QString safeNamePart(const QString &surname)
{
    QString safe;
    safe.reserve(surname.size());
    for (qsizetype i = 0; i < surname.size();) {
        const CodePoint c = codePointAt(surname, i);
        if (c.size == 1 && (QChar::isSurrogate(c.value) || refusedInName(c.value)))
            safe.append(kNameReplacement);
        else
            safe.append(QStringView(surname).sliced(i, c.size));
        i += c.size;
    }
    return safe;
}

// Bytes of UTF-8 for text without lone surrogates: a pair takes four.
qsizetype utf8Size(QStringView text)
{
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < text.size();) {
        const CodePoint c = codePointAt(text, i);
        bytes += c.value < 0x80 ? 1 : c.value < 0x800 ? 2 : c.value < 0x10000 ? 3 : 4;
        i += c.size;
    }
    return bytes;
}

// The longest run of whole grapheme clusters from the start that fits.
QString fitToBytes(const QString &text, qsizetype budget)
{
    if (utf8Size(text) <= budget)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype kept = 0;
    qsizetype keptBytes = 0;
    for (qsizetype next = finder.toNextBoundary(); next != -1; next = finder.toNextBoundary()) {
        const qsizetype clusterBytes = utf8Size(QStringView(text).sliced(kept, next - kept));
        if (keptBytes + clusterBytes > budget)
            break;
        keptBytes += clusterBytes;
        kept = next;
    }
    return text.first(kept);
}

// One line's text with every character the code page lacks, and CR and LF,
// turned into one "?" each.
void appendLine(QString &lines, const QString &text)
{
    for (qsizetype i = 0; i < text.size();) {
        const CodePoint c = codePointAt(text, i);
        if (c.size == 2 || c.value == U'\r' || c.value == U'\n' || !isInWindows1251(c.value))
            lines.append(kLineReplacement);
        else
            lines.append(QChar(static_cast<char16_t>(c.value)));
        i += c.size;
    }
    lines.append(u"\r\n");
}

bool isValidUtf8(QByteArrayView bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    return !utf8.hasError();
}

QString cannotWrite(const QString &path, const QString &reason)
{
    return u"Не удалось записать файл результатов «%1»: %2."_s.arg(shownPath(path), reason);
}

} // namespace

QString safeSurnameForFileName(const QString &surname, qsizetype budgetBytes)
{
    return fitToBytes(safeNamePart(surname), budgetBytes);
}

QString resultsFileName(const QString &surname)
{
    const qsizetype budget =
        kMaxFileNameBytes - utf8Size(kResultsPrefix) - utf8Size(kResultsSuffix);
    return kResultsPrefix % safeSurnameForFileName(surname, budget) % kResultsSuffix;
}

QByteArray resultsFileContent(const QString &surname, const QString &scoreText,
                              const QString &gradeText)
{
    QString lines;
    lines.reserve(surname.size() + scoreText.size() + gradeText.size() + 24);
    appendLine(lines, surname);
    appendLine(lines, kAnswersLabel % scoreText);
    appendLine(lines, kGradeLabel % gradeText);
    QStringEncoder encoder(kCodePage);
    return encoder.encode(lines);
}

Expected<QString> writeResultsFile(const QString &directory, const QString &surname,
                                   const QString &scoreText, const QString &gradeText)
{
    QString fileName = resultsFileName(surname);
    if (directory.isEmpty())
        return Failure{cannotWrite(fileName, u"папка для результатов не задана"_s)};
    // The examinee's alone: in a folder all accounts share, no other account
    // reads it (the teacher reads as root).
    constexpr QFileDevice::Permissions kNewFileMode =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner;

    // In a folder shared by several accounts the surname's name may already
    // be held by something this account cannot replace: another account's
    // file, or a folder, a link or a pipe put there to catch the result. The result is
    // then written under a name of this account's own.
    for (int attempt = 0; attempt < 3 && nameIsTaken(directory, fileName); ++attempt)
        fileName = accountResultsFileName(surname, attempt);
    const QString path = QDir(directory).filePath(fileName);
    if (const Expected<> written = writeFileWhole(
            directory, fileName, resultsFileContent(surname, scoreText, gradeText), kNewFileMode);
        !written)
        return Failure{cannotWrite(path, written.error())};
    return path;
}

QString accountResultsFileName(const QString &surname, int attempt)
{
    QString tag = safeNamePart(accountName());
    // A later try is one another account cannot foresee.
    if (attempt > 0)
        tag += u' ' + QString::number(QRandomGenerator::system()->generate(), 16);
    const QString addition = u" ("_s + fitToBytes(tag, 64) + u')';
    const qsizetype budget = kMaxFileNameBytes - utf8Size(kResultsPrefix) -
                             utf8Size(kResultsSuffix) - utf8Size(addition);
    return kResultsPrefix % fitToBytes(safeNamePart(surname), budget) % addition % kResultsSuffix;
}

std::optional<QString> writtenElsewhere(const QString &directory, const QString &surname,
                                        const QString &path)
{
    const QString own = QDir(directory).filePath(resultsFileName(surname));
    if (path == own)
        return std::nullopt;
    return u"Имя «%1» уже занято (файлом другой учётной записи, папкой или ссылкой), поэтому "
           u"результат записан в файл «%2»."_s.arg(shownPath(own), shownPath(path));
}

Expected<ResultsRecord> parseResultsFile(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return Failure{u"файл пуст"_s};
    // Line 2 in Windows-1251 is never valid UTF-8, so a file that is has been
    // saved again by an editor, and saying so is clearer than the first fault.
    const bool nonAscii = std::any_of(bytes.begin(), bytes.end(),
                                      [](char b) { return static_cast<unsigned char>(b) >= 0x80; });
    if (nonAscii && isValidUtf8(bytes))
        return Failure{u"текст в UTF-8, а не в Windows-1251"_s};
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char b = bytes[i];
        const bool loneLf = b == '\n' && (i == 0 || bytes[i - 1] != '\r');
        const bool loneCr = b == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n');
        if (loneLf || loneCr)
            return Failure{u"строки оканчиваются не на CR LF"_s};
        if (b == kUndefinedByte)
            return Failure{u"байт 0x98 не определён в Windows-1251"_s};
    }
    if (!bytes.endsWith("\r\n"))
        return Failure{u"последняя строка не оканчивается на CR LF"_s};

    // Every byte is one character in this code page, and CR and LF stay
    // themselves, so the lines can be split after decoding.
    QStringDecoder decoder(kCodePage);
    const QString text = decoder.decode(bytes.chopped(2));
    if (decoder.hasError())
        return Failure{u"текст не читается как Windows-1251"_s};
    const QStringList lines = text.split(u"\r\n"_s);
    if (lines.size() != 3)
        return Failure{u"строк в файле %1, а должно быть три"_s.arg(lines.size())};

    ResultsRecord record;
    record.surname = lines.at(0);

    const QString &answers = lines.at(1);
    if (!answers.startsWith(kAnswersLabel))
        return Failure{u"строка 2 не начинается с «%1»"_s.arg(kAnswersLabel)};
    const QStringView count = QStringView(answers).sliced(kAnswersLabel.size());
    const bool digitsOnly =
        !count.isEmpty() &&
        std::all_of(count.begin(), count.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (!digitsOnly)
        return Failure{u"число ответов «%1» не целое неотрицательное число"_s.arg(count)};
    bool fits = false;
    record.score = count.toInt(&fits);
    if (!fits)
        return Failure{u"число ответов %1 слишком велико"_s.arg(count)};

    const QString &grade = lines.at(2);
    if (!grade.startsWith(kGradeLabel))
        return Failure{u"строка 3 не начинается с «%1»"_s.arg(kGradeLabel)};
    const QStringView mark = QStringView(grade).sliced(kGradeLabel.size());
    if (mark.size() != 1 || mark.at(0) < u'2' || mark.at(0) > u'5')
        return Failure{u"оценка «%1» не от 2 до 5"_s.arg(mark)};
    record.grade = mark.at(0).unicode() - u'0';

    return record;
}

} // namespace zant
