/*
 * Runs a command-line tool that checks a question bank file or writes a bank out in another
 * format. runBankTool parses the arguments and rejects bad usage before it opens a file, then
 * passes control to check or exportBank. check loads the file, joins the statistics, the form cues
 * and the cues between entries into one report for out, and sends the faults to err. exportBank
 * takes its entries from the compiled-in bank or from a file without faults and writes only the
 * converted bank to out. No state is kept between calls; the exit status is handed back as the
 * return value.
 */
#include "bank_tool.h"

#include "bank_cues.h"
#include "bank_files.h"
#include "base/command_line.h"
#include "base/text.h"

#include <QHash>
#include <QStringBuilder>
#include <algorithm>
#include <array>

namespace zant {

using namespace Qt::StringLiterals;

namespace {

constexpr QStringView kProgram = u"zant-test-bank";

// Encodes as UTF-8 whatever the locale, so the Russian text comes out the same on every system.
void writeText(QIODevice &device, const QString &text)
{
    device.write(text.toUtf8());
}

// Rounds to a whole percent, so 34 of 112 (30.36) prints as "30 %". The zero check keeps an empty
// bank from dividing 0 by 0 and printing "nan".
QString percent(double part, qsizetype whole)
{
    if (whole == 0)
        return u"0 %"_s;
    return QString::number(100.0 * part / static_cast<double>(whole), 'f', 0) + u" %"_s;
}

QString oneDecimal(double value)
{
    // QString::number writes a decimal point in any locale; Russian text needs a comma, so 2.5
    // becomes "2,5".
    return QString::number(value, 'f', 1).replace(u'.', u',');
}

// Minimum, maximum and mean length of one field over the entries.
QString lengthLine(const QString &name, const QList<BankEntry> &entries, QString BankEntry::*field)
{
    // -1 means that no entry has been seen yet. Starting from 0 would keep the minimum at 0 for
    // good. An empty list leaves -1 here, which the output below turns into 0.
    qsizetype least = -1;
    qsizetype most = 0;
    qsizetype total = 0;
    for (const BankEntry &e : entries) {
        // size() counts UTF-16 units, so a character outside the basic plane counts as two.
        const qsizetype n = (e.*field).size();
        least = least < 0 ? n : std::min(least, n);
        most = std::max(most, n);
        total += n;
    }
    const double mean =
        entries.isEmpty() ? 0.0 : static_cast<double>(total) / static_cast<double>(entries.size());
    return u"  %1 %2–%3, в среднем %4\n"_s.arg(name.leftJustified(10))
        .arg(std::max<qsizetype>(least, 0))
        .arg(most)
        .arg(oneDecimal(mean));
}

QString statistics(const QList<BankEntry> &entries)
{
    QString out;
    out += u"Записей: %1\n"_s.arg(entries.size());

    std::array<qsizetype, 4> letters{};
    for (const BankEntry &e : entries) {
        // rightOption gives -1 when no option matches the answer. Such an entry must be skipped
        // before the cast, which would turn -1 into a huge index; the four letters can then add up
        // to less than the entry count.
        if (const qsizetype k = rightOption(e); k >= 0)
            ++letters[static_cast<std::size_t>(k)];
    }
    out += u"Правильные буквы: A %1, B %2, C %3, D %4\n"_s.arg(letters[0])
               .arg(letters[1])
               .arg(letters[2])
               .arg(letters[3]);

    // Texts that stand in more than one entry: the question, or all four
    // options in the same order.
    const auto repeated = [&entries](auto key) {
        // Counts how often each key occurs, then returns two figures: the distinct texts that
        // repeat and the entries holding them. Keys X, X, X, Y, Y, Z give 2 texts in 5 entries.
        // The hash has no fixed order, which is harmless because only sums leave the lambda.
        QHash<QString, qsizetype> seen;
        for (const BankEntry &e : entries)
            ++seen[key(e)];
        qsizetype texts = 0;
        qsizetype inEntries = 0;
        for (auto it = seen.cbegin(); it != seen.cend(); ++it) {
            if (it.value() > 1) {
                ++texts;
                inEntries += it.value();
            }
        }
        return std::pair{texts, inEntries};
    };
    const auto questions = repeated([](const BankEntry &e) -> QString { return e.question; });
    out += u"Повторяющиеся вопросы: %1 текстов в %2 записях\n"_s.arg(questions.first)
               .arg(questions.second);
    const auto optionSets = repeated([](const BankEntry &e) -> QString {
        // The TAB keeps the borders between options in the key: without it, options "1" and "23"
        // would match "12" and "3".
        return e.optionA + u'\t' + e.optionB + u'\t' + e.optionC + u'\t' + e.optionD;
    });
    out += u"Общие наборы вариантов: %1 наборов в %2 записях\n"_s.arg(optionSets.first)
               .arg(optionSets.second);

    out += u"Длины текстов (символов):\n"_s;
    out += lengthLine(u"вопрос"_s, entries, &BankEntry::question);
    out += lengthLine(u"вариант A"_s, entries, &BankEntry::optionA);
    out += lengthLine(u"вариант B"_s, entries, &BankEntry::optionB);
    out += lengthLine(u"вариант C"_s, entries, &BankEntry::optionC);
    out += lengthLine(u"вариант D"_s, entries, &BankEntry::optionD);
    out += lengthLine(u"ответ"_s, entries, &BankEntry::answer);
    // The answer is left out of this sum because its text repeats one of the options and would be
    // counted twice.
    qsizetype total = 0;
    for (const BankEntry &e : entries) {
        total += e.question.size() + e.optionA.size() + e.optionB.size() + e.optionC.size() +
                 e.optionD.size();
    }
    out += u"  всего символов в вопросах и вариантах: %1\n"_s.arg(total);
    return out;
}

// Adds one to warnings for each rule over its limit and one more when the key is strictly longest
// too often. It never resets the counter, so the caller must set it first.
QString cueReport(const QList<BankEntry> &entries, int &warnings)
{
    const CueFigures figures = measureCues(entries);
    QString out = u"\nПодсказки формы (правило угадывает ключ, не читая смысла; "
                  u"случайный выбор — 25 %):\n"_s;
    // The longest title is found in a pass of its own, because every row is padded to that width
    // plus two to line up the figures.
    qsizetype width = 0;
    for (const CueFigure &f : figures.rules)
        width = std::max(width, f.title.size());
    for (const CueFigure &f : figures.rules) {
        const bool over = figures.isOverLimit(f);
        out += u"  "_s + f.title.leftJustified(width + 2) +
               u"%1 (%2), с делением ничьих %3"_s.arg(f.strict, 4)
                   .arg(percent(f.strict, figures.entryCount))
                   .arg(oneDecimal(f.split));
        if (over) {
            out += u"  ВНИМАНИЕ: больше 30 %"_s;
            ++warnings;
        }
        out += u'\n';
    }
    out += u"  "_s + u"ключ строго длиннее всех"_s.leftJustified(width + 2) +
           u"%1 (%2)"_s.arg(figures.keyStrictlyLongest, 4)
               .arg(percent(figures.keyStrictlyLongest, figures.entryCount));
    if (figures.keyStrictlyLongest > figures.longestLimit) {
        out += u"  ВНИМАНИЕ: больше %1"_s.arg(figures.longestLimit);
        ++warnings;
    }
    out += u"\n  Предел: каждое правило не больше 30 % записей, ключ строго длиннее всех "
           u"не больше чем в %1 (30 из 112).\n"_s.arg(figures.longestLimit);
    return out;
}

// The cues one entry gives to another's key, each with the lines of both.
QString crossReport(const BankFile &bank)
{
    const QList<CrossCue> cues = findCrossCues(bank.entries);
    QString out = u"\nПодсказки между записями (где подсказка → чей ключ она выдаёт; номера "
                  u"строк): %1\n"_s.arg(cues.size());
    // entryLines runs parallel to entries, so one index serves both. An entry without a recorded
    // line falls back to its 1-based position: index 4 prints as 5.
    const auto lineOf = [&bank](qsizetype entry) {
        return entry < bank.entryLines.size() ? bank.entryLines[entry] : int(entry) + 1;
    };
    for (const CrossCue &cue : cues) {
        QStringList sources;
        for (const qsizetype s : cue.sources)
            sources.append(QString::number(lineOf(s)));
        // The title and the answer go in last and in a single arg call. Text from the bank may
        // hold something like "%5", and a later arg call would take that for a place marker.
        out += u"  %1 %2 → строка %3: %4: «%5»\n"_s
                   .arg(sources.size() == 1 ? u"строка"_s : u"строки"_s, sources.join(u", "_s))
                   .arg(lineOf(cue.entry))
                   .arg(cue.title, bank.entries[cue.entry].answer);
    }
    return out;
}

void writeFaults(const QString &path, const BankFile &bank, QIODevice &err)
{
    writeText(err, faultLines(path, bank));
}

// Faults do not stop the report: it is built from the entries that were read well, and the faults
// follow on err. Only a file that cannot be loaded ends the run early, with 2. The cue warnings
// leave the exit status alone, so a bank with warnings but no faults still returns 0.
int check(const QString &path, QIODevice &out, QIODevice &err)
{
    const Expected<BankFile> loaded = loadBankFile(path);
    if (!loaded) {
        writeText(err, kProgram % u": " % loaded.error() % u".\n");
        return 2;
    }
    const BankFile &bank = loaded.value();
    // Two names are enough here, since GIFT and Moodle XML are only written and never read.
    QString report = u"Файл: %1\nФормат: %2\nКодировка: %3"_s.arg(
        shownPath(path), bank.format == BankFormat::Aiken ? u"Aiken"_s : u"TSV, шесть полей"_s,
        bankEncodingName(bank.encoding));
    if (bank.encoding == BankEncoding::Windows1251)
        report += u" (файл не в UTF-8, прочитан как Windows-1251)"_s;
    report += u'\n';
    if (!bank.faults.isEmpty()) {
        // This counts entries, not faults: 12 found and 10 kept give 2, while the closing line on
        // err gives the number of faults.
        report += u"Записей с ошибками: %1 из %2; статистика — по остальным.\n"_s
                      .arg(bank.recordCount - bank.entries.size())
                      .arg(bank.recordCount);
    }
    report += statistics(bank.entries);
    int warnings = 0;
    report += cueReport(bank.entries, warnings);
    report += crossReport(bank);
    writeText(out, report);
    writeFaults(path, bank, err);
    if (!bank.faults.isEmpty()) {
        writeText(err,
                  kProgram % u": ошибок в файле: " % QString::number(bank.faults.size()) % u".\n");
        return 1;
    }
    return 0;
}

// An empty path selects the compiled-in bank.
int exportBank(const QString &path, BankFormat format, QIODevice &out, QIODevice &err)
{
    QList<BankEntry> entries;
    if (path.isEmpty()) {
        entries = compiledBankEntries();
    } else {
        const Expected<BankFile> loaded = loadBankFile(path);
        if (!loaded) {
            writeText(err, kProgram % u": " % loaded.error() % u".\n");
            return 2;
        }
        // A single fault stops the export before anything reaches out. Otherwise the faulty
        // entries would be missing from the result without a sign of it there.
        if (!loaded.value().faults.isEmpty()) {
            writeFaults(path, loaded.value(), err);
            writeText(err, kProgram % u": файл с ошибками не выгружается.\n");
            return 1;
        }
        entries = loaded.value().entries;
    }
    // writeBank returns finished UTF-8 bytes, so they go out directly and not through writeText.
    out.write(writeBank(entries, format));
    return 0;
}

// "-hx" is the short options -h and -x, as tools read them; after "--"
// nothing is an option.
QStringList splitShortOptions(const QStringList &arguments)
{
    QStringList split;
    bool ended = false;
    for (const QString &argument : arguments) {
        // Stays true once "--" is met, and "--" itself is passed on for the parser to see. The
        // length test below leaves "-h" and a lone "-" whole.
        ended = ended || argument == u"--";
        if (!ended && argument.size() > 2 && argument.startsWith(u'-') &&
            !argument.startsWith(u"--")) {
            for (const QChar letter : argument.sliced(1))
                split.append(u"-"_s + letter);
        } else {
            split.append(argument);
        }
    }
    return split;
}

// An option's name as the fault names it: without its dashes and value.
QString optionName(const QString &written)
{
    // Turns "--colour=red" into "colour" and "-x" into "x". The text must not be empty, as
    // sliced(1) needs at least one character.
    QString name = written.sliced(written.startsWith(u"--") ? 2 : 1);
    return name.section(u'=', 0, 0);
}

} // namespace

// The format names stand here and in two error messages of runBankTool; a new format has to be
// added to all three as well as to bankFormatFromName.
QString bankToolHelp()
{
    return u"Использование: zant-test-bank check ФАЙЛ\n"
           u"               zant-test-bank export [--format ФОРМАТ] [ФАЙЛ]\n"
           u"\n"
           u"Проверяет банк вопросов преподавателя и выгружает банк в форматах систем\n"
           u"тестирования.\n"
           u"\n"
           u"  check ФАЙЛ    прочитать ФАЙЛ (TSV из шести полей или Aiken; UTF-8 с меткой\n"
           u"                BOM или без неё, Windows-1251; строки LF или CR LF) и вывести\n"
           u"                статистику, подсказки формы и подсказки между записями;\n"
           u"                каждая ошибка выводится в поток ошибок как\n"
           u"                ФАЙЛ:СТРОКА: причина\n"
           u"  export        вывести встроенный банк (или ФАЙЛ) в стандартный вывод\n"
           u"\n"
           u"Параметры:\n"
           u"  --format ФОРМАТ  tsv (по умолчанию), aiken, gift или moodle-xml\n"
           u"  -h, --help       показать эту справку\n"
           u"\n"
           u"Код выхода: 0 — без ошибок, 1 — в файле есть ошибки,\n"
           u"2 — ошибка в аргументах или файл нельзя прочитать.\n"_s;
}

int runBankTool(const QStringList &arguments, QIODevice &out, QIODevice &err)
{
    const auto usage = [&err](const QString &message) {
        writeText(err, kProgram % u": " % message % u" (справка: --help).\n");
        return 2;
    };
    const CommandLine line = CommandLine::read(
        splitShortOptions(arguments),
        {CommandLineOption::flag({u"--help"_s, u"--h"_s, u"-h"_s}),
         CommandLineOption::withValue(
             u"--format"_s, u"после --format нужен формат: tsv, aiken, gift или moodle-xml"_s)},
        true);
    // An unknown option is named first, wherever it stands, by its name alone.
    for (const CommandLine::Item &item : line.items()) {
        if (item.kind == CommandLine::Item::Kind::Unknown)
            return usage(u"неизвестный параметр «%1»"_s.arg(optionName(item.written)));
    }
    for (const CommandLine::Item &item : line.items()) {
        if (item.kind == CommandLine::Item::Kind::MissingValue)
            return usage(item.value);
    }
    if (line.isSet(u"--help")) {
        writeText(out, bankToolHelp());
        return 0;
    }
    // Kept apart from the name because the default "tsv" would hide whether the option was given,
    // and check has to refuse it even with that value.
    const bool formatGiven = line.isSet(u"--format");
    const QString formatName = formatGiven ? line.value(u"--format") : u"tsv"_s;
    const QStringList positional = line.arguments();
    if (positional.isEmpty())
        return usage(u"нужна команда check или export"_s);
    const QString &command = positional.constFirst();
    if (command == u"check") {
        if (formatGiven)
            return usage(u"--format относится только к export"_s);
        // The command itself is the first positional argument, so a size of 2 means exactly one
        // file.
        if (positional.size() != 2)
            return usage(u"check проверяет один файл: zant-test-bank check ФАЙЛ"_s);
        return check(positional[1], out, err);
    }
    if (command == u"export") {
        const std::optional<BankFormat> chosen = bankFormatFromName(formatName);
        if (!chosen)
            return usage(u"неизвестный формат «%1»: нужен tsv, aiken, gift или moodle-xml"_s.arg(
                formatName));
        if (positional.size() > 2)
            return usage(u"лишний аргумент «%1»: файл может быть только один"_s.arg(positional[2]));
        return exportBank(positional.size() == 2 ? positional[1] : QString(), *chosen, out, err);
    }
    return usage(u"неизвестная команда «%1»: нужна check или export"_s.arg(command));
}

} // namespace zant
