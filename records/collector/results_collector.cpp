#include "results_collector.h"

#include "base/command_line.h"
#include "base/file_access.h"
#include "base/text.h"
#include "teacher_report.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QScopeGuard>
#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace zant {

namespace {

constexpr QStringView kTimeFormat = u"yyyy-MM-dd HH:mm";
constexpr QStringView kDateFormat = u"yyyy-MM-dd";

const std::array<QString, 4> &headings()
{
    static const std::array<QString, 4> headings = {u"Фамилия"_s, u"Ответов"_s, u"Оценка"_s,
                                                    u"Изменён"_s};
    return headings;
}

bool isResultsFileName(const QString &name)
{
    return name.size() >= kResultsPrefix.size() + kResultsSuffix.size() &&
           name.startsWith(kResultsPrefix) && name.endsWith(kResultsSuffix);
}

// Done for a regular file, else why a directory entry is not read. A link,
// a pipe or a device is never opened: a link to a pipe or to /dev/tty would
// make open() wait forever, and a device may act on being opened. A link
// says why it is not followed.
Expected<> checkRegular(mode_t mode)
{
    if (S_ISREG(mode))
        return {};
    if (S_ISLNK(mode))
        return Failure{u"символьная ссылка, по ссылкам файлы не читаются"_s};
    return Failure{notARegularFile(mode)};
}

QDateTime modifiedOf(const struct stat &status)
{
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(status.st_mtim.tv_sec) * 1000 +
                                          status.st_mtim.tv_nsec / 1000000);
}

} // namespace

// Opened without following a link and without waiting (O_NONBLOCK), and
// read only when what was opened is a regular file.
Expected<int> openCollectedFolder(const QString &directory)
{
    if (Expected<> folder = checkFolder(directory); !folder)
        return Failure{folder.error()};
    const QFileInfo folder(directory);
    const int folderFd =
        folder.isReadable() && folder.isExecutable()
            ? ::open(QFile::encodeName(directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
            : -1;
    if (folderFd < 0)
        return Failure{u"папку «%1» нельзя прочитать"_s.arg(shownPath(directory))};
    return folderFd;
}

Expected<QByteArray> readCollectedFile(int folderFd, const QByteArray &name)
{
    using Kind = ReadFault::Kind;
    Expected<QByteArray, ReadFault> read = readRegularFile(folderFd, name, kMaxResultsFileBytes);
    if (read)
        return std::move(read).value();
    const ReadFault &fault = read.error();
    switch (fault.kind) {
    case Kind::Link:
        return Failure{checkRegular(S_IFLNK).error()};
    case Kind::CannotOpen:
        return Failure{u"не открывается: %1"_s.arg(systemErrorText(fault.error))};
    case Kind::NotRegular:
        return Failure{checkRegular(fault.mode).error()};
    case Kind::TooLarge:
        // The size is checked first, so that a stray large file is not read.
        return Failure{u"больше %1 байт — это не файл результатов"_s.arg(kMaxResultsFileBytes)};
    case Kind::CannotRead:
        break;
    }
    return Failure{u"не читается: %1"_s.arg(systemErrorText(fault.error))};
}

QString forDisplay(QString text)
{
    for (QChar &c : text) {
        const char16_t u = c.unicode();
        const bool bidi = (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
        if (c.category() == QChar::Other_Control || bidi)
            c = u'?';
    }
    return text;
}

QString csvField(const QString &value, QChar separator)
{
    const bool quote = value.contains(separator) || value.contains(u'"') || value.contains(u'\r') ||
                       value.contains(u'\n') || value.startsWith(u' ') || value.endsWith(u' ');
    if (!quote)
        return value;
    QString quoted = value;
    quoted.replace(u'"', u"\"\""_s);
    return u'"' % quoted % u'"';
}

QString formulaSafe(const QString &surname)
{
    static constexpr QStringView kFormulaStart = u"=+-@\t";
    if (!surname.isEmpty() && kFormulaStart.contains(surname.front()))
        return u'\'' % surname;
    return surname;
}

namespace {

Expected<ResultsRecord> readOne(int folderFd, const QByteArray &name)
{
    const Expected<QByteArray> bytes = readCollectedFile(folderFd, name);
    if (!bytes)
        return Failure{bytes.error()};
    return parseResultsFile(bytes.value());
}

} // namespace

void writeText(QIODevice &device, const QString &text)
{
    device.write(text.toUtf8());
}

int refuseRun(QIODevice &err, const QString &message)
{
    writeText(err, kCollectorProgram % u": " % forDisplay(message) % u".\n");
    return 2;
}

void reportLeftOut(QIODevice &err, const QList<LeftOutFile> &leftOut)
{
    for (const LeftOutFile &file : leftOut) {
        writeText(err, kCollectorProgram % u": пропущен «" % forDisplay(shownPath(file.path)) %
                           u"»: " % forDisplay(file.reason) % u".\n");
    }
}

Expected<Collection> collectResults(const QString &directory, std::optional<QDate> since)
{
    const Expected<int> opened = openCollectedFolder(directory);
    if (!opened)
        return Failure{opened.error()};
    const int folderFd = opened.value();
    const auto closeFolder = qScopeGuard([folderFd] { ::close(folderFd); });

    // Every kind of entry is listed, so that a link, a pipe or a device under
    // a results file's name is named on standard error, not passed over.
    Collection collection;
    const QStringList names = QDir(directory).entryList(
        QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &fileName : names) {
        if (!isResultsFileName(fileName))
            continue;
        const QString path = QDir(directory).filePath(fileName);
        const QByteArray name = QFile::encodeName(fileName);
        struct stat status = {};
        if (::fstatat(folderFd, name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            continue; // gone since the listing
        const QDateTime modified = modifiedOf(status);
        if (since && modified.date() < *since)
            continue;
        if (const Expected<> regular = checkRegular(status.st_mode); !regular) {
            if (!S_ISDIR(status.st_mode))
                collection.leftOut.append({path, regular.error()});
            continue;
        }
        Expected<ResultsRecord> read = readOne(folderFd, name);
        if (read)
            collection.results.append({path, std::move(read).value(), modified, status.st_uid});
        else
            collection.leftOut.append({path, read.error()});
    }
    return collection;
}

void sortBySurname(QList<CollectedResult> &results)
{
    QCollator collator(QLocale(QLocale::Russian, QLocale::Russia));
    std::stable_sort(results.begin(), results.end(),
                     [&collator](const CollectedResult &a, const CollectedResult &b) {
                         const int order = collator.compare(a.record.surname, b.record.surname);
                         return order != 0 ? order < 0 : a.path < b.path;
                     });
}

QString formatTable(const QList<CollectedResult> &results)
{
    const std::array<QString, 4> &heading = headings();
    QList<std::array<QString, 4>> rows;
    rows.reserve(results.size());
    for (const CollectedResult &result : results) {
        rows.append({forDisplay(result.record.surname), QString::number(result.record.score),
                     QString::number(result.record.grade), result.modified.toString(kTimeFormat)});
    }

    // Line 1 comes out of an 8-bit code page, so every character is one
    // UTF-16 unit and one column: padding by QChar pads by characters.
    std::array<qsizetype, 4> width{};
    for (std::size_t column = 0; column < width.size(); ++column)
        width[column] = heading[column].size();
    for (const auto &row : rows) {
        for (std::size_t column = 0; column < width.size(); ++column)
            width[column] = std::max(width[column], row[column].size());
    }

    QString table;
    const auto appendRow = [&table, &width](const std::array<QString, 4> &row) {
        table += row[0].leftJustified(width[0]) % u"  " % row[1].rightJustified(width[1]) % u"  " %
                 row[2].rightJustified(width[2]) % u"  " % row[3] % u'\n';
    };
    appendRow(heading);
    for (const auto &row : rows)
        appendRow(row);
    return table % u'\n' % formatSummary(results);
}

QString formatSummary(const QList<CollectedResult> &results)
{
    std::array<qsizetype, 6> ofGrade{};
    qint64 gradeSum = 0;
    for (const CollectedResult &result : results) {
        const int grade = std::clamp(result.record.grade, 0, 5);
        ofGrade[static_cast<std::size_t>(grade)] += 1;
        gradeSum += grade;
    }
    QString summary = u"Экзаменуемых: %1\n"_s.arg(results.size());
    for (int grade = 5; grade >= 2; --grade) {
        summary += u"С оценкой %1: %2\n"_s.arg(grade).arg(ofGrade[static_cast<std::size_t>(grade)]);
    }
    QString mean = u"—"_s;
    if (!results.isEmpty()) {
        const double value = static_cast<double>(gradeSum) / static_cast<double>(results.size());
        mean = QString::number(value, 'f', 2).replace(u'.', u',');
    }
    summary += u"Средняя оценка: %1\n"_s.arg(mean);
    return summary;
}

QByteArray formatCsv(const QList<CollectedResult> &results, CsvDialect dialect)
{
    const bool excel = dialect == CsvDialect::Excel;
    const QChar separator = excel ? u';' : u',';
    QString csv;
    const auto appendRow = [&csv, separator](const std::array<QString, 4> &row) {
        csv += csvField(row[0], separator) % separator % csvField(row[1], separator) % separator %
               csvField(row[2], separator) % separator % csvField(row[3], separator) % u"\r\n";
    };
    appendRow(headings());
    for (const CollectedResult &result : results) {
        appendRow({formulaSafe(forDisplay(result.record.surname)),
                   QString::number(result.record.score), QString::number(result.record.grade),
                   result.modified.toString(kTimeFormat)});
    }
    QByteArray bytes = excel ? QByteArray("\xEF\xBB\xBF") : QByteArray();
    bytes += csv.toUtf8();
    return bytes;
}

namespace {

// The date --since gives, or why it gives none.
Expected<QDate> sinceDate(const QString &value)
{
    const QDate date = QDate::fromString(value, kDateFormat);
    if (!date.isValid())
        return Failure{u"дата «%1» для --since не в виде ГГГГ-ММ-ДД"_s.arg(value)};
    return date;
}

// The options of both the table and the journal report: one pass reads
// them all, and which were given chooses between the two.
QList<CommandLineOption> resultsToolOptions()
{
    const auto needsValue = [](const QString &name) {
        return CommandLineOption::withValue(name, u"после %1 нужно значение"_s.arg(name));
    };
    return {CommandLineOption::flag({u"--help"_s, u"-h"_s}),
            CommandLineOption::flag({u"--csv"_s}),
            CommandLineOption::flag({u"--excel"_s}),
            CommandLineOption::withValue(u"--since"_s, u"после --since нужна дата ГГГГ-ММ-ДД"_s,
                                         [](const QString &value) -> Expected<> {
                                             if (const Expected<QDate> date = sinceDate(value);
                                                 !date)
                                                 return Failure{date.error()};
                                             return {};
                                         }),
            CommandLineOption::flag({u"--attempts"_s}),
            CommandLineOption::flag({u"--items"_s}),
            needsValue(u"--journal"_s),
            needsValue(u"--bank-sha256"_s),
            needsValue(u"--html"_s)};
}

QString surplusFolder()
{
    return u"лишний аргумент «%1»: папка может быть только одна"_s;
}

Expected<CollectorOptions> tableOptions(const CommandLine &line)
{
    if (const Expected<> fault =
            line.firstFault({u"неизвестный параметр «%1»"_s, surplusFolder()}, 1,
                            {u"--help"_s, u"--csv"_s, u"--excel"_s, u"--since"_s});
        !fault)
        return Failure{fault.error()};
    CollectorOptions options;
    options.help = line.isSet(u"--help");
    options.excel = line.isSet(u"--excel");
    options.csv = options.excel || line.isSet(u"--csv");
    if (line.isSet(u"--since"))
        options.since = sinceDate(line.value(u"--since")).value();
    if (const QStringList folders = line.arguments(); !folders.isEmpty())
        options.directory = folders.constFirst();
    return options;
}

Expected<ReportOptions> reportOptions(const CommandLine &line)
{
    if (const Expected<> fault = line.firstFault(
            {u"неизвестный параметр «%1» (с --attempts, --items и --html)"_s, surplusFolder()}, 1,
            {u"--help"_s, u"--attempts"_s, u"--items"_s, u"--csv"_s, u"--excel"_s, u"--journal"_s,
             u"--bank-sha256"_s, u"--html"_s});
        !fault)
        return Failure{fault.error()};
    ReportOptions options;
    options.help = line.isSet(u"--help");
    options.attempts = line.isSet(u"--attempts");
    options.items = line.isSet(u"--items");
    options.excel = line.isSet(u"--excel");
    options.csv = options.excel || line.isSet(u"--csv");
    options.journal = line.value(u"--journal");
    options.bankSha256 = line.value(u"--bank-sha256").toLower();
    options.html = line.value(u"--html");
    if (line.isSet(u"--html") && options.html.isEmpty())
        return Failure{u"после --html нужно имя файла"_s};
    if (!options.html.isEmpty() && (options.attempts || options.items || options.csv))
        return Failure{u"--html не задаётся вместе с --attempts, --items, --csv или --excel"_s};
    if (const QStringList folders = line.arguments(); !folders.isEmpty())
        options.directory = folders.constFirst();
    if (options.attempts && options.items)
        return Failure{u"--attempts и --items вместе не задаются"_s};
    if (line.isSet(u"--bank-sha256") && !isSha256Hex(options.bankSha256))
        return Failure{u"после --bank-sha256 нужны 64 шестнадцатеричные цифры"_s};
    return options;
}

} // namespace

Expected<ResultsToolOptions> parseResultsToolArguments(const QStringList &arguments)
{
    // "--" ends the options; "-" is a folder's name.
    const CommandLine line = CommandLine::read(arguments, resultsToolOptions(), true);
    ResultsToolOptions options;
    options.journalReport =
        line.isSet(u"--attempts") || line.isSet(u"--items") || line.isSet(u"--html");
    if (options.journalReport) {
        Expected<ReportOptions> report = reportOptions(line);
        if (!report)
            return Failure{report.error()};
        options.report = std::move(report).value();
    } else {
        Expected<CollectorOptions> table = tableOptions(line);
        if (!table)
            return Failure{table.error()};
        options.table = std::move(table).value();
    }
    return options;
}

QString collectorHelp()
{
    return u"Использование: zant-test-results [ПАРАМЕТРЫ] [ПАПКА]\n"
           u"\n"
           u"Собирает файлы результатов «Тест ЗАНТ 2008 <фамилия>.txt» из ПАПКИ и печатает\n"
           u"таблицу по фамилиям (фамилия, число правильных ответов, оценка, время\n"
           u"изменения файла), затем сводку по оценкам. Файл не того вида называется в\n"
           u"потоке ошибок с причиной и в таблицу не попадает; символьные ссылки,\n"
           u"именованные каналы и устройства не читаются. Без ПАПКИ читается папка\n"
           u"результатов из файла установки программы (по умолчанию домашняя папка).\n"
           u"Управляющие символы в фамилиях и именах файлов выводятся как «?», а перед\n"
           u"фамилией, которая начинается с = + - @, в CSV ставится «'», чтобы\n"
           u"электронная таблица не приняла её за формулу.\n"
           u"\n"
           u"Параметры:\n"
           u"  --csv          вывести строки таблицы в CSV (UTF-8, разделитель «,», CR LF)\n"
           u"  --excel        CSV для русской электронной таблицы: метка BOM, разделитель «;»\n"
           u"  --since ДАТА   только файлы, изменённые в ДАТУ (ГГГГ-ММ-ДД) или позже\n"
           u"  -h, --help     показать эту справку\n"
           u"\n"
           u"Отчёт по журналу попыток (файлы *.json в подпапке «Журнал» ПАПКИ; без ПАПКИ —\n"
           u"папки результатов и журнала из файла установки):\n"
           u"  --attempts     все попытки по времени начала с отметками «повтор N»,\n"
           u"                 «не завершена», «файл результатов расходится с журналом»,\n"
           u"                 «нет в журнале»\n"
           u"  --items        разбор вопросов одного банка по завершённым попыткам:\n"
           u"                 сколько раз задан, верно, лёгкость, различение, выборы A–D,\n"
           u"                 ключ, отметки, текст вопроса\n"
           u"  --journal ПАПКА        другая папка журнала\n"
           u"  --bank-sha256 HEX      банк для --items (по умолчанию самый новый)\n"
           u"  --html ФАЙЛ    всё это одной страницей HTML с диаграммами\n"
           u"  --csv и --excel дают те же столбцы в CSV. Файл журнала не того вида\n"
           u"  называется в потоке ошибок с причиной и ни в одну цифру не входит.\n"
           u"\n"
           u"Сервер теста (PostgreSQL; строка соединения libpq вместо ПАПКИ):\n"
           u"  --server СТРОКА        без других параметров — таблица законченных попыток\n"
           u"                         (и --csv, --excel), как для папки; с --attempts,\n"
           u"                         --items и --html ФАЙЛ — то же, что для журнала,\n"
           u"                         с тем, как закончилась попытка: «последний вопрос»,\n"
           u"                         «время истекло», «прервана», «идёт»\n"
           u"  --open [--until ВРЕМЯ]  открыть тест (до ВРЕМЕНИ: ЧЧ:ММ сегодня или\n"
           u"                         ГГГГ-ММ-ДДTЧЧ:ММ), иначе до --close\n"
           u"  --close                закрыть тест: новые попытки не начинаются\n"
           u"  --watch                идущие попытки (фамилия, место, вопрос N из M,\n"
           u"                         оставшееся время), обновление каждые 1,5 с до Ctrl+C\n"
           u"  --watch-rounds N       с --watch: N обновлений и выход (для проверки\n"
           u"                         и сценариев)\n"
           u"  --export-files ПАПКА   файл результатов каждой законченной попытки\n"
           u"\n"
           u"Код выхода: 0 — прочитаны все файлы, 1 — какие-то файлы пропущены,\n"
           u"2 — ошибка в аргументах или папку нельзя прочитать.\n"_s;
}

int runCollector(const QStringList &arguments, QIODevice &out, QIODevice &err,
                 const std::function<QString()> &defaultDirectory,
                 const std::function<QString()> &defaultJournalDirectory,
                 const std::function<ReportInstallation()> &installation)
{
    const Expected<ResultsToolOptions> parsed = parseResultsToolArguments(arguments);
    if (!parsed)
        return refuseRun(err, parsed.error() % u" (справка: --help)");
    if (parsed.value().journalReport) {
        return runJournalReport(parsed.value().report, out, err, defaultDirectory,
                                defaultJournalDirectory, QDateTime::currentDateTime(),
                                installation);
    }
    CollectorOptions options = parsed.value().table;
    if (options.help) {
        writeText(out, collectorHelp());
        return 0;
    }
    if (options.directory.isEmpty() && defaultDirectory)
        options.directory = defaultDirectory();
    if (options.directory.isEmpty())
        return refuseRun(err, u"не указана папка с файлами результатов (справка: --help)"_s);

    Expected<Collection> collected = collectResults(options.directory, options.since);
    if (!collected)
        return refuseRun(err, collected.error());
    Collection &collection = collected.value();

    reportLeftOut(err, collection.leftOut);
    sortBySurname(collection.results);
    if (options.csv)
        out.write(
            formatCsv(collection.results, options.excel ? CsvDialect::Excel : CsvDialect::Plain));
    else
        writeText(out, formatTable(collection.results));
    return collection.leftOut.isEmpty() ? 0 : 1;
}

} // namespace zant
