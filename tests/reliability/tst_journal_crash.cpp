// A real test through the real windows (journal_driver), ended by SIGKILL at
// random moments and by SIGTERM: the journal must be whole, valid JSON of
// the schema, and list the answers confirmed before the kill or one fewer;
// after SIGTERM exactly those, and the question on screen.

#include "tests/support/journal_check.h"
#include "tests/support/test_seed.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <random>

using namespace Qt::StringLiterals;
using namespace zant::test;

namespace {

constexpr int kLastConfirmed = 19;

// One run of the driver in a home of its own (no installation: the
// examinee's way works without one, and the journal goes to ~/Журнал).
class Driver
{
public:
    explicit Driver(const QString &home)
        : m_home(home)
    {
        QDir().mkpath(home);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"HOME"_s, home);
        environment.insert(u"XDG_CONFIG_HOME"_s, home + u"/config"_s);
        environment.insert(u"XDG_DATA_HOME"_s, home + u"/data"_s);
        environment.insert(u"XDG_CONFIG_DIRS"_s, home + u"/etc-xdg"_s);
        environment.insert(u"XDG_CACHE_HOME"_s, home + u"/cache"_s);
        environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(QStringLiteral(ZANT_JOURNAL_DRIVER), {u"Иванов"_s});
    }
    ~Driver()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    // Reads standard output until the line is there.
    bool waitFor(const QByteArray &line)
    {
        while (!m_out.contains(QByteArray(line + '\n'))) {
            if (!m_process.waitForReadyRead(20000))
                return false;
            m_out += m_process.readAllStandardOutput();
        }
        return true;
    }
    QProcess &process() { return m_process; }
    void collect() { m_out += m_process.readAllStandardOutput(); }

    // The number of the last answer whose press returned.
    int confirmed() const { return lastNumber(u"confirmed"_s); }
    // The number of the last answer whose press began.
    int pressed() const { return lastNumber(u"pressing"_s); }
    QStringList journals() const
    {
        const QDir folder(m_home + u"/Журнал"_s);
        QStringList paths;
        for (const QString &name : folder.entryList({u"*.json"_s}, QDir::Files))
            paths << folder.filePath(name);
        return paths;
    }

private:
    int lastNumber(const QString &word) const
    {
        int last = 0;
        const QRegularExpression line(u"^%1 (\\d+)$"_s.arg(word),
                                      QRegularExpression::MultilineOption);
        for (auto it = line.globalMatch(QString::fromUtf8(m_out)); it.hasNext();)
            last = it.next().captured(1).toInt();
        return last;
    }

    QString m_home;
    QProcess m_process;
    QByteArray m_out;
};

QJsonObject readJson(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

} // namespace

class TestJournalCrash final : public QObject
{
    Q_OBJECT

private slots:
    void killedAtRandomMoments();
    void terminatedDuringTheTest();
};

void TestJournalCrash::killedAtRandomMoments()
{
    QTemporaryDir root;
    // How long the 19 presses take here, under this load.
    qint64 span = 0;
    {
        Driver calibration(root.filePath(u"calibration"_s));
        QVERIFY(calibration.waitFor("started"));
        QElapsedTimer since;
        since.start();
        QVERIFY(calibration.waitFor("idle"));
        span = std::max<qint64>(since.nsecsElapsed() / 1000, 1000);
        calibration.process().terminate();
        QVERIFY(calibration.process().waitForFinished(10000));
        QCOMPARE(calibration.journals().size(), 1);
        // The 19 answers and the question on screen.
        QCOMPARE(readJson(calibration.journals().first()).value(u"answers"_s).toArray().size(),
                 kLastConfirmed + 1);
    }
    qInfo("19 presses take %lld us", span);

    std::mt19937 random(testSeed("kill moments"));
    // Within the presses; a slower round than the calibration has some kills
    // find the driver idle.
    std::uniform_int_distribution<qint64> delay(0, span);

    QStringList all;
    int kills = 0;
    int midTest = 0;
    int oneFewer = 0;
    QElapsedTimer budget;
    budget.start();
    while (kills < 40 && !budget.hasExpired(40000)) {
        const QString home = root.filePath(u"run-%1"_s.arg(kills));
        Driver driver(home);
        QVERIFY(driver.waitFor("started"));
        const qint64 at = delay(random);
        QElapsedTimer since;
        since.start();
        while (since.nsecsElapsed() / 1000 < at)
            QThread::usleep(50);
        driver.process().kill();
        QVERIFY(driver.process().waitForFinished(10000));
        QCOMPARE(driver.process().exitStatus(), QProcess::CrashExit);
        driver.collect();
        ++kills;

        const int confirmed = driver.confirmed();
        const QStringList journals = driver.journals();
        QCOMPARE(journals.size(), 1);
        const QJsonObject journal = readJson(journals.first());
        QVERIFY2(!journal.isEmpty(), qPrintable(journals.first()));
        QCOMPARE(journal.value(u"status"_s).toString(), u"in-progress"_s);
        const auto listed = journal.value(u"answers"_s).toArray().size();
        // Every answer whose press returned is there, or all but the last,
        // whose write may still be under way; an answer is written on a
        // thread of its own while its press goes on, so the answer of a
        // press that had begun may be there too, but never one not pressed.
        const int pressed = driver.pressed();
        QVERIFY2(
            listed >= confirmed - 1 && listed <= pressed,
            qPrintable(
                u"%1 answers listed, %2 confirmed, %3 pressed"_s.arg(listed).arg(confirmed).arg(
                    pressed)));
        midTest += confirmed < kLastConfirmed ? 1 : 0;
        oneFewer += listed == confirmed - 1 ? 1 : 0;

        const QString kept = root.filePath(u"kept-%1.json"_s.arg(kills));
        QVERIFY(QFile::copy(journals.first(), kept));
        all << kept;
    }
    qInfo("%d kills, %d of them before the last press, %d with the last answer not yet written",
          kills, midTest, oneFewer);
    QVERIFY(kills >= 10);
    QVERIFY(midTest > 0);
    QCOMPARE(journalFaults(all), QString());
}

void TestJournalCrash::terminatedDuringTheTest()
{
    QTemporaryDir root;
    std::mt19937 random(testSeed("termination moments"));
    std::uniform_int_distribution<int> after(1, kLastConfirmed);
    QStringList all;
    for (int run = 0; run < 4; ++run) {
        const QString home = root.filePath(u"run-%1"_s.arg(run));
        Driver driver(home);
        QVERIFY(driver.waitFor("confirmed " + QByteArray::number(after(random))));
        driver.process().terminate();
        QVERIFY(driver.process().waitForFinished(10000));
        QCOMPARE(driver.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(driver.process().exitCode(), 0);
        driver.collect();

        const int confirmed = driver.confirmed();
        const QStringList journals = driver.journals();
        QCOMPARE(journals.size(), 1);
        const QJsonObject journal = readJson(journals.first());
        QCOMPARE(journal.value(u"status"_s).toString(), u"interrupted"_s);
        QVERIFY(journal.value(u"endReason"_s).isNull());
        QVERIFY(!journal.value(u"endedAt"_s).isNull());
        // The confirmed answers, then the question on screen, unconfirmed.
        const QJsonArray answers = journal.value(u"answers"_s).toArray();
        QCOMPARE(answers.size(), confirmed + 1);
        QVERIFY(answers.last().toObject().value(u"chosen"_s).isNull());
        // The test had not ended: no results file.
        QVERIFY(QDir(home).entryList({u"Тест ЗАНТ 2008 *"_s}, QDir::Files).isEmpty());
        const QString kept = root.filePath(u"kept-%1.json"_s.arg(run));
        QVERIFY(QFile::copy(journals.first(), kept));
        all << kept;
    }
    QCOMPARE(journalFaults(all), QString());
}

QTEST_GUILESS_MAIN(TestJournalCrash)
#include "tst_journal_crash.moc"
