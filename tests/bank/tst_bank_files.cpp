/*
 * Tests reading, writing and cue measurement of question banks, both through the library calls and
 * through the command-line tool. Small banks are built in memory as TSV or Aiken text, encoded,
 * and passed to readBankFile, whose faults and entries are compared with exact expected lists. The
 * cue rules are checked against check_cues.py, whose printed report is parsed back into the C++
 * result types. The tool is run as a child process on files in a temporary folder, and its exit
 * status and both output streams are checked. The test functions share only the constants and
 * helpers at the top, so they do not depend on one another's order.
 */
#include "bank/bank_cues.h"
#include "bank/bank_files.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

using namespace zant;

namespace zant {
// How QCOMPARE shows a fault.
char *toString(const BankFault &fault)
{
    // QTest::toString returns a new character array that QCOMPARE frees after printing. The
    // overload has to live in namespace zant, because Qt Test finds it through the namespace of
    // its argument.
    return QTest::toString(QString::number(fault.line) + u": "_s + fault.reason);
}

// Prints a cue as rule, source entries and target, for example "stem holds a key: 1 -> 0". The
// title is left out, so two cues that differ only in title look the same in a failure message.
char *toString(const CrossCue &cue)
{
    QStringList sources;
    for (const qsizetype s : cue.sources)
        sources.append(QString::number(s));
    return QTest::toString(cue.rule + u": "_s + sources.join(u", "_s) + u" -> "_s +
                           QString::number(cue.entry));
}
} // namespace zant

namespace {

// Paths start from the source folder fixed at build time, so the tests do not depend on the folder
// they are started from.
const QString kRealBank = QStringLiteral(ZANT_SOURCE_DIR "/bank/questions.tsv");
const QString kCrossFixture = QStringLiteral(ZANT_SOURCE_DIR "/tests/bank/cue_fixture_cross.tsv");

QByteArray utf8(const QString &text)
{
    return text.toUtf8();
}

// The encoder is looked up by name because QStringConverter's own list of encodings covers only
// the Unicode forms, Latin-1 and the system's encoding.
QByteArray cp1251(const QString &text)
{
    QStringEncoder encoder("windows-1251");
    return encoder.encode(text);
}

// A file that cannot be opened gives the same empty array as an empty file. readBankFile turns
// that into a fault about 0 entries, so a missing bank still fails a test that expects no faults.
QByteArray readWhole(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A short write counts as failure. The QFile is closed when it goes out of scope, so buffered
// bytes have reached the file before the tool is started on it.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Joins six fields with tabs and ends the line. The answer field repeats the text of the right
// option rather than its letter. Nothing is checked here, which lets the tests build faulty lines
// with it.
QString tsvLine(const QString &question, const QString &a, const QString &b, const QString &c,
                const QString &d, const QString &answer)
{
    return question + u'\t' + a + u'\t' + b + u'\t' + c + u'\t' + d + u'\t' + answer + u'\n';
}

// The answer "нет" is the second option, so this entry has the letter B. The tool tests rely on
// that when they look for "ANSWER: B".
const QString kGoodTsv =
    tsvLine(u"Первый вопрос?"_s, u"да"_s, u"нет"_s, u"может быть"_s, u"не знаю"_s, u"нет"_s);

// The same entry in Aiken form. It takes exactly six lines with a closing line feed, and the line
// numbers expected in the Aiken tests are counted from that.
const QString kGoodAiken = u"Первый вопрос?\nA. да\nB. нет\nC. может быть\nD. не знаю\n"
                           u"ANSWER: B\n"_s;

// The two entries every reading case below must give.
const QList<BankEntry> kTwoEntries = {
    {u"Первый вопрос?"_s, u"да"_s, u"нет"_s, u"может быть"_s, u"не знаю"_s, u"нет"_s},
    {u"Второй «вопрос» (с кавычками) – Latin ok?"_s, u"A"_s, u"B"_s, u"№ 5"_s, u"€ 10"_s, u"№ 5"_s},
};

// What one run of the tool left behind. A status of -1 means it did not start, did not finish in
// time or crashed; the tests expect only 0, 1 or 2, so such a run fails them.
struct Run
{
    int status = -1;
    QByteArray out;
    QString err;
};

Run runTool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(ZANT_BANK_TOOL), arguments);
    Run run;
    // waitForFinished also returns false when the program could not be started. After a timeout
    // the QProcess destructor kills the child, so a hanging tool costs 30 seconds and does not
    // outlive the call.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.status = process.exitCode();
    // Standard output stays as raw bytes because exports are compared byte for byte. Standard
    // error is only ever compared as text, so it is decoded at once.
    run.out = process.readAllStandardOutput();
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// The "rule  strict  split" lines of check_cues.py's report.
QHash<QString, std::pair<int, double>> scriptFigures(const QString &path, int &longest)
{
    QProcess process;
    process.start(QStringLiteral(ZANT_PYTHON),
                  {QStringLiteral(ZANT_SOURCE_DIR "/bank/check_cues.py"), path});
    QHash<QString, std::pair<int, double>> figures;
    // On failure the table is empty and longest is left alone. The caller starts longest at -1,
    // which no count can equal.
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return figures;
    // The name is matched lazily, so it may contain blanks while the padding and the last two
    // columns stay out of it: "some rule   12   30.4" gives "some rule", 12 and 30.4. The second
    // figure must have exactly one decimal, which keeps other report lines from matching.
    static const QRegularExpression rule(u"^(\\S.*?)\\s+(\\d+)\\s+(\\d+\\.\\d)$"_s);
    static const QRegularExpression key(u"^key strictly longest\\s+(\\d+)\\s*$"_s);
    const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n');
    for (const QString &line : lines) {
        if (const auto m = key.match(line); m.hasMatch())
            longest = m.captured(1).toInt();
        else if (const auto r = rule.match(line); r.hasMatch())
            figures.insert(r.captured(1), {r.captured(2).toInt(), r.captured(3).toDouble()});
    }
    return figures;
}

// The cross-entry findings of check_cues.py's report, "rule: 1, 2 -> 3".
QList<CrossCue> scriptCrossCues(const QString &path)
{
    QProcess process;
    process.start(QStringLiteral(ZANT_PYTHON),
                  {QStringLiteral(ZANT_SOURCE_DIR "/bank/check_cues.py"), path});
    QList<CrossCue> cues;
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return cues;
    // Matches from the start of the line up to the opening quote of the title: "  stem holds a
    // key: 1 -> 0: «" gives the rule, source 1 and entry 0. The title itself is not captured, so a
    // cue built here has an empty one, and callers clear the titles on the C++ side before
    // comparing.
    static const QRegularExpression finding(u"^  ([a-z ]+): ([\\d, ]+) -> (\\d+): «"_s);
    const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n');
    for (const QString &line : lines) {
        const auto m = finding.match(line);
        if (!m.hasMatch())
            continue;
        CrossCue cue;
        cue.rule = m.captured(1);
        for (const QString &n : m.captured(2).split(u", "_s))
            cue.sources.append(n.toLongLong());
        cue.entry = m.captured(3).toLongLong();
        cues.append(cue);
    }
    return cues;
}

// Undoes GIFT escaping by dropping a backslash and keeping the character after it, so "a\:b"
// becomes "a:b".
QString giftUnescaped(QStringView text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Stepping over the backslash here means the next character is copied without being
        // examined, so an escaped backslash does not start a second escape. A lone backslash at
        // the end of the text is kept.
        if (text[i] == u'\\' && i + 1 < text.size())
            ++i;
        out += text[i];
    }
    return out;
}

} // namespace

// Qt Test runs the private slots in the order declared. A slot whose name ends in _data is not a
// test: it fills the rows for the slot of the same name, which then runs once for each row. A new
// test must be declared here to be run.
class TestBankFiles : public QObject
{
    Q_OBJECT

private slots:
    void faults_data();
    void faults();
    void everyFaultIsReported();
    void everyFaultOfAnEntry_data();
    void everyFaultOfAnEntry();
    void reading_data();
    void reading();
    void roundTrip_data();
    void roundTrip();
    void giftIsWellFormed();
    void moodleXmlHoldsTheBank();
    void cueFiguresMatchTheScript_data();
    void cueFiguresMatchTheScript();
    void crossCuesMatchTheScript_data();
    void crossCuesMatchTheScript();
    void crossCuesOfTheFixture();
    void tool_data();
    void tool();
    void toolReadsTheFileALinkNames_data();
    void toolReadsTheFileALinkNames();
    void exportOfTheBankIsQuestionsTsv();
};

// Builds files that hold exactly one fault. The faulty entry mostly stands between two good ones,
// so that the minimum of two entries is met and does not add a fault of its own.
void TestBankFiles::faults_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("reason");

    const QString good = kGoodTsv;
    const auto tsv = [&good](const QString &bad) { return utf8(good + bad + good); };
    QTest::newRow("tsv answer matches no option")
        << tsv(tsvLine(u"В?"_s, u"а"_s, u"б"_s, u"в"_s, u"г"_s, u"д"_s)) << 2
        << u"ответ не совпадает ни с одним вариантом"_s;
    // Options A and B are equal here and the answer matches both. Only the ambiguous answer is
    // expected, not a second fault about equal options.
    QTest::newRow("tsv answer matches two options")
        << tsv(tsvLine(u"В?"_s, u"а"_s, u"а"_s, u"в"_s, u"г"_s, u"а"_s)) << 2
        << u"ответ совпадает с несколькими вариантами"_s;
    // The equal options B and D do not include the answer "а", so in this case the pair itself is
    // reported.
    QTest::newRow("tsv duplicate option")
        << tsv(tsvLine(u"В?"_s, u"а"_s, u"б"_s, u"в"_s, u"б"_s, u"а"_s)) << 2
        << u"варианты B и D одинаковы"_s;
    QTest::newRow("tsv empty option")
        << tsv(tsvLine(u"В?"_s, u"а"_s, u"б"_s, QString(), u"г"_s, u"а"_s)) << 2
        << u"вариант C: пустой текст"_s;
    QTest::newRow("tsv multi-line text")
        << tsv(tsvLine(u"В?\rещё"_s, u"а"_s, u"б"_s, u"в"_s, u"г"_s, u"а"_s)) << 2
        << u"возврат каретки внутри строки: текст в несколько строк"_s;
    QTest::newRow("tsv character Windows-1251 lacks")
        << tsv(tsvLine(u"В?"_s, u"а"_s, u"б ✓"_s, u"в"_s, u"г"_s, u"а"_s)) << 2
        << u"вариант B: символа U+2713 нет в Windows-1251"_s;
    QTest::newRow("tsv control character")
        << tsv(tsvLine(u"В?"_s, u"а"_s, u"б"_s, u"в\x01"_s, u"г"_s, u"а"_s)) << 2
        << u"вариант C: управляющий символ U+0001"_s;
    QTest::newRow("tsv five fields")
        << tsv(u"В?\tа\tб\tв\tа\n"_s) << 2 << u"полей 5 вместо 6 (поля разделяются табуляцией)"_s;
    QTest::newRow("tsv empty line") << tsv(u"\n"_s) << 2 << u"пустая строка"_s;
    QTest::newRow("tsv one entry") << utf8(good) << 1 << u"записей 1, а нужно не меньше 2"_s;
    QTest::newRow("empty file") << QByteArray() << 1 << u"записей 0, а нужно не меньше 2"_s;
    // The fault stands on the line of the first entry past the limit of 10,000.
    QTest::newRow("tsv 10,001 entries")
        << utf8(good.repeated(10'001)) << 10'001 << u"записей 10001, а можно не больше 10000"_s;
    QTest::newRow("byte 0x98, not UTF-8")
        << (utf8(good) + cp1251(u"Вопрос?\tа\tб\tв\tг\tа\n"_s).replace("?", "\x98") + utf8(good))
        << 2 << u"текст не в UTF-8, а как Windows-1251 байт 0x98 не определён"_s;
    // The mark declares UTF-8, so here there is no falling back to Windows-1251: the line that
    // does not decode is reported instead.
    QTest::newRow("BOM then not UTF-8") << (QByteArray("\xEF\xBB\xBF") + utf8(good) + cp1251(good))
                                        << 2 << u"после метки BOM текст не в UTF-8"_s;

    const auto aiken = [](const QString &bad) {
        return utf8(kGoodAiken + u'\n' + bad + u"\n\n"_s + kGoodAiken);
    };
    QTest::newRow("aiken answer matches no option")
        << aiken(u"В?\nA. а\nB. б\nC. в\nD. г\nANSWER: E"_s) << 13
        << u"ответ «E» не совпадает ни с одним вариантом: нужна буква A, B, C или D"_s;
    QTest::newRow("aiken duplicate option")
        << aiken(u"В?\nA. а\nB. б\nC) а\nD. г\nANSWER: B"_s) << 11 << u"варианты A и C одинаковы"_s;
    QTest::newRow("aiken empty option")
        << aiken(u"В?\nA. а\nB.\nC. в\nD. г\nANSWER: A"_s) << 10 << u"вариант B: пустой текст"_s;
    QTest::newRow("aiken multi-line question")
        << aiken(u"В?\nещё строка\nA. а\nB. б\nC. в\nD. г\nANSWER: A"_s) << 9
        << u"вопрос: текст в несколько строк"_s;
    QTest::newRow("aiken multi-line option")
        << aiken(u"В?\nA. а\nB. б\nи дальше\nC. в\nD. г\nANSWER: A"_s) << 11
        << u"вариант B: текст в несколько строк"_s;
    QTest::newRow("aiken multi-line last option")
        << aiken(u"В?\nA. а\nB. б\nC. в\nD. г\nи дальше\nANSWER: A"_s) << 13
        << u"вариант D: текст в несколько строк"_s;
    QTest::newRow("aiken character Windows-1251 lacks")
        << aiken(u"В ✓?\nA. а\nB. б\nC. в\nD. г\nANSWER: A"_s) << 8
        << u"вопрос: символа U+2713 нет в Windows-1251"_s;
    QTest::newRow("aiken Cyrillic letter")
        << aiken(u"В?\nA. а\nВ. б\nC. в\nD. г\nANSWER: A"_s) << 10
        << u"буква варианта «В» кириллицей: варианты обозначаются латинскими A, B, C, D"_s;
    QTest::newRow("aiken no answer line")
        << aiken(u"В?\nA. а\nB. б\nC. в\nD. г"_s) << 13 << u"нет строки «ANSWER: буква»"_s;
    QTest::newRow("aiken three options") << aiken(u"В?\nA. а\nB. б\nC. в\nANSWER: A"_s) << 12
                                         << u"ожидалась строка варианта «D. текст» или «D) "
                                            u"текст»"_s;
    QTest::newRow("aiken no blank line between entries")
        << aiken(u"В?\nA. а\nB. б\nC. в\nD. г\nANSWER: A\nЕщё вопрос?"_s) << 14
        << u"лишняя строка после ANSWER: записи разделяются пустой строкой"_s;
    QTest::newRow("aiken one entry")
        << utf8(kGoodAiken) << 1 << u"записей 1, а нужно не меньше 2"_s;
}

void TestBankFiles::faults()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, line);
    QFETCH(QString, reason);
    const BankFile bank = readBankFile(bytes);
    // The whole list is compared, so a second fault following from the first fails the test just
    // as a missing one does.
    QCOMPARE(bank.faults, (QList<BankFault>{{line, reason}}));
}

// One pass names every faulty entry, in line order, and keeps the good ones.
void TestBankFiles::everyFaultIsReported()
{
    const QString bad = tsvLine(u"В?"_s, u"а"_s, u"б"_s, u"в"_s, u"г"_s, u"д"_s);
    const BankFile tsv = readBankFile(utf8(kGoodTsv + bad + kGoodTsv + bad + kGoodTsv));
    QCOMPARE(tsv.faults.size(), 2);
    QCOMPARE(tsv.faults[0].line, 2);
    QCOMPARE(tsv.faults[1].line, 4);
    QCOMPARE(tsv.entries.size(), 3);
    QCOMPARE(tsv.entryLines, (QList<int>{1, 3, 5}));

    const BankFile aiken = readBankFile(utf8(kGoodAiken + u"\nВ?\nA. а\nB. б\n\n"_s + kGoodAiken +
                                             u"\nВ?\nA. а\nB. а\nC. в\nD. "
                                             u"г\nANSWER: A\n"_s));
    QCOMPARE(aiken.faults, (QList<BankFault>{{11, u"нет строки варианта «C. текст»"_s},
                                             {24, u"ответ совпадает с несколькими вариантами"_s}}));
    QCOMPARE(aiken.entries.size(), 2);
}

void TestBankFiles::everyFaultOfAnEntry_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<BankFault>>("expected");

    const QString good = kGoodTsv;
    // Faults on the same line keep a fixed order: those of the texts first, in field order, then
    // the one about the answer.
    QTest::newRow("tsv blank at the end beside a wrong answer")
        << utf8(good + tsvLine(u"В? "_s, u"а"_s, u"б"_s, u"в"_s, u"г"_s, u"д"_s) + good)
        << QList<BankFault>{{2, u"вопрос: пробел в конце"_s},
                            {2, u"ответ не совпадает ни с одним вариантом"_s}};
    // B and C are both "б", which is also the answer, so the pair shows up only as an ambiguous
    // answer. The empty A and the double blank in D are reported before it.
    QTest::newRow("tsv two texts and two same options")
        << utf8(good + tsvLine(u"В?"_s, QString(), u"б"_s, u"б"_s, u"г  д"_s, u"б"_s) + good)
        << QList<BankFault>{{2, u"вариант A: пустой текст"_s},
                            {2, u"вариант D: два пробела подряд"_s},
                            {2, u"ответ совпадает с несколькими вариантами"_s}};
    QTest::newRow("aiken blank at the end beside a wrong ANSWER")
        << utf8(kGoodAiken + u"\nВ?\nA. а\nB. б \nC. в\nD. г\nANSWER: E\n\n"_s + kGoodAiken)
        << QList<BankFault>{
               {10, u"вариант B: пробел в конце"_s},
               {13, u"ответ «E» не совпадает ни с одним вариантом: нужна буква A, B, C или D"_s}};
    QTest::newRow("aiken same options and a line too many")
        << utf8(kGoodAiken + u"\nВ?\nA. а\nB. б\nC. а\nD. г\nANSWER: B\nЕщё?\n\n"_s + kGoodAiken)
        << QList<BankFault>{
               {11, u"варианты A и C одинаковы"_s},
               {14, u"лишняя строка после ANSWER: записи разделяются пустой строкой"_s}};
}

// An entry with several faults has each named, not only the first.
void TestBankFiles::everyFaultOfAnEntry()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QList<BankFault>, expected);
    const BankFile bank = readBankFile(bytes);
    QCOMPARE(bank.faults, expected);
    // The faulty entry is left out while the good ones on either side of it are kept.
    QCOMPARE(bank.entries.size(), 2);
}

// Writes the same two entries in many forms that must read alike. Their texts include №, €,
// guillemets and a dash, which are outside ASCII but exist in Windows-1251, so one set of entries
// serves all the encodings.
void TestBankFiles::reading_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("encoding");

    QString tsv;
    QString aiken;
    for (const BankEntry &e : kTwoEntries) {
        tsv += tsvLine(e.question, e.optionA, e.optionB, e.optionC, e.optionD, e.answer);
        // An entry is added without a closing line feed, so two are needed before the next one:
        // the first ends the ANSWER line and the second makes the blank line.
        if (!aiken.isEmpty())
            aiken += u"\n\n"_s;
        // Uses "A)" and "B." marks within one entry. The letter is counted from A: "нет" is the
        // second option of the first entry, so 'A' + 1 gives B, and "№ 5" gives C in the second.
        aiken += e.question + u"\nA) "_s + e.optionA + u"\nB. "_s + e.optionB + u"\nC. "_s +
                 e.optionC + u"\nD) "_s + e.optionD + u"\nANSWER: "_s +
                 QChar(u'A' + static_cast<char16_t>(rightOption(e)));
    }
    aiken += u'\n';
    // Moodle takes a TAB after the mark as well as a blank.
    QString tabbed;
    for (const BankEntry &e : kTwoEntries) {
        tabbed += e.question + u"\nA)\t"_s + e.optionA + u"\nB.\t"_s + e.optionB + u"\nC. "_s +
                  e.optionC + u"\nD)\t"_s + e.optionD + u"\nANSWER: "_s +
                  QChar(u'A' + static_cast<char16_t>(rightOption(e))) + u"\n\n"_s;
    }
    const QByteArray bom = "\xEF\xBB\xBF";
    // The text is taken by value because replace changes it in place, and the line feed versions
    // are still needed.
    const auto crlf = [](QString text) { return text.replace(u"\n"_s, u"\r\n"_s); };
    const int t = int(BankFormat::Tsv);
    const int a = int(BankFormat::Aiken);
    const int plain = int(BankEncoding::Utf8);
    const int withBom = int(BankEncoding::Utf8WithBom);
    const int windows = int(BankEncoding::Windows1251);
    QTest::newRow("tsv utf-8") << utf8(tsv) << t << plain;
    QTest::newRow("tsv utf-8 crlf") << utf8(crlf(tsv)) << t << plain;
    QTest::newRow("tsv bom crlf") << bom + utf8(crlf(tsv)) << t << withBom;
    // Nothing in these bytes names the encoding. The Cyrillic letters are not valid UTF-8 when
    // written in Windows-1251, and that is what tells the two apart.
    QTest::newRow("tsv windows-1251") << cp1251(tsv) << t << windows;
    QTest::newRow("tsv windows-1251 crlf") << cp1251(crlf(tsv)) << t << windows;
    QTest::newRow("tsv no last line feed") << utf8(tsv.chopped(1)) << t << plain;
    QTest::newRow("aiken utf-8") << utf8(aiken) << a << plain;
    QTest::newRow("aiken bom") << bom + utf8(aiken) << a << withBom;
    QTest::newRow("aiken windows-1251 crlf") << cp1251(crlf(aiken)) << a << windows;
    QTest::newRow("aiken tab after the mark") << utf8(tabbed) << a << plain;
    // Blank lines before, between and after entries are ignored, and a line holding a single blank
    // counts as blank too.
    QTest::newRow("aiken extra blank lines") << utf8(u"\n\n"_s + aiken + u"\n \n"_s) << a << plain;
}

// readBankFile gets nothing but the bytes, so the format and the encoding checked here were worked
// out from the content.
void TestBankFiles::reading()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, format);
    QFETCH(int, encoding);
    const BankFile bank = readBankFile(bytes);
    QCOMPARE(bank.faults, QList<BankFault>());
    QCOMPARE(int(bank.format), format);
    QCOMPARE(int(bank.encoding), encoding);
    QCOMPARE(bank.entries, kTwoEntries);
}

void TestBankFiles::roundTrip_data()
{
    QTest::addColumn<int>("format");
    QTest::newRow("tsv") << int(BankFormat::Tsv);
    QTest::newRow("aiken") << int(BankFormat::Aiken);
}

void TestBankFiles::roundTrip()
{
    QFETCH(int, format);
    const QList<BankEntry> compiled = compiledBankEntries();
    // Pins the size of the compiled bank, so that an empty list could not pass the comparison
    // below. When entries are added or removed, this number and the figures in
    // exportOfTheBankIsQuestionsTsv have to change with them.
    QCOMPARE(compiled.size(), 112);
    const BankFile back = readBankFile(writeBank(compiled, BankFormat(format)));
    QCOMPARE(back.faults, QList<BankFault>());
    QCOMPARE(int(back.format), format);
    QCOMPARE(back.entries, compiled);
}

// Each question: "::Вопрос N::text {", one "=" line, three "~" lines, "}".
void TestBankFiles::giftIsWellFormed()
{
    const QList<BankEntry> compiled = compiledBankEntries();
    const QString gift = QString::fromUtf8(writeBank(compiled, BankFormat::Gift));
    // Questions are separated by one blank line with none after the last, so the number of blocks
    // equals the number of questions. Only the last block keeps a closing line feed, which is
    // trimmed off below.
    const QStringList blocks = gift.split(u"\n\n"_s);
    QCOMPARE(blocks.size(), compiled.size());
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        const QStringList lines = blocks[i].trimmed().split(u'\n');
        QCOMPARE(lines.size(), 6);
        const QString head = u"::Вопрос %1::"_s.arg(i + 1);
        QVERIFY(lines[0].startsWith(head));
        QVERIFY(lines[0].endsWith(u" {"_s));
        // Cuts off the numbered title in front and the two characters " {" at the end before
        // undoing the escapes.
        QCOMPARE(giftUnescaped(lines[0].sliced(head.size()).chopped(2)), compiled[i].question);
        QCOMPARE(lines[5], u"}"_s);
        const QStringList options = {compiled[i].optionA, compiled[i].optionB, compiled[i].optionC,
                                     compiled[i].optionD};
        for (qsizetype k = 0; k < 4; ++k) {
            const QString &line = lines[k + 1];
            const bool right = options[k] == compiled[i].answer;
            // The mark is the first character and is not escaped, unlike an equals sign or tilde
            // that belongs to the option's text.
            QCOMPARE(line.front(), right ? u'=' : u'~');
            QCOMPARE(giftUnescaped(QStringView(line).sliced(1)), options[k]);
        }
    }
    // The marks GIFT gives a meaning are escaped in the texts.
    const QByteArray special = writeBank(
        {{u"a:b {c}?"_s, u"=x"_s, u"~y"_s, u"#z"_s, u"\\w"_s, u"=x"_s}}, BankFormat::Gift);
    // The right option "=x" becomes "=\=x": the first sign is the mark and the second is text. In
    // the same way "~y" becomes "~\~y", and the backslash in "\w" is itself doubled.
    QCOMPARE(special, QByteArray("::Вопрос 1::a\\:b \\{c\\}? {\n=\\=x\n~\\~y\n~\\#z\n~\\\\w\n}\n"));
}

// Rebuilds the entries from the XML with a stream reader. Flags record whether the reader is
// inside a question text or an answer, because the text itself sits in a nested "text" element
// that has the same name in both places.
void TestBankFiles::moodleXmlHoldsTheBank()
{
    const QList<BankEntry> compiled = compiledBankEntries();
    QXmlStreamReader xml(writeBank(compiled, BankFormat::MoodleXml));
    QList<BankEntry> read;
    BankEntry entry;
    QStringList options;
    bool inQuestionText = false;
    bool rightAnswer = false;
    bool inAnswer = false;
    QString element;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            element = xml.name().toString();
            if (element == u"question") {
                QCOMPARE(xml.attributes().value(u"type"_s), u"multichoice"_s);
                // Starting afresh with each question keeps a missing text or answer from being
                // hidden by the one before.
                entry = {};
                options.clear();
            } else if (element == u"questiontext") {
                inQuestionText = true;
            } else if (element == u"answer") {
                const QString fraction = xml.attributes().value(u"fraction"_s).toString();
                QVERIFY(fraction == u"100" || fraction == u"0");
                rightAnswer = fraction == u"100";
                inAnswer = true;
            } else if (element == u"text") {
                // This also consumes the closing tag of the text element, so the end branch below
                // does not see it. A text outside both flagged elements is read and dropped.
                const QString text = xml.readElementText();
                if (inQuestionText)
                    entry.question = text;
                if (inAnswer)
                    options.append(text);
                if (inAnswer && rightAnswer)
                    entry.answer = text;
            }
        } else if (xml.isEndElement()) {
            if (xml.name() == u"questiontext") {
                inQuestionText = false;
            } else if (xml.name() == u"answer") {
                rightAnswer = false;
                inAnswer = false;
            } else if (xml.name() == u"question") {
                // Must come before the indexing below, which needs four options.
                QCOMPARE(options.size(), 4);
                entry.optionA = options[0];
                entry.optionB = options[1];
                entry.optionC = options[2];
                entry.optionD = options[3];
                read.append(entry);
            }
        }
    }
    // Malformed XML also makes atEnd() true and ends the loop, so only this check tells a broken
    // document from a complete one.
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(read, compiled);
}

void TestBankFiles::cueFiguresMatchTheScript_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("the real bank") << kRealBank;
    QTest::newRow("long keys") << QStringLiteral(ZANT_SOURCE_DIR
                                                 "/tests/bank/cue_fixture_long_keys.tsv");
}

// check_cues.py and the C++ rules give the same figures, rule by rule.
void TestBankFiles::cueFiguresMatchTheScript()
{
    QFETCH(QString, path);
    int scriptLongest = -1;
    const auto script = scriptFigures(path, scriptLongest);
    const BankFile bank = readBankFile(readWhole(path));
    QCOMPARE(bank.faults, QList<BankFault>());
    const CueFigures figures = measureCues(bank.entries);
    // With equal sizes, finding the C++ rules in the script's table one by one also shows that the
    // script has no rule the C++ side lacks.
    QCOMPARE(script.size(), figures.rules.size());
    for (const CueFigure &figure : figures.rules) {
        QVERIFY2(script.contains(figure.rule), qPrintable(figure.rule));
        QCOMPARE(figure.strict, script[figure.rule].first);
        // The script prints one decimal.
        QCOMPARE(QString::number(figure.split, 'f', 1),
                 QString::number(script[figure.rule].second, 'f', 1));
    }
    QCOMPARE(figures.keyStrictlyLongest, scriptLongest);
}

void TestBankFiles::crossCuesMatchTheScript_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("the real bank") << kRealBank;
    QTest::newRow("cross cues") << kCrossFixture;
}

// check_cues.py and the C++ rules find the same cues across entries.
void TestBankFiles::crossCuesMatchTheScript()
{
    QFETCH(QString, path);
    const QList<CrossCue> script = scriptCrossCues(path);
    const BankFile bank = readBankFile(readWhole(path));
    // Cues refer to entries by position, and readBankFile leaves faulty entries out. A fault would
    // therefore shift the numbers against the script's.
    QCOMPARE(bank.faults, QList<BankFault>());
    QList<CrossCue> found = findCrossCues(bank.entries);
    for (CrossCue &cue : found)
        cue.title.clear();
    // The comparison is sensitive to order, so both sides must also list their findings in the
    // same sequence.
    QCOMPARE(found, script);
}

// Each rule fires where the fixture sets it up, and nowhere else: 1's question
// names 0's key, 3's question holds the roots of 2's key, and 4 and 5 share
// three options, the key of each being the one the other lacks.
void TestBankFiles::crossCuesOfTheFixture()
{
    const BankFile bank = readBankFile(readWhole(kCrossFixture));
    QCOMPARE(bank.faults, QList<BankFault>());
    QList<CrossCue> found = findCrossCues(bank.entries);
    for (CrossCue &cue : found)
        cue.title.clear();
    // Entries are counted from 0. The sibling rule fires twice for one pair, since 4 gives away 5
    // just as 5 gives away 4.
    const QList<CrossCue> expected = {
        {u"stem holds a key"_s, {}, {1}, 0},
        {u"key roots in a stem"_s, {}, {3}, 2},
        {u"key unseen among siblings"_s, {}, {5}, 4},
        {u"key unseen among siblings"_s, {}, {4}, 5},
    };
    QCOMPARE(found, expected);
}

// In these rows status 0 means success, 1 a bank with faults, and 2 a wrong command line or a file
// that cannot be opened. A non-empty stderrLine must be a whole line of standard error and an
// empty one means that stream must stay empty. stdoutLine is only a fragment to look for, and when
// empty standard output is not checked.
void TestBankFiles::tool_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("stderrLine");
    QTest::addColumn<QString>("stdoutLine");

    const QString bad = tsvLine(u"В?"_s, u"а"_s, u"б"_s, u"в"_s, u"г"_s, u"д"_s);
    const QByteArray faulty = utf8(kGoodTsv + kGoodTsv + bad);
    const QByteArray good = utf8(kGoodTsv + kGoodTsv);
    // FILE stands for the fixture's path.
    QTest::newRow("check good") << QStringList{u"check"_s, u"FILE"_s} << good << 0 << QString()
                                << u"Записей: 2"_s;
    // The count covers the accepted entries only: two good ones, with the third at fault.
    QTest::newRow("check faulty") << QStringList{u"check"_s, u"FILE"_s} << faulty << 1
                                  << u"FILE:3: ответ не совпадает ни с одним вариантом"_s
                                  << u"Записей: 2"_s;
    QTest::newRow("check windows-1251")
        << QStringList{u"check"_s, u"FILE"_s} << cp1251(kGoodTsv + kGoodTsv) << 0 << QString()
        << u"Кодировка: Windows-1251 (файл не в UTF-8, прочитан как Windows-1251)"_s;
    // A warning is not a fault: it goes to standard output and the status stays 0.
    QTest::newRow("check warns over 30 %") << QStringList{u"check"_s, u"FILE"_s} << good << 0
                                           << QString() << u"ВНИМАНИЕ: больше 30 %"_s;
    QTest::newRow("check cues across entries")
        << QStringList{u"check"_s, u"FILE"_s} << readWhole(kCrossFixture) << 0 << QString()
        << u"  строка 6 → строка 5: ключ — единственный вариант, которого нет в записях с общими "
           u"вариантами: «двадцать лет»\n"_s;
    QTest::newRow("check missing file")
        << QStringList{u"check"_s, u"/nonexistent/bank.tsv"_s} << QByteArray() << 2
        << u"zant-test-bank: файл «/nonexistent/bank.tsv» не открывается: нет такого файла или "
           u"папки."_s
        << QString();
    QTest::newRow("check without file") << QStringList{u"check"_s} << QByteArray() << 2
                                        << u"zant-test-bank: check проверяет один файл: "
                                           u"zant-test-bank check ФАЙЛ (справка: --help)."_s
                                        << QString();
    QTest::newRow("export faulty")
        << QStringList{u"export"_s, u"FILE"_s} << faulty << 1
        << u"FILE:3: ответ не совпадает ни с одним вариантом"_s << QString();
    QTest::newRow("export aiken of a file")
        << QStringList{u"export"_s, u"--format"_s, u"aiken"_s, u"FILE"_s} << good << 0 << QString()
        << u"ANSWER: B"_s;
    QTest::newRow("export unknown format")
        << QStringList{u"export"_s, u"--format=csv"_s} << QByteArray() << 2
        << u"zant-test-bank: неизвестный формат «csv»: нужен tsv, aiken, gift или moodle-xml "
           u"(справка: --help)."_s
        << QString();
    QTest::newRow("unknown command") << QStringList{u"import"_s} << QByteArray() << 2
                                     << u"zant-test-bank: неизвестная команда «import»: нужна "
                                        u"check или export (справка: --help)."_s
                                     << QString();
    QTest::newRow("unknown option") << QStringList{u"check"_s, u"--fast"_s, u"FILE"_s} << good << 2
                                    << u"zant-test-bank: неизвестный параметр «fast» "
                                       u"(справка: --help)."_s
                                    << QString();
    QTest::newRow("help") << QStringList{u"--help"_s} << QByteArray() << 0 << QString()
                          << u"Использование: zant-test-bank check ФАЙЛ"_s;
    // The command line as it has always been read: short options grouped,
    // options anywhere, "--" ending them, the last --format counting, an
    // unknown option named first and without its dashes.
    const QString helpLine = u"Использование: zant-test-bank check ФАЙЛ"_s;
    QTest::newRow("-hh") << QStringList{u"-hh"_s} << QByteArray() << 0 << QString() << helpLine;
    QTest::newRow("--h") << QStringList{u"--h"_s} << QByteArray() << 0 << QString() << helpLine;
    // The unknown x is reported although h stands before it in the group, so help does not win
    // over a wrong option.
    QTest::newRow("an unknown one in a group")
        << QStringList{u"-hx"_s, u"check"_s, u"FILE"_s} << good << 2
        << u"zant-test-bank: неизвестный параметр «x» (справка: --help)."_s << QString();
    QTest::newRow("an unknown one with a value")
        << QStringList{u"--fast=1"_s} << QByteArray() << 2
        << u"zant-test-bank: неизвестный параметр «fast» (справка: --help)."_s << QString();
    // Help takes no value, and giving it one is reported as an unknown option.
    QTest::newRow("a flag with a value")
        << QStringList{u"--help=1"_s} << QByteArray() << 2
        << u"zant-test-bank: неизвестный параметр «help» (справка: --help)."_s << QString();
    QTest::newRow("--format after the file")
        << QStringList{u"export"_s, u"FILE"_s, u"--format"_s, u"aiken"_s} << good << 0 << QString()
        << u"ANSWER: B"_s;
    QTest::newRow("--format= before the command")
        << QStringList{u"--format=aiken"_s, u"export"_s, u"FILE"_s} << good << 0 << QString()
        << u"ANSWER: B"_s;
    // Only Aiken output has an ANSWER line, so finding one shows that the earlier gift was
    // overruled.
    QTest::newRow("the last --format")
        << QStringList{u"--format"_s, u"gift"_s, u"--format"_s, u"aiken"_s, u"export"_s, u"FILE"_s}
        << good << 0 << QString() << u"ANSWER: B"_s;
    // No format is given, so this also shows that export writes TSV by default.
    QTest::newRow("-- before the file") << QStringList{u"export"_s, u"--"_s, u"FILE"_s} << good << 0
                                        << QString() << QString(kGoodTsv);
    QTest::newRow("--format at the end")
        << QStringList{u"export"_s, u"--format"_s} << QByteArray() << 2
        << u"zant-test-bank: после --format нужен формат: tsv, aiken, gift или moodle-xml "
           u"(справка: --help)."_s
        << QString();
    // Two things are wrong here, and the unknown option must be reported even though --format also
    // lacks its value.
    QTest::newRow("an unknown option before a missing value")
        << QStringList{u"check"_s, u"--bogus"_s, u"--format"_s} << QByteArray() << 2
        << u"zant-test-bank: неизвестный параметр «bogus» (справка: --help)."_s << QString();
}

void TestBankFiles::tool()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, file);
    QFETCH(int, status);
    QFETCH(QString, stderrLine);
    QFETCH(QString, stdoutLine);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The Cyrillic name also tests that the path survives the command line and comes back intact
    // in the messages.
    const QString path = dir.filePath(u"банк.tsv"_s);
    QVERIFY(writeBytes(path, file));
    // Puts the real path in place of FILE. Rows without that word still get a file written, but
    // the tool is not told about it.
    arguments.replaceInStrings(u"FILE"_s, path);

    const Run run = runTool(arguments);
    QCOMPARE(run.status, status);
    const QStringList errLines = run.err.split(u'\n', Qt::SkipEmptyParts);
    if (stderrLine.isEmpty())
        QCOMPARE(errLines, QStringList());
    else
        QVERIFY2(errLines.contains(QString(stderrLine).replace(u"FILE"_s, path)),
                 qPrintable(run.err));
    if (!stdoutLine.isEmpty())
        QVERIFY2(QString::fromUtf8(run.out).contains(stdoutLine), run.out.constData());
}

void TestBankFiles::toolReadsTheFileALinkNames_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("status");
    // With FILE for the path given.
    QTest::addColumn<QString>("stderrText");

    QTest::newRow("a link to the file") << u"link"_s << 0 << QString();
    QTest::newRow("a link to a link to the file") << u"link-to-link"_s << 0 << QString();
    // Opening a pipe for reading normally blocks until someone opens it for writing. A tool that
    // tried would run into the 30 seconds in runTool and come back with status -1 instead of 2.
    QTest::newRow("a named pipe nobody writes to")
        << u"fifo"_s << 2 << u"zant-test-bank: «FILE» — именованный канал, а не файл.\n"_s;
    QTest::newRow("a link to a named pipe")
        << u"link-to-fifo"_s << 2 << u"zant-test-bank: «FILE» — именованный канал, а не файл.\n"_s;
    QTest::newRow("a folder") << u"folder"_s << 2
                              << u"zant-test-bank: «FILE» — папка, а не файл.\n"_s;
}

// check and export read a teacher's own file: a link is followed to the file
// it names, and what is not a regular file is refused at once, named in the
// programs' one wording, rather than waited on.
void TestBankFiles::toolReadsTheFileALinkNames()
{
    QFETCH(QString, kind);
    QFETCH(int, status);
    QFETCH(QString, stderrText);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(u"банк.tsv"_s);
    QVERIFY(writeBytes(file, utf8(kGoodTsv + kGoodTsv)));
    const QString fifo = dir.filePath(u"канал"_s);
    // Qt has no call for making a named pipe, so the system's is used, with the path converted to
    // the file system's 8-bit form. This pipe is made for every row, but only "link-to-fifo"
    // points to it.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString given = dir.filePath(u"данные"_s);
    if (kind == u"link")
        QVERIFY(QFile::link(file, given));
    else if (kind == u"link-to-link")
        QVERIFY(QFile::link(file, given + u"-1"_s) && QFile::link(given + u"-1"_s, given));
    else if (kind == u"fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(given).constData(), 0600), 0);
    else if (kind == u"link-to-fifo")
        QVERIFY(QFile::link(fifo, given));
    else
        QVERIFY(QDir().mkdir(given));

    for (const QString &command : {u"check"_s, u"export"_s}) {
        const Run run = runTool({command, given});
        QCOMPARE(run.status, status);
        // Standard error is compared whole, so nothing else may be printed. The message has to
        // name the path as given, which for a link is the link and not its target.
        QCOMPARE(run.err, QString(stderrText).replace(u"FILE"_s, given));
        if (status == 0)
            QVERIFY2(!run.out.isEmpty(), "nothing on standard output");
    }
}

// Exported without a file, the bank is questions.tsv byte for byte, also
// after a trip through Aiken; the check of the real bank finds no fault and
// no rule over its limit.
void TestBankFiles::exportOfTheBankIsQuestionsTsv()
{
    // Without a file argument the tool exports the bank compiled into it, so equality shows that
    // the build and questions.tsv agree.
    const Run exported = runTool({u"export"_s});
    QCOMPARE(exported.status, 0);
    QCOMPARE(exported.out, readWhole(kRealBank));

    // Through Aiken and back to TSV, the tool gives the same bytes.
    const Run aiken = runTool({u"export"_s, u"--format=aiken"_s});
    QCOMPARE(aiken.status, 0);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString aikenPath = dir.filePath(u"bank.txt"_s);
    QVERIFY(writeBytes(aikenPath, aiken.out));
    // No format is given for the way back, so the Aiken file is recognised by its content and
    // written out as TSV.
    const Run back = runTool({u"export"_s, aikenPath});
    QCOMPARE(back.status, 0);
    QCOMPARE(back.out, exported.out);

    const Run checked = runTool({u"check"_s, kRealBank});
    QCOMPARE(checked.status, 0);
    QCOMPARE(checked.err, QString());
    const QString report = QString::fromUtf8(checked.out);
    // These figures describe the present content of questions.tsv and must be updated when it
    // changes. The letters add up to the number of entries: 28 + 27 + 29 + 28 = 112.
    QVERIFY(report.contains(u"Записей: 112\n"_s));
    QVERIFY(report.contains(u"Правильные буквы: A 28, B 27, C 29, D 28\n"_s));
    QVERIFY(report.contains(u"Повторяющиеся вопросы: 7 текстов в 17 записях\n"_s));
    QVERIFY(report.contains(u"Общие наборы вариантов: 10 наборов в 30 записях\n"_s));
    QVERIFY(!report.contains(u"ВНИМАНИЕ"_s));
}

// Provides main with a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(TestBankFiles)
#include "tst_bank_files.moc"
