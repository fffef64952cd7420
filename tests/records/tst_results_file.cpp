#include "records/results_file.h"
#include "tests/support/file_size_limit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace zant;

namespace {

// Lines 2 and 3 for 15 right answers and grade 3, as the example file has them.
const QByteArray kTail15And3 = QByteArray::fromHex("CEF2E2E5F2EEE22031350D0ACEF6E5EDEAE020330D0A");

QByteArray cp1251(const QString &text)
{
    QStringEncoder encoder("windows-1251");
    QByteArray bytes = encoder.encode(text);
    return bytes;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The reason a parse gave, or nothing when it gave a record.
QString reasonOf(const Expected<ResultsRecord> &parsed)
{
    return parsed.error();
}

QString surnamePart(const QString &name)
{
    return name.sliced(kResultsPrefix.size(),
                       name.size() - kResultsPrefix.size() - kResultsSuffix.size());
}

} // namespace

class TestResultsFile final : public QObject
{
    Q_OBJECT

private slots:
    void exampleIsByteForByte();
    void firstLine_data();
    void firstLine();
    void fileName_data();
    void fileName();
    void longSurnameIsShortened_data();
    void longSurnameIsShortened();
    void secondWriteReplacesFirst();
    void writeFailure_data();
    void writeFailure();
    void failedWriteKeepsTheEarlierFile();
    void readsBackWhatWasWritten_data();
    void readsBackWhatWasWritten();
    void refusesMalformed_data();
    void refusesMalformed();
};

void TestResultsFile::exampleIsByteForByte()
{
    const QByteArray expected =
        QByteArray::fromHex("C8E2E0EDEEE20D0ACEF2E2E5F2EEE22031350D0ACEF6E5EDEAE020330D0A");
    QCOMPARE(expected.size(), 30);
    QCOMPARE(resultsFileContent(u"Иванов"_s, u"15"_s, u"3"_s), expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const Expected<QString> outcome = writeResultsFile(dir.path(), u"Иванов"_s, u"15"_s, u"3"_s);
    QVERIFY2(outcome.hasValue(), qPrintable(outcome.error()));
    QCOMPARE(outcome.value(), dir.filePath(u"Тест ЗАНТ 2008 Иванов.txt"_s));
    QCOMPARE(readAll(outcome.value()), expected);
}

void TestResultsFile::firstLine_data()
{
    QTest::addColumn<QString>("surname");
    QTest::addColumn<QByteArray>("line");

    QTest::newRow("blanks kept") << u" Иванов "_s << QByteArray::fromHex("20C8E2E0EDEEE220");
    QTest::newRow("Ё, ё, № and the euro sign") << u"Ёё№€"_s << QByteArray::fromHex("A8B8B988");
    QTest::newRow("path characters kept") << u"a/b\\c:d"_s << QByteArray("a/b\\c:d");
    QTest::newRow("tab kept") << u"Ив\tан"_s << QByteArray("\xC8\xE2\t\xE0\xED");
    QTest::newRow("emoji, one ? for the pair") << u"Ив😀ан"_s << QByteArray("\xC8\xE2?\xE0\xED");
    QTest::newRow("CJK") << u"中文"_s << QByteArray("??");
    QTest::newRow("U+0098, undefined byte 0x98") << QString(QChar(0x0098)) << QByteArray("?");
    QTest::newRow("lone surrogate") << (u"a"_s + QChar(0xD800) + u"b"_s) << QByteArray("a?b");
    QTest::newRow("CR and LF cannot break the lines") << u"a\r\nb\nc"_s << QByteArray("a??b?c");
    QTest::newRow("question mark itself") << u"Кто?"_s << QByteArray("\xCA\xF2\xEE?");
}

void TestResultsFile::firstLine()
{
    QFETCH(QString, surname);
    QFETCH(QByteArray, line);
    QCOMPARE(resultsFileContent(surname, u"15"_s, u"3"_s), line + "\r\n" + kTail15And3);
}

void TestResultsFile::fileName_data()
{
    QTest::addColumn<QString>("surname");
    QTest::addColumn<QString>("expected");

    const QString p = kResultsPrefix.toString();
    QTest::newRow("plain") << u"Иванов"_s << p + u"Иванов.txt"_s;
    QTest::newRow("blank before and after") << u" Иванов "_s << p + u" Иванов .txt"_s;
    QTest::newRow("slash") << u"a/b"_s << p + u"a_b.txt"_s;
    QTest::newRow("climbing out") << u"../../etc/passwd"_s << p + u".._.._etc_passwd.txt"_s;
    QTest::newRow("dot dot") << u".."_s << p + u"...txt"_s;
    QTest::newRow("backslash and drive") << u"C:\\Windows"_s << p + u"C__Windows.txt"_s;
    QTest::newRow("refused by Windows") << u"<>:\"|?*"_s << p + u"_______.txt"_s;
    QTest::newRow("NUL and control characters")
        << (QChar(0) + u"\x01\t\n\r\x1f\x7f"_s + u"x"_s) << p + u"_______x.txt"_s;
    QTest::newRow("emoji stays") << u"Ив😀"_s << p + u"Ив😀.txt"_s;
    QTest::newRow("lone surrogate") << (u"a"_s + QChar(0xDC00)) << p + u"a_.txt"_s;
    QTest::newRow("empty") << QString() << p + u".txt"_s;
}

void TestResultsFile::fileName()
{
    QFETCH(QString, surname);
    QFETCH(QString, expected);

    const QString name = resultsFileName(surname);
    QCOMPARE(name, expected);
    QCOMPARE(resultsFileName(surnamePart(name)), name);

    // The file lands in the folder under that name and nowhere else.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const Expected<QString> outcome = writeResultsFile(dir.path(), surname, u"1"_s, u"2"_s);
    QVERIFY2(outcome.hasValue(), qPrintable(outcome.error()));
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{expected});
    QCOMPARE(QFileInfo(outcome.value()).absolutePath(), QDir(dir.path()).absolutePath());
}

void TestResultsFile::longSurnameIsShortened_data()
{
    QTest::addColumn<QString>("surname");
    QTest::addColumn<QString>("kept");

    // 255 bytes less 23 for the prefix and 4 for ".txt" leave 228.
    const QString zhe = u"Ж"_s;
    const QString emoji = u"😀"_s;
    const QString shortI = u"и\u0306"_s; // и and a combining breve: 4 bytes, one character
    QTest::newRow("200 Cyrillic letters") << zhe.repeated(200) << zhe.repeated(114);
    QTest::newRow("odd byte left over") << u"a"_s + zhe.repeated(200) << u"a"_s + zhe.repeated(113);
    QTest::newRow("300 ASCII letters") << u"a"_s.repeated(300) << u"a"_s.repeated(228);
    QTest::newRow("emoji not split")
        << u"ab"_s + emoji.repeated(100) << u"ab"_s + emoji.repeated(56);
    QTest::newRow("accent not split")
        << u"a"_s + shortI.repeated(100) << u"a"_s + shortI.repeated(56);
    QTest::newRow("exactly at the limit") << zhe.repeated(114) << zhe.repeated(114);
    QTest::newRow("replacements count as one byte") << u"/"_s.repeated(300) << u"_"_s.repeated(228);
}

void TestResultsFile::longSurnameIsShortened()
{
    QFETCH(QString, surname);
    QFETCH(QString, kept);

    const QString name = resultsFileName(surname);
    QCOMPARE(name, kResultsPrefix % kept % kResultsSuffix);
    QVERIFY(name.toUtf8().size() <= 255);
    QCOMPARE(resultsFileName(surnamePart(name)), name);

    // The file system takes the name, and line 1 still has the whole surname.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const Expected<QString> outcome = writeResultsFile(dir.path(), surname, u"15"_s, u"3"_s);
    QVERIFY2(outcome.hasValue(), qPrintable(outcome.error()));
    QCOMPARE(QFileInfo(outcome.value()).fileName(), name);
    QCOMPARE(readAll(outcome.value()), resultsFileContent(surname, u"15"_s, u"3"_s));
    QCOMPARE(readAll(outcome.value()).indexOf("\r\n"), surname.toUcs4().size());
}

void TestResultsFile::secondWriteReplacesFirst()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const Expected<QString> first = writeResultsFile(dir.path(), u"Иванов"_s, u"111"_s, u"5"_s);
    QVERIFY2(first.hasValue(), qPrintable(first.error()));
    const Expected<QString> second = writeResultsFile(dir.path(), u"Иванов"_s, u"0"_s, u"2"_s);
    QVERIFY2(second.hasValue(), qPrintable(second.error()));

    QCOMPARE(second.value(), first.value());
    QCOMPARE(readAll(second.value()), QByteArray::fromHex("C8E2E0EDEEE20D0A"
                                                          "CEF2E2E5F2EEE220300D0A"
                                                          "CEF6E5EDEAE020320D0A"));
    // No temporary file is left beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{u"Тест ЗАНТ 2008 Иванов.txt"_s});
}

void TestResultsFile::writeFailure_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("reason");

    QTest::newRow("missing folder") << u"missing"_s << u"папки «"_s;
    QTest::newRow("folder below a regular file") << u"file/sub"_s << u"папки «"_s;
    QTest::newRow("regular file as the folder") << u"file"_s << u"не папка"_s;
    QTest::newRow("no folder set") << QString() << u"папка для результатов не задана"_s;
}

void TestResultsFile::writeFailure()
{
    QFETCH(QString, where);
    QFETCH(QString, reason);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    QFile plain(root.filePath(u"file"_s));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    QVERIFY(QDir(root.path()).mkpath(u"taken/Тест ЗАНТ 2008 Иванов.txt"_s));

    const QString directory = where.isEmpty() ? QString() : root.filePath(where);
    const Expected<QString> outcome = writeResultsFile(directory, u"Иванов"_s, u"15"_s, u"3"_s);
    QVERIFY(!outcome);
    QVERIFY2(outcome.error().startsWith(u"Не удалось записать файл результатов «"_s),
             qPrintable(outcome.error()));
    QVERIFY2(outcome.error().contains(u"Тест ЗАНТ 2008 Иванов.txt"_s), qPrintable(outcome.error()));
    QVERIFY2(outcome.error().contains(reason), qPrintable(outcome.error()));

    // Nothing was created: not the folder, not a stray file.
    QCOMPARE(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             (QStringList{u"file"_s, u"taken"_s}));
    QCOMPARE(QFileInfo(root.filePath(u"file"_s)).size(), 0);
    QVERIFY(QFileInfo(root.filePath(u"taken/Тест ЗАНТ 2008 Иванов.txt"_s)).isDir());
}

void TestResultsFile::failedWriteKeepsTheEarlierFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const Expected<QString> first = writeResultsFile(dir.path(), u"Иванов"_s, u"15"_s, u"3"_s);
    QVERIFY2(first.hasValue(), qPrintable(first.error()));
    const QByteArray before = readAll(first.value());

    // The buffered bytes only reach the file at commit, where the limit
    // stops them part-way.
    const Expected<QString> second = zant::test::withFileSizeLimit(
        10, [&] { return writeResultsFile(dir.path(), u"Иванов"_s, u"0"_s, u"2"_s); });

    QVERIFY(!second);
    QVERIFY2(second.error().startsWith(u"Не удалось записать файл результатов «"_s),
             qPrintable(second.error()));
    QCOMPARE(readAll(first.value()), before);
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{u"Тест ЗАНТ 2008 Иванов.txt"_s});
}

void TestResultsFile::readsBackWhatWasWritten_data()
{
    QTest::addColumn<QString>("surname");
    QTest::addColumn<QString>("score");
    QTest::addColumn<QString>("grade");
    QTest::addColumn<QString>("line1");

    QTest::newRow("example") << u"Иванов"_s << u"15"_s << u"3"_s << u"Иванов"_s;
    QTest::newRow("no right answers") << u"Петров"_s << u"0"_s << u"2"_s << u"Петров"_s;
    QTest::newRow("blanks and punctuation")
        << u" Ив\"ан;ов "_s << u"111"_s << u"5"_s << u" Ив\"ан;ов "_s;
    QTest::newRow("unencodable") << u"Ли😀中"_s << u"7"_s << u"4"_s << u"Ли??"_s;
    QTest::newRow("empty surname") << QString() << u"1"_s << u"2"_s << QString();
}

void TestResultsFile::readsBackWhatWasWritten()
{
    QFETCH(QString, surname);
    QFETCH(QString, score);
    QFETCH(QString, grade);
    QFETCH(QString, line1);

    const auto parsed = parseResultsFile(resultsFileContent(surname, score, grade));
    QVERIFY2(parsed, qPrintable(reasonOf(parsed)));
    QCOMPARE(parsed.value().surname, line1);
    QCOMPARE(parsed.value().score, score.toInt());
    QCOMPARE(parsed.value().grade, grade.toInt());
}

void TestResultsFile::refusesMalformed_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");

    const auto file = [](const QString &text) { return cp1251(text); };
    QTest::newRow("empty") << QByteArray() << u"файл пуст"_s;
    QTest::newRow("LF only") << file(u"Иванов\nОтветов 15\nОценка 3\n"_s) << u"не на CR LF"_s;
    QTest::newRow("CR only") << file(u"Иванов\rОтветов 15\rОценка 3\r"_s) << u"не на CR LF"_s;
    QTest::newRow("one LF among CR LF")
        << file(u"Иванов\r\nОтветов 15\nОценка 3\r\n"_s) << u"не на CR LF"_s;
    QTest::newRow("last line unended")
        << file(u"Иванов\r\nОтветов 15\r\nОценка 3"_s) << u"последняя строка"_s;
    QTest::newRow("two lines") << file(u"Ответов 15\r\nОценка 3\r\n"_s) << u"строк в файле 2"_s;
    QTest::newRow("four lines") << file(u"Иванов\r\nОтветов 15\r\nОценка 3\r\n\r\n"_s)
                                << u"строк в файле 4"_s;
    QTest::newRow("UTF-8") << u"Иванов\r\nОтветов 15\r\nОценка 3\r\n"_s.toUtf8() << u"UTF-8"_s;
    QTest::newRow("UTF-8 with a byte-order mark")
        << "\xEF\xBB\xBF" + u"Иванов\r\nОтветов 15\r\nОценка 3\r\n"_s.toUtf8() << u"UTF-8"_s;
    QTest::newRow("byte 0x98") << QByteArray("\x98\r\n") + file(u"Ответов 15\r\nОценка 3\r\n"_s)
                               << u"0x98"_s;
    QTest::newRow("word misspelt")
        << file(u"Иванов\r\nОтветы 15\r\nОценка 3\r\n"_s) << u"строка 2 не начинается"_s;
    QTest::newRow("count a word") << file(u"Иванов\r\nОтветов пять\r\nОценка 3\r\n"_s)
                                  << u"число ответов «пять»"_s;
    QTest::newRow("count negative")
        << file(u"Иванов\r\nОтветов -1\r\nОценка 3\r\n"_s) << u"число ответов «-1»"_s;
    QTest::newRow("count with a plus")
        << file(u"Иванов\r\nОтветов +1\r\nОценка 3\r\n"_s) << u"число ответов «+1»"_s;
    QTest::newRow("count fractional")
        << file(u"Иванов\r\nОтветов 1.5\r\nОценка 3\r\n"_s) << u"число ответов «1.5»"_s;
    QTest::newRow("count missing")
        << file(u"Иванов\r\nОтветов \r\nОценка 3\r\n"_s) << u"число ответов «»"_s;
    QTest::newRow("two blanks") << file(u"Иванов\r\nОтветов  15\r\nОценка 3\r\n"_s)
                                << u"число ответов « 15»"_s;
    QTest::newRow("count too large")
        << file(u"Иванов\r\nОтветов 99999999999\r\nОценка 3\r\n"_s) << u"слишком велико"_s;
    QTest::newRow("grade word missing")
        << file(u"Иванов\r\nОтветов 15\r\n3\r\n"_s) << u"строка 3 не начинается"_s;
    QTest::newRow("grade 1") << file(u"Иванов\r\nОтветов 15\r\nОценка 1\r\n"_s) << u"оценка «1»"_s;
    QTest::newRow("grade 6") << file(u"Иванов\r\nОтветов 15\r\nОценка 6\r\n"_s) << u"оценка «6»"_s;
    QTest::newRow("grade 33") << file(u"Иванов\r\nОтветов 15\r\nОценка 33\r\n"_s)
                              << u"оценка «33»"_s;
    QTest::newRow("grade trailing blank")
        << file(u"Иванов\r\nОтветов 15\r\nОценка 3 \r\n"_s) << u"оценка «3 »"_s;
}

void TestResultsFile::refusesMalformed()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);

    const auto parsed = parseResultsFile(bytes);
    QVERIFY2(!parsed, "a malformed file was read as a record");
    QVERIFY2(parsed.error().contains(reason), qPrintable(parsed.error()));
}

QTEST_GUILESS_MAIN(TestResultsFile)
#include "tst_results_file.moc"
