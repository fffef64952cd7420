/*
 * Reads question banks from TSV or Aiken text and writes them as TSV, Aiken, GIFT or Moodle XML.
 * loadBankFile fetches the bytes; readBankFile decodes them, cuts them into lines and passes these
 * to readTsv or readAiken, which fill one BankFile. A bad record does not stop the reading: its
 * faults are noted with their lines and the next record follows, and the number of records is
 * checked at the end. entries and entryLines grow together, so one index serves both. A key is
 * stored as the answer's text, and rightOption turns it back into a position when a letter or mark
 * is needed.
 */
#include "bank_files.h"

#include "bank_content.h"
#include "base/file_access.h"
#include "base/text.h"
#include "question_data.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringList>
#include <QXmlStreamWriter>
#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>

namespace zant {

using namespace Qt::StringLiterals;

namespace {

// The index is the column of the TSV line and the field number in an EntryFault: 0 is the
// question, 1 to 4 are options A to D, 5 is the answer.
constexpr std::array<const char16_t *, 6> kFieldNames = {u"вопрос",    u"вариант A", u"вариант B",
                                                         u"вариант C", u"вариант D", u"ответ"};

QString fieldName(qsizetype field)
{
    // The index is not checked, so field must be from 0 to 5.
    return QString::fromUtf16(kFieldNames[static_cast<std::size_t>(field)]);
}

// Counts from 0, so 0 is A and 3 is D. A caller that holds a field number has to subtract 1 first.
QString letterOf(qsizetype option)
{
    return QString(QChar(u'A' + static_cast<char16_t>(option)));
}

// Which members of the fault are read depends on its kind: fieldCount, field, character or
// otherField. The switch has no default, so a compiler can warn when a new kind lacks its phrase.
QString russianFaultText(const EntryFault &fault)
{
    using Kind = EntryFault::Kind;
    switch (fault.kind) {
    case Kind::EmptyLine:
        return u"пустая строка"_s;
    case Kind::CarriageReturn:
        return u"возврат каретки внутри строки: текст в несколько строк"_s;
    case Kind::InvalidUtf8:
        return u"строка не в UTF-8"_s;
    case Kind::FieldCount:
        return u"полей %1 вместо 6 (поля разделяются табуляцией)"_s.arg(fault.fieldCount);
    case Kind::EmptyText:
        return fieldName(fault.field) + u": пустой текст"_s;
    case Kind::BlankAtStart:
        return fieldName(fault.field) + u": пробел в начале"_s;
    case Kind::BlankAtEnd:
        return fieldName(fault.field) + u": пробел в конце"_s;
    case Kind::DoubleBlank:
        return fieldName(fault.field) + u": два пробела подряд"_s;
    case Kind::Character:
        // One kind, two phrases: a control character is named as such, any other as missing from
        // the encoding.
        if (isControlCharacter(fault.character))
            return fieldName(fault.field) + u": управляющий символ "_s +
                   codePointName(fault.character);
        return fieldName(fault.field) + u": символа "_s + codePointName(fault.character) +
               u" нет в Windows-1251"_s;
    case Kind::AnswerMatchesNone:
        return u"ответ не совпадает ни с одним вариантом"_s;
    case Kind::AnswerMatchesSeveral:
        return u"ответ совпадает с несколькими вариантами"_s;
    case Kind::SameOptions:
        // Field numbers become letters here: fields 1 and 3 give A and C.
        return u"варианты %1 и %2 одинаковы"_s.arg(letterOf(fault.field - 1),
                                                   letterOf(fault.otherField - 1));
    }
    return {};
}

// The 1-based line that byte offset `at` is on.
int lineOfOffset(QByteArrayView bytes, qsizetype at)
{
    return static_cast<int>(bytes.first(at).count('\n')) + 1;
}

// Every fault of an entry's six texts, not only the first that entryFault
// names: each text is checked on its own beside texts known to be good, then
// the answer against the options and the options against one another.
QList<EntryFault> entryFaults(const BankEntry &entry)
{
    using Kind = EntryFault::Kind;
    // The answer here equals option A, so the entry is valid until one text is replaced.
    static const BankEntry good{u"Вопрос"_s, u"Один"_s, u"Два"_s, u"Три"_s, u"Четыре"_s, u"Один"_s};
    // The order follows the field numbers, which lets the index be compared with fault->field
    // below.
    static constexpr std::array<QString BankEntry::*, 6> kFields = {
        &BankEntry::question, &BankEntry::optionA, &BankEntry::optionB,
        &BankEntry::optionC,  &BankEntry::optionD, &BankEntry::answer};
    const std::array<const QString *, 4> options = {&entry.optionA, &entry.optionB, &entry.optionC,
                                                    &entry.optionD};
    // Counted on the real entry, because the probes below mix its texts with the good ones and say
    // nothing about how its answer and options agree.
    const auto matches = static_cast<qsizetype>(
        std::count_if(options.begin(), options.end(),
                      [&entry](const QString *option) { return *option == entry.answer; }));
    QList<EntryFault> faults;
    for (std::size_t field = 0; field < kFields.size(); ++field) {
        // An answer that is one of the options has that option's faults.
        if (field == 5 && matches > 0)
            continue;
        BankEntry probe = good;
        // One text at a time is put among the good ones, so a fault in the question cannot hide
        // one in option C.
        probe.*kFields.at(field) = entry.*kFields.at(field);
        const std::optional<EntryFault> fault = entryFault(probe, TextCharacters::Windows1251);
        // Putting a real option A into the probe leaves the answer «Один» without its option. Such
        // mismatches come from the probe and not from the entry, so they are dropped here and
        // judged from matches and the pairs below.
        if (fault && fault->field == static_cast<qsizetype>(field) &&
            fault->kind != Kind::AnswerMatchesNone && fault->kind != Kind::AnswerMatchesSeveral &&
            fault->kind != Kind::SameOptions)
            faults.append(*fault);
    }
    if (matches == 0)
        faults.append(EntryFault{Kind::AnswerMatchesNone, 5});
    if (matches > 1)
        faults.append(EntryFault{Kind::AnswerMatchesSeveral, 5});
    // Equal pairs are named when the answer is not one of them. With B and C equal and the answer
    // A, matches is 1 and the pair is reported; with the answer B, matches is 2 and the fault
    // above already covers it.
    for (qsizetype first = 1; first <= 4; ++first) {
        for (qsizetype second = first + 1; second <= 4; ++second) {
            if (*options.at(static_cast<std::size_t>(first - 1)) ==
                    *options.at(static_cast<std::size_t>(second - 1)) &&
                matches <= 1)
                faults.append(EntryFault{Kind::SameOptions, first, second});
        }
    }
    return faults;
}

// The text of the bytes, or the fault that stops it being read.
struct DecodedText
{
    // Stays empty when fault is set.
    QString text;
    BankEncoding encoding = BankEncoding::Utf8;
    std::optional<BankFault> fault;
};

// UTF-8 is tried first because it rejects most text in other encodings, while Windows-1251 accepts
// nearly any bytes and would turn UTF-8 into wrong letters without an error.
DecodedText decodeText(QByteArrayView bytes)
{
    DecodedText out;
    const bool bom = bytes.startsWith("\xEF\xBB\xBF");
    const QByteArrayView body = bom ? bytes.sliced(3) : bytes;
    // Stateless makes a character cut off at the end of the bytes an error; otherwise the decoder
    // would wait for the rest of it.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(body);
    if (!utf8.hasError()) {
        out.text = std::move(text);
        out.encoding = bom ? BankEncoding::Utf8WithBom : BankEncoding::Utf8;
        return out;
    }
    if (bom) {
        // A byte order mark promises UTF-8: name the first line that breaks it.
        qsizetype start = 0;
        // Bytes can be cut at line feeds before decoding, since in UTF-8 that byte is never part
        // of a longer character. A new decoder for each line keeps one line's state out of the
        // next.
        while (start < body.size()) {
            qsizetype end = body.indexOf('\n', start);
            if (end < 0)
                end = body.size();
            QStringDecoder line(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            // The decoder works only when its result is taken.
            const QString decoded = line.decode(body.sliced(start, end - start));
            // Leaves start at the beginning of the broken line, which is the offset the fault's
            // line number is counted from.
            if (line.hasError())
                break;
            start = end + 1;
        }
        out.fault = BankFault{lineOfOffset(body, start), u"после метки BOM текст не в UTF-8"_s};
        return out;
    }
    // Windows-1251 decodes every byte but 0x98, which it leaves undefined.
    out.encoding = BankEncoding::Windows1251;
    if (const qsizetype at = body.indexOf('\x98'); at >= 0) {
        out.fault = BankFault{lineOfOffset(body, at),
                              u"текст не в UTF-8, а как Windows-1251 байт 0x98 не определён"_s};
        return out;
    }
    QStringDecoder cp1251("windows-1251");
    out.text = cp1251.decode(body);
    return out;
}

// The file's lines without their line ends; a last line feed ends the last
// line rather than starting an empty one.
QStringList splitLines(const QString &text)
{
    QStringList lines = text.split(u'\n');
    // "a\nb\n" splits into "a", "b" and an empty string, which is dropped. An empty text gives no
    // lines at all, while "a\n\n" keeps one empty line for the reader to judge.
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    for (QString &line : lines) {
        // Takes one carriage return, the one of a Windows line end; any other stays in the text
        // and can be reported as a fault.
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    return lines;
}

void readTsv(const QStringList &lines, BankFile &bank)
{
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int line = static_cast<int>(i) + 1;
        // Counted before the line is read, so bad lines count too and a bank with faults is not
        // also called too small because of them.
        ++bank.recordCount;
        // The line goes back to UTF-8 because readQuestionLine takes bytes, whatever encoding the
        // file had.
        auto read = readQuestionLine(lines[i].toUtf8(), TextCharacters::Windows1251);
        if (!read) {
            // A line of six fields has every fault of its texts named.
            const QStringList fields = lines[i].split(u'\t');
            // For these three kinds the fault concerns the line as a whole, so checking its fields
            // one by one would not explain it.
            const bool texts = read.error().kind != EntryFault::Kind::EmptyLine &&
                               read.error().kind != EntryFault::Kind::CarriageReturn &&
                               read.error().kind != EntryFault::Kind::InvalidUtf8 &&
                               fields.size() == 6;
            // A line with another number of fields keeps the single fault that readQuestionLine
            // gave.
            const QList<EntryFault> all = texts ? entryFaults({fields[0], fields[1], fields[2],
                                                               fields[3], fields[4], fields[5]})
                                                : QList<EntryFault>{read.error()};
            for (const EntryFault &fault : all)
                bank.faults.append({line, russianFaultText(fault)});
            continue;
        }
        bank.entries.append(std::move(read).value());
        bank.entryLines.append(line);
    }
}

bool isBlank(const QString &line)
{
    // A line of spaces or tabs separates Aiken entries just as an empty one does.
    return line.trimmed().isEmpty();
}

// "A. text" or "A) text", a blank or a TAB after the mark as Moodle reads
// it: the text, or nothing when the line is no option.
std::optional<QString> optionText(const QString &line, qsizetype option)
{
    // "A." alone is an option with an empty text, which the text check names.
    if (line.size() < 2 || line[0] != QChar(u'A' + static_cast<char16_t>(option)) ||
        (line[1] != u'.' && line[1] != u')') ||
        (line.size() > 2 && line[2] != u' ' && line[2] != u'\t'))
        return std::nullopt;
    // Three characters are skipped: letter, mark and one blank. Further blanks stay in the text
    // for the text check to find.
    return line.size() == 2 ? QString() : line.sliced(3);
}

bool looksLikeOption(const QString &line)
{
    // Accepts any of the four letters, unlike optionText, which wants one given letter. It serves
    // to tell a misplaced option from a line of running text.
    static const QRegularExpression pattern(u"^[A-D][.)]([ \t]|$)"_s);
    return pattern.match(line).hasMatch();
}

// "А. text" or "Б) text" typed with a Cyrillic letter, as a Russian
// keyboard layout gives it.
bool isCyrillicLetterMark(const QString &line)
{
    // The Cyrillic А looks the same as the Latin A but has another code, so optionText does not
    // accept it.
    return line.size() >= 2 && line[0] >= u'А' && line[0] <= u'Я' &&
           (line[1] == u'.' || line[1] == u')');
}

bool looksLikeAnswer(const QString &line)
{
    // Capitals at the very start of the line are required; "Answer:" or a leading blank does not
    // count.
    return line.startsWith(u"ANSWER:");
}

// One entry of lines [first, end): the entry or its faults. A fault in the
// entry's lines stops the reading there; past the options every fault is
// named: the answer's letter, a line too many and each text's own.
Expected<BankEntry, QList<BankFault>> readAikenEntry(const QStringList &lines, qsizetype first,
                                                     qsizetype end)
{
    // A line that is missing at the end of the file is named by the last one.
    const auto lineNumber = [&lines](qsizetype index) {
        return static_cast<int>(std::min(index, lines.size() - 1)) + 1;
    };
    // Offset 0 is the question, 1 to 4 are the options, 5 is the ANSWER line and 6 the first line
    // too many.
    const auto at = [&](qsizetype offset) { return first + offset; };

    BankEntry entry;
    entry.question = lines[first];
    // These pointers lead into the local entry, so storing through them fills it directly.
    std::array<QString *, 4> options = {&entry.optionA, &entry.optionB, &entry.optionC,
                                        &entry.optionD};
    if (looksLikeOption(entry.question) || looksLikeAnswer(entry.question))
        return QList<BankFault>{BankFault{lineNumber(first), u"запись начинается не с вопроса"_s}};
    for (qsizetype option = 0; option < 4; ++option) {
        const qsizetype index = at(option + 1);
        // A line that is no option is taken as the continuation of the text before it, so this is
        // the name of the previous text: while option C is awaited (option is 2) it is «вариант
        // B».
        const QString name = option == 0 ? u"вопрос"_s : fieldName(option);
        if (index >= end)
            return QList<BankFault>{BankFault{
                lineNumber(index), u"нет строки варианта «%1. текст»"_s.arg(letterOf(option))}};
        const std::optional<QString> text = optionText(lines[index], option);
        // Tested before the several-lines case, which would otherwise claim this line and hide the
        // real cause.
        if (!text && isCyrillicLetterMark(lines[index])) {
            return QList<BankFault>{
                BankFault{lineNumber(index),
                          u"буква варианта «%1» кириллицей: варианты обозначаются латинскими "
                          u"A, B, C, D"_s.arg(lines[index].front())}};
        }
        if (!text) {
            // Running text here means that the previous text was broken over lines; a line that is
            // a mark of another kind means that an option is missing or out of order.
            if (!looksLikeOption(lines[index]) && !looksLikeAnswer(lines[index]))
                return QList<BankFault>{
                    BankFault{lineNumber(index), name + u": текст в несколько строк"_s}};
            return QList<BankFault>{BankFault{
                lineNumber(index),
                u"ожидалась строка варианта «%1. текст» или «%1) текст»"_s.arg(letterOf(option))}};
        }
        *options[static_cast<std::size_t>(option)] = *text;
    }

    const qsizetype answerIndex = at(5);
    if (answerIndex >= end)
        return QList<BankFault>{
            BankFault{lineNumber(answerIndex), u"нет строки «ANSWER: буква»"_s}};
    const QString &answerLine = lines[answerIndex];
    if (!looksLikeAnswer(answerLine)) {
        // The same distinction after option D: running text continues D, another option mark means
        // too many options.
        if (!looksLikeOption(answerLine))
            return QList<BankFault>{
                BankFault{lineNumber(answerIndex), u"вариант D: текст в несколько строк"_s}};
        return QList<BankFault>{
            BankFault{lineNumber(answerIndex),
                      u"вариантов больше четырёх: ожидалась строка «ANSWER: буква»"_s}};
    }
    QList<BankFault> faults;
    // 7 is the length of "ANSWER:". Trimming lets "ANSWER:B" and "ANSWER:  B " both give B.
    const QString letter = answerLine.sliced(7).trimmed();
    const bool letterGood = letter.size() == 1 && letter[0] >= u'A' && letter[0] <= u'D';
    if (letterGood) {
        // The letter becomes the option's text: C minus A is 2, so the text of option C is stored
        // as the answer.
        entry.answer = *options[static_cast<std::size_t>(letter[0].unicode() - u'A')];
    } else {
        faults.append({lineNumber(answerIndex),
                       u"ответ «%1» не совпадает ни с одним вариантом: нужна буква A, B, C "
                       u"или D"_s.arg(letter)});
        // The options are still checked, beside an answer that is one of them.
        entry.answer = entry.optionA;
    }
    // Names the first extra line alone, however many follow before the blank one.
    if (end > at(6)) {
        faults.append({lineNumber(at(6)),
                       u"лишняя строка после ANSWER: записи разделяются пустой строкой"_s});
    }

    for (const EntryFault &fault : entryFaults(entry)) {
        // A fault of the answer sits on the ANSWER line, two same options on
        // the line of the second, the others on the line of their text.
        const qsizetype field =
            fault.kind == EntryFault::Kind::SameOptions ? fault.otherField : fault.field;
        const qsizetype index = field == 5 ? answerIndex : first + field;
        faults.append({lineNumber(index), russianFaultText(fault)});
    }
    // One fault is enough to give up the entry, so the caller gets either a whole entry or a list
    // with something in it.
    if (!faults.isEmpty())
        return faults;
    return entry;
}

void readAiken(const QStringList &lines, BankFile &bank)
{
    qsizetype i = 0;
    while (i < lines.size()) {
        if (isBlank(lines[i])) {
            ++i;
            continue;
        }
        // Line i is not blank, so end moves past it at least once and the outer loop is sure to
        // advance.
        qsizetype end = i;
        while (end < lines.size() && !isBlank(lines[end]))
            ++end;
        ++bank.recordCount;
        auto read = readAikenEntry(lines, i, end);
        if (!read) {
            bank.faults.append(read.error());
        } else {
            bank.entries.append(std::move(read).value());
            // The line of the question, where the entry begins.
            bank.entryLines.append(static_cast<int>(i) + 1);
        }
        i = end;
    }
}

QString giftEscaped(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // These characters have a meaning in GIFT: they mark answers, feedback, the answer block
        // and the title. The backslash is escaped too, or it would join with the next character;
        // "a=b" becomes "a\=b".
        if (c == u'~' || c == u'=' || c == u'#' || c == u'{' || c == u'}' || c == u':' ||
            c == u'\\')
            out += u'\\';
        out += c;
    }
    return out;
}

// The stream writer escapes markup in texts and attributes itself, so the texts go in as they are,
// without giftEscaped.
QByteArray writeMoodleXml(const QList<BankEntry> &entries)
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(u"quiz"_s);
    // Moodle wants the question's name inside a nested text element; the elements that also carry
    // a format attribute are written out by hand below.
    const auto textElement = [&xml](const QString &name, const QString &text) {
        xml.writeStartElement(name);
        xml.writeTextElement(u"text"_s, text);
        xml.writeEndElement();
    };
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const BankEntry &entry = entries[i];
        xml.writeStartElement(u"question"_s);
        xml.writeAttribute(u"type"_s, u"multichoice"_s);
        textElement(u"name"_s, u"Вопрос %1"_s.arg(i + 1));
        xml.writeStartElement(u"questiontext"_s);
        xml.writeAttribute(u"format"_s, u"plain_text"_s);
        xml.writeTextElement(u"text"_s, entry.question);
        xml.writeEndElement();
        xml.writeTextElement(u"single"_s, u"true"_s);
        // The letters stay where the bank puts them: option groups share
        // their order.
        xml.writeTextElement(u"shuffleanswers"_s, u"false"_s);
        xml.writeTextElement(u"answernumbering"_s, u"ABCD"_s);
        const qsizetype right = rightOption(entry);
        const std::array<const QString *, 4> options = {&entry.optionA, &entry.optionB,
                                                        &entry.optionC, &entry.optionD};
        for (qsizetype option = 0; option < 4; ++option) {
            xml.writeStartElement(u"answer"_s);
            // The fraction is a percentage of the mark: 100 for the key, 0 for the others. If the
            // answer equalled no option, right would be -1 and no option would get the mark.
            xml.writeAttribute(u"fraction"_s, option == right ? u"100"_s : u"0"_s);
            xml.writeAttribute(u"format"_s, u"plain_text"_s);
            xml.writeTextElement(u"text"_s, *options[static_cast<std::size_t>(option)]);
            xml.writeEndElement();
        }
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    return out;
}

} // namespace

// Compares whole texts, letter case and blanks included. Gives the 0-based place of the first
// equal option, or -1 when there is none; callers that turn the result into a letter need an entry
// that has one.
qsizetype rightOption(const BankEntry &entry)
{
    const std::array<const QString *, 4> options = {&entry.optionA, &entry.optionB, &entry.optionC,
                                                    &entry.optionD};
    for (qsizetype option = 0; option < 4; ++option) {
        if (*options[static_cast<std::size_t>(option)] == entry.answer)
            return option;
    }
    return -1;
}

// Judges by the first line with content: a TAB in it means TSV, none means Aiken. It can work on
// raw bytes because the TAB and the line feed are the same single bytes in UTF-8 and Windows-1251.
BankFormat detectBankFormat(QByteArrayView bytes)
{
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        const QByteArrayView line = bytes.sliced(start, end - start);
        // trimmed() also removes a carriage return, so empty Windows lines are passed over. A
        // first line that holds a byte order mark and nothing else is not content either.
        if (!line.trimmed().isEmpty() && line != "\xEF\xBB\xBF")
            return line.contains('\t') ? BankFormat::Tsv : BankFormat::Aiken;
        start = end + 1;
    }
    // A file without content counts as TSV.
    return BankFormat::Tsv;
}

BankFile readBankFile(QByteArrayView bytes)
{
    return readBankFile(bytes, detectBankFormat(bytes));
}

BankFile readBankFile(QByteArrayView bytes, BankFormat format)
{
    BankFile bank;
    bank.format = format;
    DecodedText decoded = decodeText(bytes);
    bank.encoding = decoded.encoding;
    // Without text there are no records to count, so the decoding fault is returned alone, with no
    // complaint about too few entries.
    if (decoded.fault) {
        bank.faults.append(*decoded.fault);
        return bank;
    }
    const QStringList lines = splitLines(decoded.text);
    if (format == BankFormat::Aiken)
        readAiken(lines, bank);
    else
        readTsv(lines, bank);

    if (bank.recordCount < kFewestBankEntries) {
        bank.faults.append(
            {1,
             u"записей %1, а нужно не меньше %2"_s.arg(bank.recordCount).arg(kFewestBankEntries)});
    } else if (bank.recordCount > kMostBankEntries) {
        // The line of the first entry beyond the limit, when it has none of
        // its own faults; the line of the last entry otherwise.
        const int line = bank.entryLines.size() > kMostBankEntries
                             ? bank.entryLines[kMostBankEntries]
                             : static_cast<int>(lines.size());
        bank.faults.append(
            {line,
             u"записей %1, а можно не больше %2"_s.arg(bank.recordCount).arg(kMostBankEntries)});
    }
    // A stable sort keeps the faults of one line in the order they were found, and places the
    // count fault among the others by its line.
    std::stable_sort(bank.faults.begin(), bank.faults.end(),
                     [](const BankFault &a, const BankFault &b) { return a.line < b.line; });
    return bank;
}

Expected<BankFile> loadBankFile(const QString &path)
{
    using Kind = ReadFault::Kind;
    // A teacher's own file, read only: a link to it is followed, as the
    // teacher means the file it names, and the file it names is read as any
    // regular file is, up to the limit and without waiting on a named pipe.
    const QString target = QFileInfo(path).canonicalFilePath();
    // canonicalFilePath() is empty when the file does not exist; the path as given is then tried,
    // so that the failure carries the system's own reason.
    Expected<QByteArray, ReadFault> read = readRegularFile(
        AT_FDCWD, QFile::encodeName(target.isEmpty() ? path : target), kLargestBankFile);
    if (read)
        return readBankFile(read.value());
    const ReadFault &fault = read.error();
    // CannotRead leaves the switch for the phrase after it, so the function returns a reason for
    // each kind.
    switch (fault.kind) {
    case Kind::CannotOpen:
    case Kind::Link:
        return Failure{
            u"файл «%1» не открывается: %2"_s.arg(shownPath(path), systemErrorText(fault.error))};
    case Kind::NotRegular:
        return Failure{u"«%1» — %2"_s.arg(shownPath(path), notARegularFile(fault.mode))};
    case Kind::TooLarge:
        // The size is written out in the phrase, so it has to be changed together with
        // kLargestBankFile.
        return Failure{u"файл «%1» больше 64 МиБ"_s.arg(shownPath(path))};
    case Kind::CannotRead:
        break;
    }
    return Failure{
        u"файл «%1» не читается: %2"_s.arg(shownPath(path), systemErrorText(fault.error))};
}

QByteArray writeBank(const QList<BankEntry> &entries, BankFormat format)
{
    QString out;
    switch (format) {
    case BankFormat::Tsv:
        // Nothing is escaped, so a text holding a TAB or a line feed would come out as extra
        // fields or lines.
        for (const BankEntry &e : entries) {
            out += e.question + u'\t' + e.optionA + u'\t' + e.optionB + u'\t' + e.optionC + u'\t' +
                   e.optionD + u'\t' + e.answer + u'\n';
        }
        break;
    case BankFormat::Aiken:
        for (qsizetype i = 0; i < entries.size(); ++i) {
            const BankEntry &e = entries[i];
            // The blank line goes between entries and not after the last one; readAiken needs it
            // to tell them apart.
            if (i > 0)
                out += u'\n';
            // The letter is looked up from the answer's text, so the answer must be one of the
            // four options.
            out += e.question + u"\nA. "_s + e.optionA + u"\nB. "_s + e.optionB + u"\nC. "_s +
                   e.optionC + u"\nD. "_s + e.optionD + u"\nANSWER: "_s + letterOf(rightOption(e)) +
                   u'\n';
        }
        break;
    case BankFormat::Gift:
        for (qsizetype i = 0; i < entries.size(); ++i) {
            const BankEntry &e = entries[i];
            if (i > 0)
                out += u'\n';
            // The title stands between double colons, which is why a colon in the question is
            // escaped.
            out += u"::Вопрос %1::"_s.arg(i + 1) + giftEscaped(e.question) + u" {\n"_s;
            const qsizetype right = rightOption(e);
            const std::array<const QString *, 4> options = {&e.optionA, &e.optionB, &e.optionC,
                                                            &e.optionD};
            for (qsizetype option = 0; option < 4; ++option) {
                // In GIFT "=" marks the right answer and "~" a wrong one.
                out += (option == right ? u"="_s : u"~"_s) +
                       giftEscaped(*options[static_cast<std::size_t>(option)]) + u'\n';
            }
            out += u"}\n"_s;
        }
        break;
    case BankFormat::MoodleXml:
        // Returns at once because the XML writer already produces bytes; the other formats build a
        // QString that is encoded at the end.
        return writeMoodleXml(entries);
    }
    // The result is UTF-8 without a byte order mark, whatever encoding the bank was read from.
    return out.toUtf8();
}

std::optional<BankFormat> bankFormatFromName(const QString &name)
{
    // Asks bankFormatName for each name, so the two directions cannot drift apart. The match is
    // exact, so "TSV" gives nothing.
    for (const BankFormat format :
         {BankFormat::Tsv, BankFormat::Aiken, BankFormat::Gift, BankFormat::MoodleXml}) {
        if (name == bankFormatName(format))
            return format;
    }
    return std::nullopt;
}

QString bankFormatName(BankFormat format)
{
    switch (format) {
    case BankFormat::Tsv:
        return u"tsv"_s;
    case BankFormat::Aiken:
        return u"aiken"_s;
    case BankFormat::Gift:
        return u"gift"_s;
    case BankFormat::MoodleXml:
        return u"moodle-xml"_s;
    }
    return {};
}

QString faultLines(const QString &path, const BankFile &bank)
{
    QString lines;
    // One line per fault in the path:line: reason form of compilers, for example "bank.tsv:12:
    // пустая строка".
    for (const BankFault &fault : bank.faults)
        lines += path % u':' % QString::number(fault.line) % u": " % fault.reason % u'\n';
    return lines;
}

QString bankEncodingName(BankEncoding encoding)
{
    switch (encoding) {
    case BankEncoding::Utf8:
        return u"UTF-8"_s;
    case BankEncoding::Utf8WithBom:
        return u"UTF-8 с меткой BOM"_s;
    case BankEncoding::Windows1251:
        return u"Windows-1251"_s;
    }
    return {};
}

QList<BankEntry> compiledBankEntries()
{
    // buildQuestionBank appends, so it is given a new, empty bank; the list then has the same
    // indexes as the compiled-in content.
    QuestionBank bank;
    buildQuestionBank(bank);
    QList<BankEntry> entries;
    for (qsizetype i = 0; i < bank.size(); ++i)
        entries.append(bank.entryAt(i));
    return entries;
}

} // namespace zant
