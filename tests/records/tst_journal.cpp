#include "base/file_access.h"
#include "records/journal.h"
#include "records/results_file.h"
#include "tests/support/journal_check.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using namespace Qt::StringLiterals;
using namespace zant;

namespace {

// 09:12:34 at UTC+3 is 06:12:34 UTC.
QDateTime moscowMorning()
{
    return QDateTime(QDate(2026, 12, 22), QTime(9, 12, 34), QTimeZone(3 * 3600));
}

JournalStart sampleStart(const QString &surname = u"Иванов"_s)
{
    JournalStart start;
    start.programName = u"zant-test"_s;
    start.programVersion = u"1.0.0"_s;
    start.bankName = kBuiltInBankName.toString();
    start.bankSha256 = QString(64, u'a');
    start.bankEntries = 112;
    start.computer = u"класс-3"_s;
    start.account = u"student"_s;
    start.surname = surname;
    start.questionCount = 3;
    start.timeLimitSeconds = 900;
    start.startedAt = moscowMorning();
    start.suffix = u"0a1b2c"_s;
    return start;
}

QString writeBytes(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return file.fileName();
}

} // namespace

class TestJournal final : public QObject
{
    Q_OBJECT

private slots:
    void fileName_data();
    void fileName();
    void timestamp_data();
    void timestamp();
    void wholeAttempt();
    void interruptedAndInProgress();
    void validatorRefuses_data();
    void validatorRefuses();
    void textsAreEscaped_data();
    void textsAreEscaped();
    void missingFolderIsAFailure();
    void documentedExampleIsValid();
    void accountNameIsTheAccounts();
};

void TestJournal::fileName_data()
{
    QTest::addColumn<QString>("surname");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << u"Иванов"_s << u"20261222T061234Z-0a1b2c Иванов.json"_s;
    QTest::newRow("blanks kept") << u" Иванов "_s << u"20261222T061234Z-0a1b2c  Иванов .json"_s;
    QTest::newRow("path and refused characters")
        << u"../Пётр/:*?"_s << u"20261222T061234Z-0a1b2c .._Пётр____.json"_s;
    QTest::newRow("results file's own form")
        << u"x Тест ЗАНТ 2008 y.txt"_s << u"20261222T061234Z-0a1b2c x Тест ЗАНТ 2008 y.txt.json"_s;
    QTest::newRow("empty") << QString() << u"20261222T061234Z-0a1b2c .json"_s;
    QTest::newRow("too long") << QString(300, u'Ж') << QString();
}

void TestJournal::fileName()
{
    QFETCH(QString, surname);
    QFETCH(QString, expected);
    const QString name = journalFileName(moscowMorning(), u"0a1b2c", surname);
    if (!expected.isEmpty())
        QCOMPARE(name, expected);
    QVERIFY(name.toUtf8().size() <= kMaxFileNameBytes);
    QVERIFY(name.startsWith(u"20261222T061234Z-0a1b2c "_s));
    QVERIFY(name.endsWith(u".json"_s));
    // The collector's pattern for results files never takes it.
    const QRegularExpression results(
        QRegularExpression::wildcardToRegularExpression(u"Тест ЗАНТ 2008 *.txt"_s));
    QVERIFY(!results.match(name).hasMatch());
    // The same surname part as the results file's.
    QCOMPARE(Journal(sampleStart(surname)).fileName(), name);
}

void TestJournal::timestamp_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("expected");
    QTest::newRow("UTC+3") << 3 * 3600 << u"2026-12-22T09:12:34+03:00"_s;
    QTest::newRow("UTC") << 0 << u"2026-12-22T06:12:34+00:00"_s;
    QTest::newRow("UTC-5:30") << -(5 * 3600 + 1800) << u"2026-12-22T00:42:34-05:30"_s;
}

void TestJournal::timestamp()
{
    QFETCH(int, offset);
    QFETCH(QString, expected);
    const QDateTime moment = moscowMorning().toTimeZone(QTimeZone(offset));
    QCOMPARE(journalTimestamp(moment), expected);
}

void TestJournal::wholeAttempt()
{
    Journal journal(sampleStart());
    journal.appendAnswer({17, u'B', true, 880});
    journal.appendAnswer({0, u'D', false, 871});
    journal.appendAnswer({111, std::nullopt, false, 0});
    journal.finish(JournalEndReason::TimeUp, 1, 2, moscowMorning().addSecs(900));
    // Once finished, nothing more is listed.
    journal.appendAnswer({5, u'A', true, 0});
    journal.interrupt(moscowMorning().addSecs(901));
    journal.setResultsFile(resultsFileName(u"Иванов"_s), true);

    QTemporaryDir dir;
    QVERIFY(journal.writeTo(dir.path()));
    const QString path = dir.filePath(journal.fileName());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QCOMPARE(bytes, journal.toJson());
    QCOMPARE(file.permissions() & QFileDevice::Permissions(0x7077), kJournalFileMode);

    QJsonParseError error;
    const QJsonObject root = QJsonDocument::fromJson(bytes, &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(root.value(u"format"_s).toString(), u"zant-test-journal/1"_s);
    QCOMPARE(root.value(u"surname"_s).toString(), u"Иванов"_s);
    QCOMPARE(root.value(u"computer"_s).toString(), u"класс-3"_s);
    QCOMPARE(root.value(u"bank"_s).toObject().value(u"entries"_s).toInt(), 112);
    QCOMPARE(root.value(u"settings"_s).toObject().value(u"timeLimitSeconds"_s).toInt(), 900);
    QCOMPARE(root.value(u"startedAt"_s).toString(), u"2026-12-22T09:12:34+03:00"_s);
    QCOMPARE(root.value(u"endedAt"_s).toString(), u"2026-12-22T09:27:34+03:00"_s);
    QCOMPARE(root.value(u"status"_s).toString(), u"finished"_s);
    QCOMPARE(root.value(u"endReason"_s).toString(), u"time-up"_s);
    QCOMPARE(root.value(u"score"_s).toInt(), 1);
    QCOMPARE(root.value(u"grade"_s).toInt(), 2);
    const QJsonArray answers = root.value(u"answers"_s).toArray();
    QCOMPARE(answers.size(), 3);
    QCOMPARE(
        answers[0].toObject(),
        (QJsonObject{
            {u"entry"_s, 17}, {u"chosen"_s, u"B"_s}, {u"right"_s, true}, {u"secondsLeft"_s, 880}}));
    QVERIFY(answers[2].toObject().value(u"chosen"_s).isNull());
    QCOMPARE(root.value(u"resultsFile"_s).toObject(),
             (QJsonObject{{u"name"_s, u"Тест ЗАНТ 2008 Иванов.txt"_s}, {u"written"_s, true}}));
    QCOMPARE(zant::test::journalFaults({path}), QString());
}

void TestJournal::interruptedAndInProgress()
{
    QTemporaryDir dir;
    Journal running(sampleStart(u"Петров"_s));
    running.appendAnswer({3, u'A', false, 850});
    QVERIFY(running.writeTo(dir.path()));
    const QString runningPath = dir.filePath(running.fileName());
    const QJsonObject root = QJsonDocument::fromJson(running.toJson()).object();
    QCOMPARE(root.value(u"status"_s).toString(), u"in-progress"_s);
    for (const QString &key : {u"endedAt"_s, u"endReason"_s, u"score"_s, u"grade"_s})
        QVERIFY2(root.value(key).isNull(), qPrintable(key));
    QCOMPARE(root.value(u"resultsFile"_s).toObject().value(u"written"_s).toBool(), false);

    JournalStart other = sampleStart(u"Сидоров"_s);
    other.suffix = u"ffffff"_s;
    Journal interrupted(other);
    interrupted.interrupt(moscowMorning().addSecs(30));
    interrupted.finish(JournalEndReason::LastQuestion, 0, 2, moscowMorning().addSecs(31));
    QCOMPARE(interrupted.status(), JournalStatus::Interrupted);
    QVERIFY(interrupted.writeTo(dir.path()));
    QCOMPARE(zant::test::journalFaults({runningPath, dir.filePath(interrupted.fileName())}),
             QString());
}

void TestJournal::validatorRefuses_data()
{
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("to");
    QTest::newRow("torn file") << QByteArray("\"resultsFile\"") << QByteArray();
    QTest::newRow("score is not the right answers")
        << QByteArray("\"score\": 1") << QByteArray("\"score\": 2");
    QTest::newRow("other format") << QByteArray("zant-test-journal/1")
                                  << QByteArray("zant-test-journal/2");
    QTest::newRow("letter E") << QByteArray("\"chosen\": \"B\"") << QByteArray("\"chosen\": \"E\"");
    QTest::newRow("finished without grade")
        << QByteArray("\"grade\": 2") << QByteArray("\"grade\": null");
}

// The check the other tests rely on does fail on a faulty journal.
void TestJournal::validatorRefuses()
{
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    Journal journal(sampleStart());
    journal.appendAnswer({17, u'B', true, 880});
    journal.finish(JournalEndReason::LastQuestion, 1, 2, moscowMorning().addSecs(60));
    QByteArray bytes = journal.toJson();
    const qsizetype at = bytes.indexOf(from);
    QVERIFY(at >= 0);
    if (to.isEmpty())
        bytes.truncate(at);
    else
        bytes.replace(at, from.size(), to);
    QTemporaryDir dir;
    const QString path = writeBytes(dir, u"j.json"_s, bytes);
    QVERIFY(!path.isEmpty());
    QVERIFY(!zant::test::journalFaults({path}).isEmpty());
}

void TestJournal::textsAreEscaped_data()
{
    QTest::addColumn<QString>("surname");
    QTest::addColumn<QString>("read");
    QTest::newRow("quotes and backslashes") << u"О\"Брайен \\ 2"_s << u"О\"Брайен \\ 2"_s;
    QTest::newRow("control characters")
        << u"a\u0001b\tc\nd\re\u001f\u007f"_s << u"a\u0001b\tc\nd\re\u001f\u007f"_s;
    QTest::newRow("emoji and line separator") << u"Ли 😀\u2028"_s << u"Ли 😀\u2028"_s;
    QTest::newRow("lone surrogate")
        << QString(QChar(0xD800)) + u"x"_s << QString(QChar(0xFFFD)) + u"x"_s;
}

// Whatever was typed, the file is valid JSON and reads back as typed.
void TestJournal::textsAreEscaped()
{
    QFETCH(QString, surname);
    QFETCH(QString, read);
    JournalStart start = sampleStart(surname);
    start.computer = surname;
    Journal journal(start);
    journal.appendAnswer({1, u'C', false, 5});
    QJsonParseError error;
    const QJsonObject root = QJsonDocument::fromJson(journal.toJson(), &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(root.value(u"surname"_s).toString(), read);
    QCOMPARE(root.value(u"computer"_s).toString(), read);
    QCOMPARE(root.value(u"answers"_s).toArray().at(0).toObject().value(u"chosen"_s).toString(),
             u"C"_s);
    QTemporaryDir dir;
    QVERIFY(journal.writeTo(dir.path()));
    QCOMPARE(zant::test::journalFaults({dir.filePath(journal.fileName())}), QString());
}

void TestJournal::missingFolderIsAFailure()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(u"Журнал"_s);
    const Expected<> written = Journal(sampleStart()).writeTo(folder);
    QVERIFY(!written);
    QVERIFY(written.error().contains(u"Журнал"_s));
    QVERIFY(!QFileInfo::exists(folder));
}

void TestJournal::accountNameIsTheAccounts()
{
    QProcess id;
    id.start(u"id"_s, {u"-un"_s});
    QVERIFY(id.waitForFinished());
    QCOMPARE(accountName(), QString::fromLocal8Bit(id.readAllStandardOutput()).trimmed());
    // Not the environment's word for it.
    const QByteArray saved = qgetenv("USER");
    qputenv("USER", "someone-else");
    qputenv("LOGNAME", "someone-else");
    QVERIFY(accountName() != u"someone-else"_s);
    qputenv("USER", saved);
}

// The example in docs/JOURNAL.md stays a valid journal of the schema.
void TestJournal::documentedExampleIsValid()
{
    QFile doc(QStringLiteral(ZANT_SOURCE_DIR "/docs/JOURNAL.md"));
    QVERIFY(doc.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(doc.readAll());
    const QRegularExpression block(u"```json\n(.*?)```"_s,
                                   QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = block.match(text);
    QVERIFY(match.hasMatch());
    QTemporaryDir dir;
    const QString path = writeBytes(dir, u"example.json"_s, match.captured(1).toUtf8());
    QVERIFY(!path.isEmpty());
    QCOMPARE(zant::test::journalFaults({path}), QString());
}

QTEST_GUILESS_MAIN(TestJournal)
#include "tst_journal.moc"
