#include "admin/installation.h"
#include "bank/bank_files.h"
#include "bank/test_bank.h"
#include "records/collector/journal_reader.h"
#include "records/collector/results_collector.h"
#include "records/collector/teacher_report.h"
#include "records/journal.h"
#include "records/results_file.h"
#include "tests/support/child_process.h"
#include "tests/support/file_mode.h"
#include "tests/support/private_mounts.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <cmath>
#include <sys/stat.h>

using namespace Qt::StringLiterals;
using namespace zant;

namespace {

const QDateTime kMorning = QDateTime(QDate(2026, 12, 22), QTime(9, 0), QTimeZone(3 * 3600));
const QString kOtherBank = QString(64, u'a');

struct Planted
{
    QString surname;
    QDateTime start;
    // (entry, letter or '-' for none, right)
    QList<JournalAnswer> answers;
    JournalStatus status = JournalStatus::Finished;
    int grade = 3;
    QString bank = kOtherBank;
    int bankEntries = 10;
    int timeLimitSeconds = 900;
    // Whether the results file was written; seconds on the clock at each
    // answer come from the answers.
    bool written = true;
    qint64 endedAfterSeconds = 600;
    QString account = {};
};

// The account this test runs as, as the report names the owner of a file.
QString me()
{
    return accountName(::geteuid());
}

// One attempt written by the program's own journal writer.
bool writeAttempt(const QString &dir, const Planted &planted)
{
    static int made = 0;
    JournalStart start;
    start.programName = u"zant-test"_s;
    start.programVersion = u"1.0.0"_s;
    start.bankName = kBuiltInBankName.toString();
    start.bankSha256 = planted.bank;
    start.bankEntries = planted.bankEntries;
    start.computer = u"класс-3"_s;
    start.account = planted.account.isEmpty() ? me() : planted.account;
    start.surname = planted.surname;
    start.questionCount = static_cast<int>(planted.answers.size());
    start.timeLimitSeconds = planted.timeLimitSeconds;
    start.startedAt = planted.start;
    start.suffix = u"%1"_s.arg(++made, 6, 16, QChar(u'0'));
    Journal journal(start);
    int score = 0;
    for (const JournalAnswer &answer : planted.answers) {
        journal.appendAnswer(answer);
        score += answer.right ? 1 : 0;
    }
    const QDateTime end = planted.start.addSecs(planted.endedAfterSeconds);
    if (planted.status == JournalStatus::Finished) {
        journal.finish(JournalEndReason::LastQuestion, score, planted.grade, end);
        journal.setResultsFile(resultsFileName(planted.surname), planted.written);
    } else if (planted.status == JournalStatus::Interrupted)
        journal.interrupt(end);
    return journal.writeTo(dir).hasValue();
}

JournalAnswer answer(int entry, char16_t letter, bool right)
{
    return {entry, QChar(letter), right, 100};
}

// The given 0/1 scores as answers to entries 0, 1, 2, ... (A right, B wrong),
// the clock going down by ten seconds an answer.
QList<JournalAnswer> scored(const QList<int> &rights)
{
    QList<JournalAnswer> answers;
    for (qsizetype i = 0; i < rights.size(); ++i) {
        answers.append({static_cast<int>(i), QChar(rights.at(i) ? u'A' : u'B'), rights.at(i) != 0,
                        static_cast<int>(800 - 10 * i)});
    }
    return answers;
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

struct Run
{
    int status = -1;
    QByteArray bytes;
    QString out;
    QString err;
};

Run run(const QStringList &arguments)
{
    QBuffer out;
    QBuffer err;
    out.open(QIODevice::WriteOnly);
    err.open(QIODevice::WriteOnly);
    Run result;
    result.status = runCollector(arguments, out, err);
    result.bytes = out.data();
    result.out = QString::fromUtf8(out.data());
    result.err = QString::fromUtf8(err.data());
    return result;
}

// The CSV rows after the header, fields unquoted (the fixtures hold no line
// break in a field).
QList<QStringList> csvRows(const QString &csv)
{
    QList<QStringList> rows;
    const QStringList lines = csv.split(u"\r\n"_s, Qt::SkipEmptyParts);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QStringList fields{QString()};
        bool quoted = false;
        const QString &line = lines.at(i);
        for (qsizetype c = 0; c < line.size(); ++c) {
            if (line.at(c) == u'"' && quoted && c + 1 < line.size() && line.at(c + 1) == u'"')
                fields.last() += line.at(++c);
            else if (line.at(c) == u'"')
                quoted = !quoted;
            else if (line.at(c) == u',' && !quoted)
                fields.append(QString());
            else
                fields.last() += line.at(c);
        }
        rows.append(fields);
    }
    return rows;
}

} // namespace

class TestTeacherReport final : public QObject
{
    Q_OBJECT

private slots:
    void damagedJournalsSaidInRussian_data();
    void damagedJournalsSaidInRussian();
    void refusesBadJournals_data();
    void refusesBadJournals();
    void badFileIsNamedAndLeftOut();
    void attemptFlags();
    void integrityFlags();
    void htmlToStandardOutput();
    void facilityAndDiscrimination_data();
    void facilityAndDiscrimination();
    void wrongKeyFlagged();
    void otherBanksStayApart();
    void pinnedBankKnown();
    void defaultFolders();
    void htmlPage();
    void progressOnlyOnATerminal();
    void menuLauncher_data();
    void menuLauncher();
};

// A journal the program wrote, as its bytes.
QByteArray goodJournal()
{
    QTemporaryDir dir;
    if (!dir.isValid() ||
        !writeAttempt(dir.path(), {u"Иванов"_s, kMorning, {answer(3, u'B', true)}}))
        qFatal("no journal written");
    const QStringList names = QDir(dir.path()).entryList(QDir::Files);
    QFile file(dir.filePath(names.value(0)));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("the journal written does not open");
    return file.readAll();
}

// What a teacher meets in a journal folder: files cut off (a full disk, a
// copy broken off), emptied or zeroed by a crash, changed by hand; said in
// Russian, with the byte where the reading stopped.
void TestTeacherReport::damagedJournalsSaidInRussian_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("said");
    const QByteArray good = goodJournal();
    const auto size = [](const QByteArray &bytes) { return QString::number(bytes.size()); };
    const auto cut = [](const QByteArray &bytes) {
        return u"не JSON: файл обрывается на байте %1: %2 — журнал, похоже, обрезан"_s.arg(
            bytes.size());
    };
    QTest::newRow("empty") << QByteArray() << u"не JSON: файл пуст"_s;
    const QByteArray zeroes(good.size(), '\0');
    QTest::newRow("zeroes of its length")
        << zeroes << u"не JSON: недопустимое значение (байт 1 из %1)"_s.arg(size(zeroes));
    const QByteArray inSurname = good.left(good.indexOf("Иванов") + 4);
    QTest::newRow("cut inside the surname")
        << inSurname << cut(inSurname).arg(u"текст в кавычках не закрыт"_s);
    const QByteArray inAnswers = good.left(good.indexOf("\"answers\": [") + 12);
    QTest::newRow("cut after the answers' bracket")
        << inAnswers << cut(inAnswers).arg(u"список не закрыт"_s);
    const QByteArray lastBrace = good.left(good.lastIndexOf('}'));
    QTest::newRow("cut before the last brace")
        << lastBrace << cut(lastBrace).arg(u"объект не закрыт"_s);
    QByteArray notUtf8 = good;
    const qsizetype surname = notUtf8.indexOf("Иванов");
    notUtf8[surname] = '\xff';
    QTest::newRow("a byte of the surname not UTF-8")
        << notUtf8
        << u"не JSON: в тексте байты не в кодировке UTF-8 (байт %1 из %2)"_s.arg(surname).arg(
               size(notUtf8));
    const QByteArray twice = good + good;
    QTest::newRow("two journals in one file")
        << twice
        << u"не JSON: после конца объекта ещё что-то записано (байт %1 из %2)"_s.arg(good.size())
               .arg(size(twice));
    // Qt's offset is past the first character that does not fit.
    QByteArray noComma = good;
    const qsizetype comma = noComma.indexOf(",\n");
    noComma.remove(comma, 1);
    const qsizetype next = noComma.indexOf('"', comma) + 1;
    QTest::newRow("a comma lost")
        << noComma
        << u"не JSON: после значения нет ни запятой, ни закрывающей фигурной скобки (байт %1 из "
           u"%2)"_s.arg(next)
               .arg(size(noComma));
}

void TestTeacherReport::damagedJournalsSaidInRussian()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, said);
    const Expected<Attempt> parsed = parseJournal(bytes);
    QVERIFY(!parsed);
    // Where inside the file Qt's parser stops is its own (within a character
    // or so); that it is said, and inside the file, is what counts here.
    const QRegularExpression offset(u"\\(байт (\\d+) из "_s);
    const QRegularExpressionMatch at = offset.match(parsed.error());
    if (at.hasMatch())
        QVERIFY2(at.captured(1).toLongLong() <= bytes.size(), qPrintable(parsed.error()));
    QCOMPARE(QString(parsed.error()).replace(offset, u"(байт … из "_s),
             QString(said).replace(offset, u"(байт … из "_s));
}

void TestTeacherReport::refusesBadJournals_data()
{
    // A valid journal, then one change that makes it bad.
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("to");
    QTest::addColumn<QString>("reason");
    QTest::newRow("not JSON") << QByteArray("{") << QByteArray("{{") << u"не JSON"_s;
    QTest::newRow("other version")
        << QByteArray("zant-test-journal/1") << QByteArray("zant-test-journal/2") << u"формат"_s;
    QTest::newRow("score is not the right answers")
        << QByteArray("\"score\": 1,") << QByteArray("\"score\": 2,") << u"счёт 2"_s;
    QTest::newRow("entry outside the bank")
        << QByteArray("\"entry\": 3,") << QByteArray("\"entry\": 10,") << u"вне банка"_s;
    QTest::newRow("entry twice") << QByteArray("\"entry\": 3,") << QByteArray("\"entry\": 4,")
                                 << u"дважды"_s;
    QTest::newRow("grade outside 2 to 5")
        << QByteArray("\"grade\": 3,") << QByteArray("\"grade\": 6,") << u"grade"_s;
    QTest::newRow("right without a letter")
        << QByteArray("\"chosen\": \"B\"") << QByteArray("\"chosen\": null") << u"без выбранной"_s;
}

void TestTeacherReport::refusesBadJournals()
{
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Entry 3 right with B (the planted bank is unknown, so any letter may be
    // the key), entry 4 wrong.
    QVERIFY(writeAttempt(dir.path(),
                         {u"Иванов"_s, kMorning, {answer(3, u'B', true), answer(4, u'C', false)}}));
    const QStringList names = QDir(dir.path()).entryList(QDir::Files);
    QCOMPARE(names.size(), 1);
    QFile file(dir.filePath(names.constFirst()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray good = file.readAll();
    QVERIFY2(parseJournal(good).hasValue(), qPrintable(parseJournal(good).error()));
    QVERIFY(good.contains(from));
    QByteArray bad = good;
    bad.replace(bad.indexOf(from), from.size(), to);
    const Expected<Attempt> parsed = parseJournal(bad);
    QVERIFY(!parsed);
    QVERIFY2(parsed.error().contains(reason), qPrintable(parsed.error()));
}

void TestTeacherReport::badFileIsNamedAndLeftOut()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString journal = dir.filePath(u"Журнал"_s);
    QVERIFY(QDir().mkdir(journal));
    for (int i = 0; i < 5; ++i)
        QVERIFY(writeAttempt(journal, {u"Ученик%1"_s.arg(i), kMorning.addSecs(i), scored({1, 0})}));
    QVERIFY(writeBytes(journal + u"/20261222T070000Z-000000 Испорченный.json"_s,
                       "{\"format\": \"zant-test-journal/1\", \"answers\": ["));

    Run items = run({u"--items"_s, u"--csv"_s, u"--bank-sha256"_s, kOtherBank, dir.path()});
    QCOMPARE(items.status, 1);
    QVERIFY2(items.err.contains(u"Испорченный.json» не JSON"_s) ||
                 items.err.contains(u"Испорченный.json»: не JSON"_s),
             qPrintable(items.err));
    // Entry 0 right in all five good attempts: the bad one is in no figure.
    QCOMPARE(csvRows(items.out).at(0).mid(0, 4), (QStringList{u"0"_s, u"5"_s, u"5"_s, u"1.000"_s}));

    Run attempts = run({u"--attempts"_s, u"--csv"_s, dir.path()});
    QCOMPARE(attempts.status, 1);
    QCOMPARE(csvRows(attempts.out).size(), 5);

    QVERIFY(QFile::remove(journal + u"/20261222T070000Z-000000 Испорченный.json"_s));
    QCOMPARE(run({u"--attempts"_s, dir.path()}).status, 0);

    // A named pipe would make a plain open wait, a link may point anywhere:
    // both are named and left out, and nothing waits.
    const QString pipe = journal + u"/20261222T070001Z-000000 Канал.json"_s;
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
    const QStringList good = QDir(journal).entryList({u"*Ученик0.json"_s}, QDir::Files);
    QCOMPARE(good.size(), 1);
    QVERIFY(QFile::link(journal + u'/' + good.constFirst(),
                        journal + u"/20261222T070002Z-000000 Ссылка.json"_s));
    const Run odd = run({u"--items"_s, u"--csv"_s, u"--bank-sha256"_s, kOtherBank, dir.path()});
    QCOMPARE(odd.status, 1);
    QVERIFY2(odd.err.contains(u"Канал.json»: именованный канал"_s), qPrintable(odd.err));
    QVERIFY2(odd.err.contains(u"Ссылка.json»: символьная ссылка"_s), qPrintable(odd.err));
    QCOMPARE(csvRows(odd.out).at(0).at(1), u"5"_s);
}

void TestTeacherReport::attemptFlags()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString journal = dir.filePath(u"Журнал"_s);
    QVERIFY(QDir().mkdir(journal));
    const QDateTime now = QDateTime::currentDateTime();
    // Two finished attempts of Иванов; his results file is later edited to a 5.
    QVERIFY(writeAttempt(journal,
                         {u"Иванов"_s, kMorning, scored({1, 0, 0}), JournalStatus::Finished, 2}));
    QVERIFY(writeAttempt(journal, {u"Иванов"_s, kMorning.addSecs(3600), scored({1, 1, 0}),
                                   JournalStatus::Finished, 3}));
    QVERIFY(writeResultsFile(dir.path(), u"Иванов"_s, u"3"_s, u"5"_s).hasValue());
    // Петров's results file shows what his journal does.
    QVERIFY(writeAttempt(journal, {u"Петров"_s, kMorning.addSecs(60), scored({1, 1, 1}),
                                   JournalStatus::Finished, 5}));
    QVERIFY(writeResultsFile(dir.path(), u"Петров"_s, u"3"_s, u"5"_s).hasValue());
    // Ended by the program's end; killed long ago; still running now.
    QVERIFY(writeAttempt(
        journal, {u"Сидоров"_s, kMorning.addSecs(120), scored({1}), JournalStatus::Interrupted}));
    QVERIFY(writeAttempt(
        journal, {u"Кузнецов"_s, kMorning.addSecs(180), scored({0}), JournalStatus::InProgress}));
    QVERIFY(writeAttempt(journal,
                         {u"Попов"_s, now.addSecs(-60), scored({0}), JournalStatus::InProgress}));
    // A results file no journal knows.
    QVERIFY(writeResultsFile(dir.path(), u"Смирнов"_s, u"9"_s, u"4"_s).hasValue());

    const Run csv = run({u"--attempts"_s, u"--csv"_s, dir.path()});
    QCOMPARE(csv.status, 0);
    QVERIFY(csv.out.startsWith(
        u"started,surname,account,computer,count,time_limit,answered,score,grade,status,flags\r\n"_s));
    QStringList got;
    for (const QStringList &row : csvRows(csv.out))
        got.append(row.mid(1).join(u'|'));
    QStringList expected{
        u"Иванов|%1|класс-3|3|900|3|1|2|завершена|"_s,
        u"Петров|%1|класс-3|3|900|3|3|5|завершена|"_s,
        u"Сидоров|%1|класс-3|1|900|1|||прервана|не завершена"_s,
        u"Кузнецов|%1|класс-3|1|900|1|||идёт|не завершена"_s,
        u"Иванов|%1|класс-3|3|900|3|2|3|завершена|повтор 2; "
        u"файл результатов расходится с журналом"_s,
        u"Попов|%1|класс-3|1|900|1|||идёт|"_s,
        // The account of a results file is its owner's.
        u"Смирнов|%1|||||9|4||нет в журнале"_s,
    };
    for (QString &row : expected)
        row = row.arg(me());
    QCOMPARE(got, expected);
    // The start in local time, to the second.
    QCOMPARE(csvRows(csv.out).at(0).at(0),
             kMorning.toLocalTime().toString(u"yyyy-MM-dd HH:mm:ss"_s));

    const Run table = run({u"--attempts"_s, dir.path()});
    QCOMPARE(table.status, 0);
    QVERIFY(table.out.contains(u"повтор 2; файл результатов расходится с журналом\n"_s));
    const Run excel = run({u"--attempts"_s, u"--excel"_s, dir.path()});
    QVERIFY(excel.bytes.startsWith("\xEF\xBB\xBFstarted;surname;"));
}

void TestTeacherReport::integrityFlags()
{
    // Each attempt is of three answers and 900 seconds unless said; the
    // installation records 3 and 900.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString journal = dir.filePath(u"Журнал"_s);
    QVERIFY(QDir().mkdir(journal));
    const QList<int> three = {1, 1, 0};
    QVERIFY(writeAttempt(journal, {u"Честный"_s, kMorning, scored(three)}));
    Planted unwritten{u"Незаписанный"_s, kMorning.addSecs(1), scored(three)};
    unwritten.written = false;
    QVERIFY(writeAttempt(journal, unwritten));
    // Ended 61 s after the limit; 60 s after is still on time.
    Planted late{u"Опоздавший"_s, kMorning.addSecs(2), scored(three)};
    late.endedAfterSeconds = 900 + 61;
    QVERIFY(writeAttempt(journal, late));
    Planted justInTime{u"Успевший"_s, kMorning.addSecs(3), scored(three)};
    justInTime.endedAfterSeconds = 900 + 60;
    QVERIFY(writeAttempt(journal, justInTime));
    // A clock that stood still over five answers; four are too few to tell.
    QList<JournalAnswer> stopped;
    for (int entry = 0; entry < 5; ++entry)
        stopped.append({entry, QChar(u'A'), true, 850});
    Planted frozen{u"Замороженный"_s, kMorning.addSecs(4), stopped, JournalStatus::Finished, 5};
    QVERIFY(writeAttempt(journal, frozen));
    Planted few{u"Быстрый"_s, kMorning.addSecs(5), stopped.mid(0, 4), JournalStatus::Finished, 5};
    QVERIFY(writeAttempt(journal, few));
    // Stopped for five answers after two that went down; four in a row, then
    // one that went down, then three, are not.
    const auto clock = [](const QList<int> &secondsLeft) {
        QList<JournalAnswer> answers;
        for (qsizetype i = 0; i < secondsLeft.size(); ++i)
            answers.append({static_cast<int>(i), QChar(u'A'), true, secondsLeft.at(i)});
        return answers;
    };
    QVERIFY(writeAttempt(journal,
                         {u"Остановленный"_s, kMorning.addSecs(8),
                          clock({890, 880, 850, 850, 850, 850, 850}), JournalStatus::Finished, 5}));
    const QList<JournalAnswer> broken = clock({850, 850, 850, 850, 700, 850, 850, 850});
    QVERIFY(writeAttempt(
        journal, {u"Прерывистый"_s, kMorning.addSecs(9), broken, JournalStatus::Finished, 5}));
    Planted longer{u"Долгий"_s, kMorning.addSecs(6), scored(three)};
    longer.timeLimitSeconds = 1800;
    QVERIFY(writeAttempt(journal, longer));

    ReportInstallation installation;
    installation.questionCount = 3;
    installation.timeLimitSeconds = 900;
    const auto flagsOf = [&]() {
        QBuffer out;
        QBuffer err;
        out.open(QIODevice::WriteOnly);
        err.open(QIODevice::WriteOnly);
        ReportOptions options;
        options.attempts = true;
        options.csv = true;
        options.directory = dir.path();
        const int status = runJournalReport(options, out, err, {}, {}, QDateTime::currentDateTime(),
                                            [&] { return installation; });
        QHash<QString, QString> flags;
        for (const QStringList &row : csvRows(QString::fromUtf8(out.data())))
            flags.insert(row.at(1), row.at(2) % u'|' % row.at(10));
        return std::pair{status, flags};
    };
    const auto [status, flags] = flagsOf();
    QCOMPARE(status, 0);
    const QString mine = me() % u'|';
    QCOMPARE(flags.value(u"Честный"_s), mine);
    QCOMPARE(flags.value(u"Незаписанный"_s), mine % kFlagNotWritten);
    QCOMPARE(flags.value(u"Опоздавший"_s), mine % kFlagOverTime);
    QCOMPARE(flags.value(u"Успевший"_s), mine);
    // Five questions where the installation records three.
    QCOMPARE(flags.value(u"Замороженный"_s), mine % kFlagOverTime % u"; " % kFlagOtherSettings);
    QCOMPARE(flags.value(u"Быстрый"_s), mine % kFlagOtherSettings);
    QCOMPARE(flags.value(u"Долгий"_s), mine % kFlagOtherSettings);
    QCOMPARE(flags.value(u"Остановленный"_s), mine % kFlagOverTime % u"; " % kFlagOtherSettings);
    QCOMPARE(flags.value(u"Прерывистый"_s), mine % kFlagOtherSettings);

    // A journal an examinee planted naming another account: the owner is
    // shown and the attempt flagged. Owning a file by another account needs
    // root; the report itself reads as anyone.
    if (::geteuid() != 0)
        QSKIP("giving a file to another account needs root");
    Planted planted{u"Подброшенный"_s, kMorning.addSecs(7), scored(three)};
    planted.account = u"ivanova"_s;
    QVERIFY(writeAttempt(journal, planted));
    const QStringList made = QDir(journal).entryList({u"*Подброшенный.json"_s}, QDir::Files);
    QCOMPARE(made.size(), 1);
    constexpr uid_t kNobody = 65534;
    QCOMPARE(::chown(QFile::encodeName(journal + u'/' + made.constFirst()).constData(), kNobody,
                     kNobody),
             0);
    const auto [again, withPlanted] = flagsOf();
    QCOMPARE(again, 0);
    QCOMPARE(withPlanted.value(u"Подброшенный"_s), accountName(kNobody) % u'|' % kFlagOtherAccount);
}

void TestTeacherReport::htmlToStandardOutput()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir().mkdir(dir.filePath(u"Журнал"_s)));
    QVERIFY(writeAttempt(dir.filePath(u"Журнал"_s), {u"Иванов"_s, kMorning, scored({1})}));
    const Run dash = run({u"--html"_s, u"-"_s, dir.path()});
    QCOMPARE(dash.status, 0);
    QVERIFY2(dash.out.startsWith(u"<!DOCTYPE html>"_s), qPrintable(dash.out.left(100)));
    QVERIFY(dash.out.contains(u"Иванов"_s));
    QVERIFY(!QFileInfo::exists(u"-"_s));

    // /dev/stdout as a pipe, from the real tool.
    QProcess tool;
    tool.start(QStringLiteral(ZANT_RESULTS_TOOL), {u"--html"_s, u"/dev/stdout"_s, dir.path()});
    QVERIFY(tool.waitForFinished(30000));
    QCOMPARE(tool.exitCode(), 0);
    QVERIFY(tool.readAllStandardOutput().startsWith("<!DOCTYPE html>"));
}

void TestTeacherReport::facilityAndDiscrimination_data()
{
    QTest::addColumn<int>("attempts");
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("facility");
    // NaN: no discrimination.
    QTest::addColumn<double>("discrimination");
    // Six attempts over entries 0-3 (1 right, 0 wrong):
    //   1 1 1 1 / 1 1 0 1 / 1 0 0 0 / 0 1 0 1 / 0 0 1 0 / 1 1 1 0
    // Entry 1: x = 1 1 0 1 0 1, the rest y = 1 2/3 0 1/3 1/3 2/3; mean x 2/3,
    // mean y 1/2; sum dx dy = 2/3, sum dx^2 = 4/3, sum dy^2 = 5/6:
    // r = (2/3) / sqrt(4/3 * 5/6) = 2/sqrt(10). The others alike.
    QTest::newRow("entry 0") << 6 << 0 << u"0.667"_s << 1.0 / 8.0;
    QTest::newRow("entry 1") << 6 << 1 << u"0.667"_s << 2.0 / std::sqrt(10.0);
    QTest::newRow("entry 2") << 6 << 2 << u"0.500"_s << -1.0 / std::sqrt(41.0);
    QTest::newRow("entry 3") << 6 << 3 << u"0.500"_s << 1.0 / std::sqrt(29.0);
    // Four attempts: too few for a discrimination.
    QTest::newRow("four attempts") << 4 << 1 << u"0.750"_s << qQNaN();
    // Entry 0 right in the first three, but the rest of those is 1, 2/3, 0
    // against 2/3 for the fourth: with five attempts x has variance, so the
    // interesting empty case is a constant x: entry 0 over attempts 1-3 only.
    QTest::newRow("three attempts") << 3 << 0 << u"1.000"_s << qQNaN();
}

void TestTeacherReport::facilityAndDiscrimination()
{
    QFETCH(int, attempts);
    QFETCH(int, entry);
    QFETCH(QString, facility);
    QFETCH(double, discrimination);
    const QList<QList<int>> planted = {{1, 1, 1, 1}, {1, 1, 0, 1}, {1, 0, 0, 0},
                                       {0, 1, 0, 1}, {0, 0, 1, 0}, {1, 1, 1, 0}};
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString journal = dir.filePath(u"Журнал"_s);
    QVERIFY(QDir().mkdir(journal));
    for (int i = 0; i < attempts; ++i) {
        QVERIFY(writeAttempt(journal,
                             {u"Ученик%1"_s.arg(i), kMorning.addSecs(i), scored(planted.at(i))}));
    }
    // Neither an interrupted attempt nor one in progress counts.
    QVERIFY(writeAttempt(journal, {u"Прерванный"_s, kMorning.addSecs(100), scored({0, 0, 0, 0}),
                                   JournalStatus::Interrupted}));
    QVERIFY(writeAttempt(journal, {u"Идущий"_s, kMorning.addSecs(101), scored({0, 0, 0, 0}),
                                   JournalStatus::InProgress}));

    const Run csv = run({u"--items"_s, u"--csv"_s, u"--bank-sha256"_s, kOtherBank, dir.path()});
    QCOMPARE(csv.status, 0);
    QVERIFY(csv.out.startsWith(
        u"entry,asked,right,facility,discrimination,A,B,C,D,key,flags,question\r\n"_s));
    QVERIFY2(csv.err.contains(u"неизвестен"_s), qPrintable(csv.err));
    const QList<QStringList> rows = csvRows(csv.out);
    QCOMPARE(rows.size(), 4);
    const QStringList &row = rows.at(entry);
    QCOMPARE(row.at(0), QString::number(entry));
    QCOMPARE(row.at(1), QString::number(attempts));
    QCOMPARE(row.at(3), facility);
    if (std::isnan(discrimination))
        QCOMPARE(row.at(4), QString());
    else
        QCOMPARE(row.at(4), QString::number(discrimination, 'f', 3));
    // The unknown bank gives no key and no text.
    QCOMPARE(row.at(9), QString());
    QCOMPARE(row.at(11), QString());

    const Run excel = run({u"--items"_s, u"--excel"_s, u"--bank-sha256"_s, kOtherBank, dir.path()});
    QVERIFY(excel.out.contains(u";" % facility.replace(u'.', u',') % u";"));
}

void TestTeacherReport::wrongKeyFlagged()
{
    const KnownBank &bank = builtInBank();
    QVERIFY(bank.entries.size() >= 6);
    const auto keyOf = [&bank](int entry) {
        const BankEntry &e = bank.entries.at(entry);
        return e.answer == e.optionA   ? u'A'
               : e.answer == e.optionB ? u'B'
               : e.answer == e.optionC ? u'C'
                                       : u'D';
    };
    const auto wrongOf = [&keyOf](int entry) { return keyOf(entry) == u'A' ? u'B' : u'A'; };
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString journal = dir.filePath(u"Журнал"_s);
    QVERIFY(QDir().mkdir(journal));
    // Twelve examinees; examinee i is right on i/3 of the entries 1-4 (so the
    // strong ones are right on all). On entry 0 the strong half choose one
    // wrong option, the weak half the key; on entry 5 everyone is right.
    for (int i = 0; i < 12; ++i) {
        QList<JournalAnswer> answers;
        const bool strong = i >= 6;
        answers.append(answer(0, strong ? wrongOf(0) : keyOf(0), !strong));
        for (int entry = 1; entry <= 4; ++entry) {
            const bool right = entry <= i / 3 + 1;
            answers.append(answer(entry, right ? keyOf(entry) : wrongOf(entry), right));
        }
        answers.append(answer(5, keyOf(5), true));
        QVERIFY(writeAttempt(journal, {u"Ученик%1"_s.arg(i), kMorning.addSecs(i), answers,
                                       JournalStatus::Finished, 3, bank.sha256,
                                       static_cast<int>(bank.entries.size())}));
    }
    const Run csv = run({u"--items"_s, u"--csv"_s, dir.path()});
    QCOMPARE(csv.status, 0);
    QCOMPARE(csv.err, QString());
    const QList<QStringList> rows = csvRows(csv.out);
    QCOMPARE(rows.size(), 6);
    QCOMPARE(rows.at(0).at(9), QString(keyOf(0)));
    QVERIFY2(rows.at(0).at(10).contains(u"возможно, неверный ключ"_s),
             qPrintable(rows.at(0).join(u',')));
    QVERIFY(rows.at(0).at(4).startsWith(u'-'));
    QVERIFY2(!rows.at(1).at(10).contains(u"ключ"_s), qPrintable(rows.at(1).join(u',')));
    QCOMPARE(rows.at(5).at(3), u"1.000"_s);
    QCOMPARE(rows.at(5).at(10), u"слишком лёгкий"_s);
    QVERIFY(rows.at(5).at(11).startsWith(bank.entries.at(5).question.left(10)));

    // A journal of this bank that calls a wrong letter right is left out.
    QVERIFY(writeAttempt(journal, {u"Подделка"_s,
                                   kMorning.addSecs(100),
                                   {answer(5, wrongOf(5), true)},
                                   JournalStatus::Finished,
                                   3,
                                   bank.sha256,
                                   static_cast<int>(bank.entries.size())}));
    const Run edited = run({u"--items"_s, u"--csv"_s, dir.path()});
    QCOMPARE(edited.status, 1);
    QVERIFY2(edited.err.contains(u"Подделка.json»: ответ на вопрос 5 отмечен верным не по ключу"_s),
             qPrintable(edited.err));
    QCOMPARE(csvRows(edited.out).at(5).at(3), u"1.000"_s);
}

void TestTeacherReport::defaultFolders()
{
    // No folder named: the installation's results and journal folders, the
    // journal folder not inside the results folder.
    QTemporaryDir root;
    QVERIFY(root.isValid());
    for (const QString &folder : {u"home"_s, u"config/zant-test"_s, u"xdg"_s, u"results"_s,
                                  u"journals"_s, u"results/Журнал"_s})
        QVERIFY(QDir(root.path()).mkpath(folder));
    Installation values;
    values.resultsDirectory = root.filePath(u"results"_s);
    values.journalDirectory = root.filePath(u"journals"_s);
    const Expected<> saved =
        saveInstallation(values, root.filePath(u"config/zant-test/installation.ini"_s),
                         QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QVERIFY2(saved.hasValue(), qPrintable(saved.error()));
    QVERIFY(writeAttempt(values.journalDirectory, {u"Назначенный"_s, kMorning, scored({1})}));
    QVERIFY(
        writeAttempt(root.filePath(u"results/Журнал"_s), {u"Соседний"_s, kMorning, scored({1})}));
    QVERIFY(
        writeResultsFile(values.resultsDirectory, u"Безжурнальный"_s, u"1"_s, u"2"_s).hasValue());

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"HOME"_s, root.filePath(u"home"_s));
    environment.insert(u"XDG_CONFIG_HOME"_s, root.filePath(u"config"_s));
    environment.insert(u"XDG_CONFIG_DIRS"_s, root.filePath(u"xdg"_s));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(ZANT_RESULTS_TOOL), {u"--attempts"_s});
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 0);
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    QVERIFY2(out.contains(u"Назначенный"_s) && !out.contains(u"Соседний"_s), qPrintable(out));
    QVERIFY2(out.contains(u"Безжурнальный"_s), qPrintable(out));
}

void TestTeacherReport::otherBanksStayApart()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString journal = dir.filePath(u"Журнал"_s);
    QVERIFY(QDir().mkdir(journal));
    const QString older = QString(64, u'b');
    QVERIFY(writeAttempt(journal,
                         {u"А"_s, kMorning, scored({1, 1}), JournalStatus::Finished, 3, older}));
    // A journal dated 2099 of a bank nobody installed does not become the
    // default: the compiled-in bank is, which no attempt here used.
    const QDateTime future(QDate(2099, 1, 1), QTime(9, 0), QTimeZone(3 * 3600));
    QVERIFY(writeAttempt(journal, {u"Б"_s, future, scored({0})}));
    const Run byDefault = run({u"--items"_s, u"--csv"_s, dir.path()});
    QCOMPARE(csvRows(byDefault.out).size(), 0);
    QCOMPARE(byDefault.err, QString());
    const Run chosen = run({u"--items"_s, u"--csv"_s, u"--bank-sha256"_s, older, dir.path()});
    QCOMPARE(csvRows(chosen.out).size(), 2);
    QCOMPARE(run({u"--items"_s, u"--bank-sha256"_s, u"xyz"_s, dir.path()}).status, 2);
}

void TestTeacherReport::pinnedBankKnown()
{
    // The installation pins a bank file of five entries by its SHA-256; its
    // keys and texts come from that file.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QList<BankEntry> entries = compiledBankEntries().mid(0, 5);
    const QByteArray bytes = writeBank(entries, BankFormat::Tsv);
    const QString bankPath = dir.filePath(u"банк.tsv"_s);
    QVERIFY(writeBytes(bankPath, bytes));
    ReportInstallation installation;
    installation.bankFile = bankPath;
    installation.bankSha256 = sha256Hex(bytes);
    const QString journal = dir.filePath(u"Журнал"_s);
    QVERIFY(QDir().mkdir(journal));
    const QChar key(u'A' + static_cast<char16_t>(rightOption(entries.at(2))));
    QVERIFY(writeAttempt(journal, {u"Иванов"_s,
                                   kMorning,
                                   {{2, key, true, 800}},
                                   JournalStatus::Finished,
                                   3,
                                   installation.bankSha256,
                                   5}));
    // A later journal of another bank changes nothing.
    QVERIFY(writeAttempt(journal, {u"Петров"_s, kMorning.addSecs(60), scored({1})}));

    const auto items = [&](const ReportInstallation &given) {
        QBuffer out;
        QBuffer err;
        out.open(QIODevice::WriteOnly);
        err.open(QIODevice::WriteOnly);
        ReportOptions options;
        options.items = true;
        options.csv = true;
        options.directory = dir.path();
        const int status = runJournalReport(options, out, err, {}, {}, QDateTime::currentDateTime(),
                                            [&] { return given; });
        return std::tuple{status, csvRows(QString::fromUtf8(out.data())),
                          QString::fromUtf8(err.data())};
    };
    const auto [status, rows, err] = items(installation);
    QCOMPARE(status, 0);
    QCOMPARE(err, QString());
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.at(0).at(0), u"2"_s);
    QCOMPARE(rows.at(0).at(9), QString(key));
    QCOMPARE(rows.at(0).at(11), entries.at(2).question);

    // The file changed since it was pinned: named, and no keys shown.
    QVERIFY(writeBytes(bankPath, bytes + "\n"));
    const auto [changed, unkeyed, why] = items(installation);
    QCOMPARE(changed, 0);
    QCOMPARE(unkeyed.size(), 1);
    QCOMPARE(unkeyed.at(0).at(9), QString());
    QVERIFY2(why.contains(u"банк установки не прочитан"_s), qPrintable(why));
}

void TestTeacherReport::htmlPage()
{
    const KnownBank &bank = builtInBank();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString journal = dir.filePath(u"Журнал"_s);
    QVERIFY(QDir().mkdir(journal));
    // Ten examinees right on entry 0 (too easy, flagged), right on entries
    // 1-3 by strength, one of them under a surname that tries to be markup.
    for (int i = 0; i < 10; ++i) {
        QList<JournalAnswer> answers;
        for (int entry = 0; entry <= 3; ++entry) {
            const BankEntry &e = bank.entries.at(entry);
            const QChar key = e.answer == e.optionA   ? u'A'
                              : e.answer == e.optionB ? u'B'
                              : e.answer == e.optionC ? u'C'
                                                      : u'D';
            const bool right = entry == 0 || entry <= i / 3;
            answers.append({entry, right ? key : QChar(key == u'A' ? u'B' : u'A'), right, 10});
        }
        const QString surname = i == 0 ? u"<script>alert(1)</script>"_s : u"Ученик%1"_s.arg(i);
        QVERIFY(
            writeAttempt(journal, {surname, kMorning.addSecs(i), answers, JournalStatus::Finished,
                                   3, bank.sha256, static_cast<int>(bank.entries.size())}));
    }
    QVERIFY(writeResultsFile(dir.path(), u"Ученик1"_s, u"1"_s, u"5"_s).hasValue());
    QVERIFY(writeResultsFile(dir.path(), u"Ученик2"_s, u"1"_s, u"3"_s).hasValue());

    const QString page = dir.filePath(u"отчёт.html"_s);
    const Run made = run({u"--html"_s, page, dir.path()});
    QCOMPARE(made.status, 0);
    QCOMPARE(made.err, QString());
    QFile file(page);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(file.readAll());
    QVERIFY(html.contains(u"<li>Экзаменуемых: 2</li><li>Попыток: 10</li>"_s));
    QVERIFY(html.contains(u"&lt;script&gt;alert(1)&lt;/script&gt;"_s));

    QProcess facts;
    facts.start(u"/usr/bin/python3"_s,
                {QStringLiteral(ZANT_SOURCE_DIR) + u"/tests/records/report_html_facts.py"_s, page});
    QVERIFY(facts.waitForFinished(30000));
    QCOMPARE(facts.exitCode(), 0);
    // Ученик1's results file shows a 5 his journal does not: flagged, like
    // entry 0 (too easy); four grade bars and ten score bins drawn, the three
    // entries with a discrimination drawn as points, entry 0 (no variance)
    // not.
    QCOMPARE(
        QString::fromUtf8(facts.readAllStandardOutput()).trimmed(),
        uR"({"clashes": 0, "doctype": true, "external": [], "marks": {"circle.point": 2, "circle.point flagged": 1, "rect.bar": 14}, "no_data": 0, "svgs": 3, "tables": {"attempts": {"flagged": 1, "rows": 10}, "items": {"flagged": 2, "rows": 4}, "results": {"flagged": 0, "rows": 2}}})"_s);

    QCOMPARE(run({u"--html"_s, dir.filePath(u"нет/отчёт.html"_s), dir.path()}).status, 2);

    // No attempt and no results file: each chart says so, and no chart's
    // text runs into another or past its edge.
    QTemporaryDir empty;
    QVERIFY(empty.isValid());
    QVERIFY(QDir().mkdir(empty.filePath(u"Журнал"_s)));
    const QString emptyPage = empty.filePath(u"отчёт.html"_s);
    QCOMPARE(run({u"--html"_s, emptyPage, empty.path()}).status, 0);
    QProcess emptyFacts;
    emptyFacts.start(
        u"/usr/bin/python3"_s,
        {QStringLiteral(ZANT_SOURCE_DIR) + u"/tests/records/report_html_facts.py"_s, emptyPage});
    QVERIFY(emptyFacts.waitForFinished(30000));
    QCOMPARE(emptyFacts.exitCode(), 0);
    const QString said = QString::fromUtf8(emptyFacts.readAllStandardOutput());
    QVERIFY2(said.contains(u"\"no_data\": 3"_s) && said.contains(u"\"clashes\": 0"_s),
             qPrintable(said));
}

void TestTeacherReport::progressOnlyOnATerminal()
{
    // 1,001 journals: one by the writer, the rest copies of it under names of
    // their own.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString journal = dir.filePath(u"Журнал"_s);
    QVERIFY(QDir().mkdir(journal));
    QVERIFY(writeAttempt(journal, {u"Иванов"_s, kMorning, scored({1, 0})}));
    const QString first = journal + u'/' + QDir(journal).entryList(QDir::Files).constFirst();
    for (int i = 1; i <= 1000; ++i)
        QVERIFY(QFile::copy(
            first, journal + u"/20261222T070000Z-%1 Копия.json"_s.arg(i, 6, 10, QChar(u'0'))));
    const QString tool = QStringLiteral(ZANT_RESULTS_TOOL);

    QProcess piped;
    piped.start(tool, {u"--items"_s, dir.path()});
    QVERIFY(piped.waitForFinished(60000));
    QCOMPARE(piped.exitCode(), 0);
    const QString pipedErr = QString::fromUtf8(piped.readAllStandardError());
    QVERIFY2(!pipedErr.contains(u"прочитано"_s) && !pipedErr.contains(u'\r'), qPrintable(pipedErr));

    // script(1) gives the tool a terminal as standard error.
    QProcess onTerminal;
    onTerminal.start(
        u"script"_s,
        {u"-qfec"_s, u"'%1' --items '%2' >/dev/null"_s.arg(tool, dir.path()), u"/dev/null"_s});
    QVERIFY(onTerminal.waitForFinished(60000));
    QCOMPARE(onTerminal.exitCode(), 0);
    const QString shown = QString::fromUtf8(onTerminal.readAllStandardOutput());
    QVERIFY2(shown.contains(u"\rЖурнал: прочитано 1000 из 1001"_s), qPrintable(shown));
    // Cleared once all are read.
    QVERIFY(shown.lastIndexOf(u"\r\x1b[K"_s) > shown.lastIndexOf(u"прочитано"_s));
}

void TestTeacherReport::menuLauncher_data()
{
    QTest::addColumn<bool>("runtimeFolder");
    QTest::addColumn<bool>("resultsFolderThere");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("shown");
    QTest::newRow("report in the runtime folder")
        << true << true << 0 << u"<li>Экзаменуемых: 1</li><li>Попыток: 1</li>"_s;
    // No runtime folder: TMPDIR, shared with everyone (1777) like /tmp.
    QTest::newRow("report in a shared temporary folder")
        << false << true << 0 << u"<li>Экзаменуемых: 1</li><li>Попыток: 1</li>"_s;
    QTest::newRow("no results folder: a page says why")
        << true << false << 2 << u"Отчёт о результатах теста ЗАНТ 2008 не составлен"_s;
}

void TestTeacherReport::menuLauncher()
{
    QFETCH(bool, runtimeFolder);
    QFETCH(bool, resultsFolderThere);
    QFETCH(int, status);
    QFETCH(QString, shown);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    // Others may pass through, so that the attacker below meets the file's
    // own mode, not this folder's.
    QVERIFY(QFile::setPermissions(root.path(), QFile::permissions(root.path()) |
                                                   QFileDevice::ExeOther | QFileDevice::ExeGroup));
    for (const QString &folder : {u"home"_s, u"config/zant-test"_s, u"xdg"_s, u"bin"_s, u"run"_s,
                                  u"shared"_s, u"results/Журнал"_s})
        QVERIFY(QDir(root.path()).mkpath(folder));
    QVERIFY(::chmod(QFile::encodeName(root.filePath(u"run"_s)).constData(), 0700) == 0);
    QVERIFY(::chmod(QFile::encodeName(root.filePath(u"shared"_s)).constData(), 01777) == 0);
    Installation values;
    values.resultsDirectory = root.filePath(resultsFolderThere ? u"results"_s : u"<нет папки>"_s);
    values.journalDirectory = root.filePath(u"results/Журнал"_s);
    const Expected<> saved =
        saveInstallation(values, root.filePath(u"config/zant-test/installation.ini"_s),
                         QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QVERIFY2(saved.hasValue(), qPrintable(saved.error()));
    QVERIFY(writeAttempt(values.journalDirectory, {u"Иванов"_s, kMorning, scored({1, 0})}));
    QVERIFY(writeResultsFile(root.filePath(u"results"_s), u"Иванов"_s, u"1"_s, u"3"_s).hasValue());

    // The browser: a script earlier on PATH that writes down what it was given.
    const QString opened = root.filePath(u"opened"_s);
    const QString browser = root.filePath(u"bin/xdg-open"_s);
    QVERIFY(writeBytes(browser, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" +
                                    QFile::encodeName(opened) + "'\n"));
    QVERIFY(::chmod(QFile::encodeName(browser).constData(), 0755) == 0);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"PATH"_s, root.filePath(u"bin"_s) + u':' + environment.value(u"PATH"_s));
    environment.insert(u"HOME"_s, root.filePath(u"home"_s));
    environment.insert(u"XDG_CONFIG_HOME"_s, root.filePath(u"config"_s));
    environment.insert(u"XDG_CONFIG_DIRS"_s, root.filePath(u"xdg"_s));
    environment.insert(u"TMPDIR"_s, root.filePath(u"shared"_s));
    if (runtimeFolder)
        environment.insert(u"XDG_RUNTIME_DIR"_s, root.filePath(u"run"_s));
    else
        environment.remove(u"XDG_RUNTIME_DIR"_s);
    // As root, with an empty /etc/xdg of its own: a system-wide installation
    // on this machine would win over the test's.
    const test::Command command =
        test::cannotRunAsOthers().isEmpty()
            ? test::inPrivateMounts(QStringLiteral(ZANT_REPORT_LAUNCHER), {})
            : test::Command{QStringLiteral(ZANT_REPORT_LAUNCHER), {}};
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(command.program, command.arguments);
    QVERIFY(process.waitForFinished(30000));
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(process.exitCode() == status, qPrintable(err));

    QFile record(opened);
    QVERIFY2(record.open(QIODevice::ReadOnly), "xdg-open was not run");
    const QStringList given = QString::fromUtf8(record.readAll()).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(given.size(), 2);
    QCOMPARE(given.at(0), u"1"_s);
    const QString &page = given.at(1);
    const QFileInfo info(page);
    QCOMPARE(info.absolutePath(), root.filePath(runtimeFolder ? u"run"_s : u"shared"_s));
    QVERIFY2(info.fileName().startsWith(u"zant-test-report."_s) &&
                 info.fileName().endsWith(u".html"_s),
             qPrintable(page));
    QCOMPARE(fileMode(page), 0600);
    QFile file(page);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(file.readAll());
    QVERIFY(html.startsWith(u"<!DOCTYPE html>"_s));
    QVERIFY2(html.contains(shown), qPrintable(html.left(2000)));
    if (!resultsFolderThere) {
        // The collector's reason, the folder named (as text, not markup), and
        // on stderr as well.
        QVERIFY2(html.contains(u"&lt;нет папки&gt;"_s) && !html.contains(u"<нет"_s),
                 qPrintable(html));
        QVERIFY2(err.contains(u"<нет папки>"_s), qPrintable(err));
    }
    // Only the page is left behind, no file of the collector's words.
    QCOMPARE(QDir(info.absolutePath()).entryList(QDir::Files).size(), 1);

    if (const QString why = test::cannotRunAsOthers(); !why.isEmpty())
        QSKIP(qPrintable(why));
    const test::ChildRun attacker = test::runAs(test::kAttackerUid, [page] {
        QFile other(page);
        return other.open(QIODevice::ReadOnly) ? u"read"_s : u"refused"_s;
    });
    QVERIFY2(attacker.ran, qPrintable(attacker.output));
    QCOMPARE(attacker.output, u"refused"_s);
}

QTEST_GUILESS_MAIN(TestTeacherReport)
#include "tst_teacher_report.moc"
