#include "admin/installation.h"
#include "records/collector/results_collector.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

using namespace zant;

namespace {

const QDateTime kMay1 = QDateTime(QDate(2024, 5, 1), QTime(10, 15));

bool setModified(const QString &path, const QDateTime &when)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) &&
           file.setFileTime(when, QFileDevice::FileModificationTime);
}

// A results file written by the program's writer, dated as asked.
QString writeResultFile(const QString &dir, const QString &surname, int score, int grade,
                        const QDateTime &when = kMay1)
{
    const Expected<QString> outcome =
        writeResultsFile(dir, surname, QString::number(score), QString::number(grade));
    if (!outcome || !setModified(outcome.value(), when))
        return {};
    return outcome.value();
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray cp1251(const QString &text)
{
    QStringEncoder encoder("windows-1251");
    QByteArray bytes = encoder.encode(text);
    return bytes;
}

struct Run
{
    int status = -1;
    QByteArray out;
    QString err;
};

// A tool that has not finished within the timeout is killed and the run has
// status -1, which fails the test.
Run runTool(const QStringList &arguments,
            const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
            int timeoutMs = 30000)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(ZANT_RESULTS_TOOL), arguments);
    Run run;
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.status = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

QStringList surnamesOf(const QList<CollectedResult> &results)
{
    QStringList surnames;
    for (const CollectedResult &result : results)
        surnames.append(result.record.surname);
    return surnames;
}

CollectedResult collectedResult(const QString &surname, int score, int grade,
                                const QDateTime &when = kMay1)
{
    return {u"/x/"_s + surname, {surname, score, grade}, when};
}

} // namespace

class TestResultsCollector final : public QObject
{
    Q_OBJECT

private slots:
    void readsBackWhatWasWritten();
    void leavesOutMalformed_data();
    void leavesOutMalformed();
    void since_data();
    void since();
    void tableAndSummary();
    void csv_data();
    void csv();
    void commandLine();
    void commandLineStatus_data();
    void commandLineStatus();
    void commandLineFaults_data();
    void commandLineFaults();
    void hostileFolder();
    void defaultFolder_data();
    void defaultFolder();
};

void TestResultsCollector::readsBackWhatWasWritten()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QStringList written = {
        writeResultFile(dir.path(), u"Иванов"_s, 15, 3),
        writeResultFile(dir.path(), u" Петров "_s, 20, 5),
        writeResultFile(dir.path(), u"a/b:c"_s, 0, 2),
        writeResultFile(dir.path(), u"Жуков😀"_s, 17, 4),
        writeResultFile(dir.path(), u"Ёлкин"_s, 16, 3),
        writeResultFile(dir.path(), u"Абрамов"_s, 9, 2),
        writeResultFile(dir.path(), u"Smith"_s, 111, 5),
        writeResultFile(dir.path(), u"Ежов"_s, 1, 2),
    };
    QVERIFY(!written.contains(QString()));
    // Not results files: passed over without a word.
    QVERIFY(writeBytes(dir.filePath(u"заметки.txt"_s), "x"));
    QVERIFY(writeBytes(dir.filePath(u"Тест ЗАНТ 2008 Иванов.doc"_s), "x"));
    QVERIFY(writeBytes(dir.filePath(u"Тест ЗАНТ 2008Иванов.txt"_s), "x"));
    QVERIFY(QDir(dir.path()).mkdir(u"Тест ЗАНТ 2008 папка.txt"_s));

    auto collected = collectResults(dir.path());
    QVERIFY2(collected.hasValue(), qPrintable(collected.error()));
    Collection &collection = collected.value();
    QVERIFY(collection.leftOut.isEmpty());
    sortBySurname(collection.results);

    // Russian order: Ё between Е and Ж, Latin after Cyrillic, a leading blank first.
    QCOMPARE(surnamesOf(collection.results),
             (QStringList{u" Петров "_s, u"Абрамов"_s, u"Ежов"_s, u"Ёлкин"_s, u"Жуков?"_s,
                          u"Иванов"_s, u"a/b:c"_s, u"Smith"_s}));
    const CollectedResult &ivanov = collection.results.at(5);
    QCOMPARE(ivanov.path, written.at(0));
    QCOMPARE(ivanov.record.score, 15);
    QCOMPARE(ivanov.record.grade, 3);
    QCOMPARE(ivanov.modified, kMay1);
    const CollectedResult &replaced = collection.results.at(6);
    QCOMPARE(replaced.path, dir.filePath(u"Тест ЗАНТ 2008 a_b_c.txt"_s));
    QCOMPARE(replaced.record.score, 0);
    QCOMPARE(replaced.record.grade, 2);
}

void TestResultsCollector::leavesOutMalformed_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");

    QTest::newRow("wrong line count")
        << cp1251(u"Иванов\r\nОтветов 15\r\n"_s) << u"строк в файле 2"_s;
    QTest::newRow("not CR LF") << cp1251(u"Иванов\nОтветов 15\nОценка 3\n"_s) << u"не на CR LF"_s;
    QTest::newRow("count not a number")
        << cp1251(u"Иванов\r\nОтветов 1a\r\nОценка 3\r\n"_s) << u"число ответов «1a»"_s;
    QTest::newRow("grade outside 2 to 5")
        << cp1251(u"Иванов\r\nОтветов 15\r\nОценка 7\r\n"_s) << u"оценка «7»"_s;
    QTest::newRow("undecodable byte")
        << QByteArray("\xC8\x98\r\n") + cp1251(u"Ответов 15\r\nОценка 3\r\n"_s) << u"0x98"_s;
    QTest::newRow("saved as UTF-8")
        << u"Иванов\r\nОтветов 15\r\nОценка 3\r\n"_s.toUtf8() << u"UTF-8"_s;
    QTest::newRow("far too large") << QByteArray(kMaxResultsFileBytes + 1, 'x') << u"больше"_s;
    QTest::newRow("empty") << QByteArray() << u"пуст"_s;
}

void TestResultsCollector::leavesOutMalformed()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(!writeResultFile(dir.path(), u"Петров"_s, 20, 5).isEmpty());
    const QString bad = dir.filePath(u"Тест ЗАНТ 2008 Испорченный.txt"_s);
    QVERIFY(writeBytes(bad, bytes));

    const auto collected = collectResults(dir.path());
    QVERIFY2(collected.hasValue(), qPrintable(collected.error()));
    const Collection &collection = collected.value();
    QCOMPARE(surnamesOf(collection.results), QStringList{u"Петров"_s});
    QCOMPARE(collection.leftOut.size(), 1);
    QCOMPARE(collection.leftOut.at(0).path, bad);
    QVERIFY2(collection.leftOut.at(0).reason.contains(reason),
             qPrintable(collection.leftOut.at(0).reason));

    const Run run = runTool({dir.path()});
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains(u"«"_s + bad + u"»"_s), qPrintable(run.err));
    QVERIFY2(run.err.contains(reason), qPrintable(run.err));
    QVERIFY(QString::fromUtf8(run.out).contains(u"Петров"_s));
    QVERIFY(QString::fromUtf8(run.out).contains(u"Экзаменуемых: 1\n"_s));
}

void TestResultsCollector::since_data()
{
    QTest::addColumn<QString>("since");
    QTest::addColumn<QStringList>("kept");

    QTest::newRow("before all") << u"2024-04-01"_s
                                << QStringList{u"Апрелев"_s, u"Майский"_s, u"Полночный"_s};
    QTest::newRow("the day itself from midnight")
        << u"2024-05-01"_s << QStringList{u"Майский"_s, u"Полночный"_s};
    QTest::newRow("a day later") << u"2024-05-02"_s << QStringList{u"Майский"_s};
    QTest::newRow("after all") << u"2024-05-03"_s << QStringList{};
}

void TestResultsCollector::since()
{
    QFETCH(QString, since);
    QFETCH(QStringList, kept);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(!writeResultFile(dir.path(), u"Апрелев"_s, 1, 2,
                             QDateTime(QDate(2024, 4, 30), QTime(23, 59)))
                 .isEmpty());
    QVERIFY(!writeResultFile(dir.path(), u"Полночный"_s, 2, 2,
                             QDateTime(QDate(2024, 5, 1), QTime(0, 0)))
                 .isEmpty());
    QVERIFY(
        !writeResultFile(dir.path(), u"Майский"_s, 3, 2, QDateTime(QDate(2024, 5, 2), QTime(12, 0)))
             .isEmpty());
    // Left out by date, so never read and never reported.
    QVERIFY(writeBytes(dir.filePath(u"Тест ЗАНТ 2008 Старый.txt"_s), "broken"));
    QVERIFY(setModified(dir.filePath(u"Тест ЗАНТ 2008 Старый.txt"_s),
                        QDateTime(QDate(2023, 1, 1), QTime(9, 0))));

    auto collected = collectResults(dir.path(), QDate::fromString(since, u"yyyy-MM-dd"));
    QVERIFY2(collected.hasValue(), qPrintable(collected.error()));
    Collection &collection = collected.value();
    QVERIFY(collection.leftOut.isEmpty());
    sortBySurname(collection.results);
    QCOMPARE(surnamesOf(collection.results), kept);

    const Run run = runTool({u"--since"_s, since, dir.path()});
    QCOMPARE(run.status, 0);
    const QString out = QString::fromUtf8(run.out);
    QVERIFY(out.contains(u"Экзаменуемых: %1\n"_s.arg(kept.size())));
    for (const QString &surname : {u"Апрелев"_s, u"Майский"_s, u"Полночный"_s})
        QCOMPARE(out.contains(surname), kept.contains(surname));
}

void TestResultsCollector::tableAndSummary()
{
    const QList<CollectedResult> results = {
        collectedResult(u"Ли"_s, 19, 5, QDateTime(QDate(2024, 5, 1), QTime(9, 5))),
        collectedResult(u"Константинопольский"_s, 7, 2,
                        QDateTime(QDate(2024, 12, 31), QTime(23, 59))),
        collectedResult(u" Ив\x1b[2J"_s, 111, 4),
    };
    QCOMPARE(formatTable(results), u"Фамилия              Ответов  Оценка  Изменён\n"
                                   u"Ли                        19       5  2024-05-01 09:05\n"
                                   u"Константинопольский        7       2  2024-12-31 23:59\n"
                                   u" Ив?[2J                  111       4  2024-05-01 10:15\n"
                                   u"\n"
                                   u"Экзаменуемых: 3\n"
                                   u"С оценкой 5: 1\n"
                                   u"С оценкой 4: 1\n"
                                   u"С оценкой 3: 0\n"
                                   u"С оценкой 2: 1\n"
                                   u"Средняя оценка: 3,67\n"_s);
    QCOMPARE(formatSummary({}), u"Экзаменуемых: 0\n"
                                u"С оценкой 5: 0\n"
                                u"С оценкой 4: 0\n"
                                u"С оценкой 3: 0\n"
                                u"С оценкой 2: 0\n"
                                u"Средняя оценка: —\n"_s);
}

void TestResultsCollector::csv_data()
{
    QTest::addColumn<QString>("surname");
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("excel");

    QTest::newRow("plain surname") << u"Иванов"_s << u"Иванов"_s << u"Иванов"_s;
    QTest::newRow("semicolon") << u"Ив;ан"_s << u"Ив;ан"_s << u"\"Ив;ан\""_s;
    QTest::newRow("comma") << u"Ив,ан"_s << u"\"Ив,ан\""_s << u"Ив,ан"_s;
    QTest::newRow("quote") << u"Ив\"ан"_s << u"\"Ив\"\"ан\""_s << u"\"Ив\"\"ан\""_s;
    QTest::newRow("blanks around") << u" Иванов "_s << u"\" Иванов \""_s << u"\" Иванов \""_s;
    QTest::newRow("formula") << u"=1+1"_s << u"'=1+1"_s << u"'=1+1"_s;
    QTest::newRow("escapes") << u"Ив\x1b]0;x\x07\x1b[2J"_s << u"Ив?]0;x??[2J"_s
                             << u"\"Ив?]0;x??[2J\""_s;
}

void TestResultsCollector::csv()
{
    QFETCH(QString, surname);
    QFETCH(QString, plain);
    QFETCH(QString, excel);

    const QList<CollectedResult> results = {collectedResult(surname, 15, 3)};
    QCOMPARE(formatCsv(results, CsvDialect::Plain),
             (u"Фамилия,Ответов,Оценка,Изменён\r\n"_s + plain + u",15,3,2024-05-01 10:15\r\n"_s)
                 .toUtf8());
    QCOMPARE(formatCsv(results, CsvDialect::Excel),
             "\xEF\xBB\xBF" +
                 (u"Фамилия;Ответов;Оценка;Изменён\r\n"_s + excel + u";15;3;2024-05-01 10:15\r\n"_s)
                     .toUtf8());
}

void TestResultsCollector::commandLine()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(!writeResultFile(dir.path(), u"Петров"_s, 20, 5).isEmpty());
    QVERIFY(!writeResultFile(dir.path(), u"Ив\"ан;ов"_s, 15, 3).isEmpty());

    const Run table = runTool({dir.path()});
    QCOMPARE(table.status, 0);
    QVERIFY2(table.err.isEmpty(), qPrintable(table.err));
    QCOMPARE(QString::fromUtf8(table.out), u"Фамилия   Ответов  Оценка  Изменён\n"
                                           u"Ив\"ан;ов       15       3  2024-05-01 10:15\n"
                                           u"Петров         20       5  2024-05-01 10:15\n"
                                           u"\n"
                                           u"Экзаменуемых: 2\n"
                                           u"С оценкой 5: 1\n"
                                           u"С оценкой 4: 0\n"
                                           u"С оценкой 3: 1\n"
                                           u"С оценкой 2: 0\n"
                                           u"Средняя оценка: 4,00\n"_s);

    const Run csv = runTool({u"--csv"_s, dir.path()});
    QCOMPARE(csv.status, 0);
    QCOMPARE(csv.out, u"Фамилия,Ответов,Оценка,Изменён\r\n"
                      u"\"Ив\"\"ан;ов\",15,3,2024-05-01 10:15\r\n"
                      u"Петров,20,5,2024-05-01 10:15\r\n"_s.toUtf8());

    const Run excel = runTool({dir.path(), u"--excel"_s});
    QCOMPARE(excel.status, 0);
    QCOMPARE(excel.out, "\xEF\xBB\xBF" + u"Фамилия;Ответов;Оценка;Изменён\r\n"
                                         u"\"Ив\"\"ан;ов\";15;3;2024-05-01 10:15\r\n"
                                         u"Петров;20;5;2024-05-01 10:15\r\n"_s.toUtf8());
}

void TestResultsCollector::commandLineStatus_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");

    // "<dir>" stands for a folder with one good results file, "<file>" for a
    // regular file beside it.
    QTest::newRow("help") << QStringList{u"--help"_s} << 0 << u"Использование"_s;
    QTest::newRow("empty folder read") << QStringList{u"<empty>"_s} << 0 << u"Экзаменуемых: 0"_s;
    QTest::newRow("missing folder") << QStringList{u"<dir>/нет"_s} << 2 << u"папки «"_s;
    QTest::newRow("a regular file") << QStringList{u"<file>"_s} << 2 << u"не папка"_s;
    QTest::newRow("two folders") << QStringList{u"<dir>"_s, u"<dir>"_s} << 2 << u"лишний"_s;
    QTest::newRow("unknown option")
        << QStringList{u"--tsv"_s, u"<dir>"_s} << 2 << u"неизвестный параметр «--tsv»"_s;
    QTest::newRow("since without a date")
        << QStringList{u"<dir>"_s, u"--since"_s} << 2 << u"после --since"_s;
    QTest::newRow("since not a date")
        << QStringList{u"--since=2024-13-01"_s, u"<dir>"_s} << 2 << u"2024-13-01"_s;
    QTest::newRow("since written with =")
        << QStringList{u"--since=2024-05-01"_s, u"<dir>"_s} << 0 << u"Экзаменуемых: 1"_s;
    QTest::newRow("a folder after --")
        << QStringList{u"--"_s, u"<dir>"_s} << 0 << u"Экзаменуемых: 1"_s;
}

void TestResultsCollector::commandLineStatus()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, message);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    QDir(root.path()).mkdir(u"dir"_s);
    QDir(root.path()).mkdir(u"empty"_s);
    QVERIFY(!writeResultFile(root.filePath(u"dir"_s), u"Петров"_s, 20, 5).isEmpty());
    QVERIFY(writeBytes(root.filePath(u"file"_s), "x"));
    for (QString &argument : arguments) {
        for (const QString &name : {u"dir"_s, u"empty"_s, u"file"_s})
            argument.replace(u'<' + name + u'>', root.filePath(name));
    }

    const Run run = runTool(arguments);
    QCOMPARE(run.status, status);
    const QString said = status == 2 ? run.err : QString::fromUtf8(run.out);
    QVERIFY2(said.contains(message), qPrintable(said));
    if (status == 2)
        QVERIFY2(run.out.isEmpty(), run.out.constData());
}

void TestResultsCollector::commandLineFaults_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("fault");

    const QString reportOnly = u" (с --attempts, --items и --html)"_s;
    // The table's own arguments.
    QTest::newRow("unknown") << QStringList{u"--tsv"_s} << u"неизвестный параметр «--tsv»"_s;
    QTest::newRow("two short options in one")
        << QStringList{u"-hh"_s} << u"неизвестный параметр «-hh»"_s;
    QTest::newRow("a value to a flag")
        << QStringList{u"--csv=x"_s} << u"неизвестный параметр «--csv=x»"_s;
    QTest::newRow("since at the end")
        << QStringList{u"x"_s, u"--since"_s} << u"после --since нужна дата ГГГГ-ММ-ДД"_s;
    QTest::newRow("since empty") << QStringList{u"--since="_s}
                                 << u"дата «» для --since не в виде ГГГГ-ММ-ДД"_s;
    QTest::newRow("the first fault in order")
        << QStringList{u"--since"_s, u"2024-13-01"_s, u"--tsv"_s}
        << u"дата «2024-13-01» для --since не в виде ГГГГ-ММ-ДД"_s;
    QTest::newRow("a second folder") << QStringList{u"a"_s, u"--csv"_s, u"b"_s}
                                     << u"лишний аргумент «b»: папка может быть только одна"_s;
    QTest::newRow("a report's option alone")
        << QStringList{u"--journal"_s, u"x"_s} << u"неизвестный параметр «--journal»"_s;
    // Any of --attempts, --items and --html makes it the journal report.
    QTest::newRow("the table's option in the report")
        << QStringList{u"--since"_s, u"2024-01-01"_s, u"--attempts"_s}
        << u"неизвестный параметр «--since»"_s + reportOnly;
    QTest::newRow("unknown in the report")
        << QStringList{u"--items"_s, u"--tsv"_s} << u"неизвестный параметр «--tsv»"_s + reportOnly;
    QTest::newRow("journal at the end")
        << QStringList{u"--attempts"_s, u"--journal"_s} << u"после --journal нужно значение"_s;
    QTest::newRow("a second folder in the report")
        << QStringList{u"--attempts"_s, u"a"_s, u"b"_s}
        << u"лишний аргумент «b»: папка может быть только одна"_s;
    QTest::newRow("attempts and items") << QStringList{u"--attempts"_s, u"--items"_s}
                                        << u"--attempts и --items вместе не задаются"_s;
    QTest::newRow("html empty") << QStringList{u"--html="_s} << u"после --html нужно имя файла"_s;
    QTest::newRow("html with csv")
        << QStringList{u"--html"_s, u"page.html"_s, u"--csv"_s}
        << u"--html не задаётся вместе с --attempts, --items, --csv или --excel"_s;
    QTest::newRow("bank not a digest") << QStringList{u"--items"_s, u"--bank-sha256=xyz"_s}
                                       << u"после --bank-sha256 нужны 64 шестнадцатеричные цифры"_s;
}

// Each fault of the command line is said in the tool's words, the first one
// in order, and nothing is read or written.
void TestResultsCollector::commandLineFaults()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, fault);

    QBuffer out;
    QBuffer err;
    QVERIFY(out.open(QIODevice::WriteOnly) && err.open(QIODevice::WriteOnly));
    const int status = runCollector(arguments, out, err, {}, {});
    QCOMPARE(status, 2);
    QCOMPARE(QString::fromUtf8(err.data()),
             u"zant-test-results: "_s + fault + u" (справка: --help).\n"_s);
    QCOMPARE(out.data(), QByteArray());
}

// What an examinee can leave in a shared results folder: links to a pipe and
// to the terminal, a pipe, and escape sequences in a surname and a file name.
// The tool reads none of the special files, says why on standard error and
// prints no control character anywhere.
void TestResultsCollector::hostileFolder()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString dir = root.filePath(u"results"_s);
    QVERIFY(QDir().mkpath(dir));
    QVERIFY(!writeResultFile(dir, u"Петров"_s, 20, 5).isEmpty());
    const QString fifo = root.filePath(u"fifo"_s);
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0666) == 0);
    const QString toPipe = dir + u"/Тест ЗАНТ 2008 Канал.txt"_s;
    const QString toTerminal = dir + u"/Тест ЗАНТ 2008 Терминал.txt"_s;
    const QString pipe = dir + u"/Тест ЗАНТ 2008 Труба.txt"_s;
    QVERIFY(QFile::link(fifo, toPipe));
    QVERIFY(QFile::link(u"/dev/tty"_s, toTerminal));
    QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0666) == 0);
    const QString escapes = u"Ив\x1b]0;x\x07\x1b[2J"_s;
    QVERIFY(writeBytes(dir + u"/Тест ЗАНТ 2008 Ив.txt"_s,
                       cp1251(escapes + u"\r\nОтветов 3\r\nОценка 2\r\n"_s)));
    const QString badName = dir + u"/Тест ЗАНТ 2008 \x1b]0;pwned\x07\x1b[2J\x9b.txt"_s;
    QVERIFY(writeBytes(badName, "not a results file"));

    for (const QStringList &mode :
         {QStringList{}, QStringList{u"--csv"_s}, QStringList{u"--excel"_s}}) {
        // Hung in open() before: the timeout's kill fails the test then.
        const Run run =
            runTool(mode + QStringList{dir}, QProcessEnvironment::systemEnvironment(), 10000);
        QCOMPARE(run.status, 1);
        const QString out = QString::fromUtf8(run.out);
        QVERIFY2(out.contains(u"Петров"_s), qPrintable(out));
        QVERIFY2(out.contains(u"Ив?]0;x??[2J"_s), qPrintable(out));
        for (const QString &left : {toPipe, toTerminal})
            QVERIFY2(run.err.contains(u"пропущен «%1»: символьная ссылка"_s.arg(left)),
                     qPrintable(run.err));
        QVERIFY2(run.err.contains(u"пропущен «%1»: именованный канал"_s.arg(pipe)),
                 qPrintable(run.err));
        QVERIFY2(run.err.contains(u"пропущен «%1/Тест ЗАНТ 2008 ?]0;pwned??[2J?.txt»"_s.arg(dir)),
                 qPrintable(run.err));
        for (const QString &text : {out, run.err}) {
            for (const QChar c : text) {
                const bool lineEnd = c == u'\n' || (c == u'\r' && !mode.isEmpty());
                QVERIFY2(lineEnd || c.category() != QChar::Other_Control,
                         qPrintable(u"U+%1 printed"_s.arg(int(c.unicode()), 4, 16, QChar(u'0'))));
            }
        }
    }
}

void TestResultsCollector::defaultFolder_data()
{
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QString>("found");

    QTest::newRow("no installation file: the home folder") << false << u"Домашний"_s;
    QTest::newRow("the installation's results folder") << true << u"Назначенный"_s;
}

void TestResultsCollector::defaultFolder()
{
    QFETCH(bool, installed);
    QFETCH(QString, found);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    for (const QString &folder : {u"home"_s, u"config/zant-test"_s, u"xdg"_s, u"results"_s})
        QVERIFY(QDir(root.path()).mkpath(folder));
    QVERIFY(!writeResultFile(root.filePath(u"home"_s), u"Домашний"_s, 10, 2).isEmpty());
    QVERIFY(!writeResultFile(root.filePath(u"results"_s), u"Назначенный"_s, 20, 5).isEmpty());
    if (installed) {
        Installation values;
        values.resultsDirectory = root.filePath(u"results"_s);
        const Expected<> saved =
            saveInstallation(values, root.filePath(u"config/zant-test/installation.ini"_s),
                             QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QVERIFY2(saved.hasValue(), qPrintable(saved.error()));
    }

    // The machine's own installation files stay out of reach.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"HOME"_s, root.filePath(u"home"_s));
    environment.insert(u"XDG_CONFIG_HOME"_s, root.filePath(u"config"_s));
    environment.insert(u"XDG_CONFIG_DIRS"_s, root.filePath(u"xdg"_s));
    const Run run = runTool({}, environment);
    QCOMPARE(run.status, 0);
    const QString out = QString::fromUtf8(run.out);
    QVERIFY2(out.contains(found), qPrintable(out));
    QVERIFY2(out.contains(u"Экзаменуемых: 1\n"_s), qPrintable(out));
}

QTEST_GUILESS_MAIN(TestResultsCollector)
#include "tst_results_collector.moc"
