// What the program's own work costs, step by step: building the bank, one
// press, one tick, grading, writing the results file, loading the
// installation and the gate's check of a password. Qt Test benchmarks: they
// print a time per iteration and the iteration count, and never fail on time.
// Built only with ZANT_BUILD_BENCH (bench/run.sh), never part of ctest.

#include "admin/access_gate.h"
#include "admin/installation.h"
#include "admin/password_record.h"
#include "admin/settings_readings.h"
#include "bank/bank_content.h"
#include "bank/question_bank.h"
#include "engine/countdown_clock.h"
#include "engine/grading.h"
#include "engine/test_run.h"
#include "engine/uniform_source.h"
#include "records/results_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

using namespace Qt::StringLiterals;

using namespace zant;

namespace {

// Keeps a result alive so that the compiler cannot drop the work.
volatile qsizetype g_sink = 0;

// Argon2id at OWASP's floor: t = 2, m = 19 MiB.
constexpr PasswordCost kOwaspFloorCost{2, std::size_t{19} * 1024 * 1024};

const QString kPassword = u"2468"_s;

} // namespace

class TestBenchEngine final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void buildBank();
    void press();
    void reseedAndDraw();
    void tick();
    void grade();
    void writeResultsFile();
    void loadInstallation();
    void gateEmptyEntry();
    void gateInteractive();
    void gateInteractiveWrong();
    void gateOwaspFloor();

private:
    QTemporaryDir m_home;
    QByteArray m_interactiveRecord;
    QByteArray m_owaspRecord;
};

void TestBenchEngine::initTestCase()
{
    QVERIFY(m_home.isValid());
    // A private home: the installation below never reaches the real one.
    qputenv("HOME", QFile::encodeName(m_home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(u"config"_s)));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.filePath(u"data"_s)));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(m_home.filePath(u"etc-xdg"_s)));
    QCoreApplication::setApplicationName(u"zant-test"_s);
    QVERIFY(QDir().mkpath(m_home.filePath(u"config/zant-test"_s)));
    QVERIFY(QDir().mkpath(m_home.filePath(u"results"_s)));

    // The cost zant-test-setup stores, and OWASP's floor for comparison.
    const auto interactive = makePasswordRecord(kPassword.toUtf8(), kInteractiveCost);
    const auto owasp = makePasswordRecord(kPassword.toUtf8(), kOwaspFloorCost);
    QVERIFY(interactive && owasp);
    m_interactiveRecord = *interactive;
    m_owaspRecord = *owasp;
    qInfo("interactive record parameters: %s", m_interactiveRecord.split('$').value(3).constData());
    qInfo("OWASP floor record parameters: %s", m_owaspRecord.split('$').value(3).constData());

    Installation values;
    values.adminRecord = m_interactiveRecord;
    values.confirmationRecord = m_interactiveRecord;
    values.fallbackRecord = m_interactiveRecord;
    values.resultsDirectory = m_home.filePath(u"results"_s);
    const Expected<> saved =
        saveInstallation(values, m_home.filePath(u"config/zant-test/installation.ini"_s),
                         QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QVERIFY2(saved.hasValue(), qPrintable(saved.error()));
}

// The question window's constructor fills its bank with the 112 compiled-in entries.
void TestBenchEngine::buildBank()
{
    QBENCHMARK
    {
        QuestionBank bank;
        buildQuestionBank(bank);
        g_sink = bank.size();
    }
}

// One press as the window makes it after the first: an option chosen, the
// four texts on display compared, an entry drawn, shown and removed. Every
// 100 presses the run starts again on a fresh copy of the full bank (an
// implicitly shared copy: the first removal detaches the six lists), so the
// presses cover the draw counters 111 down to 12 of a real test.
void TestBenchEngine::press()
{
    QuestionBank full;
    buildQuestionBank(full);
    ClockSeededSource source;
    QuestionBank bank = full;
    std::optional<TestRun> run;
    run.emplace(bank, source);
    PressInput input;
    input.questionCount = 200.0; // never reached: the bank runs dry first
    // The first press shows the first entry; the measured ones all score.
    PressOutcome outcome = run->press(input);
    int letter = 0;

    QBENCHMARK
    {
        if (run->drawCounter() < 12) {
            bank = full;
            run.emplace(bank, source);
            outcome = run->press(input);
        }
        input.selected = static_cast<Letter>(letter);
        letter = (letter + 1) % 4;
        input.displayedOptions = {outcome.shown->optionA, outcome.shown->optionB,
                                  outcome.shown->optionC, outcome.shown->optionD};
        outcome = run->press(input);
        g_sink = outcome.scoreText.size();
    }
}

// The part of a press that reseeds the Mersenne Twister from the clock and
// draws one value.
void TestBenchEngine::reseedAndDraw()
{
    ClockSeededSource source;
    QBENCHMARK
    {
        source.reseedFromClock();
        g_sink = static_cast<qsizetype>(source.next() * 100.0f);
    }
}

// One tick of a 900-second clock: the label text, one second down.
void TestBenchEngine::tick()
{
    CountdownClock clock(900);
    clock.switchOn();
    QBENCHMARK
    {
        const TickOutcome outcome = clock.tick();
        if (outcome.timeUp)
            clock = CountdownClock(900);
        g_sink = outcome.label.size();
    }
}

// The results window's constructor: the grade for a score against the count.
void TestBenchEngine::grade()
{
    const double count = readQuestionCount(u"20"_s).value_or(0.0);
    int score = 0;
    QBENCHMARK
    {
        g_sink = gradeFor(score, count);
        score = (score + 1) % 21;
    }
}

// The results window's OK: the three lines encoded and written whole
// (QSaveFile: a new file, fdatasync, rename over the earlier one).
void TestBenchEngine::writeResultsFile()
{
    const QString folder = m_home.filePath(u"results"_s);
    QBENCHMARK
    {
        const Expected<QString> written =
            zant::writeResultsFile(folder, u"Иванов"_s, u"15"_s, u"4"_s);
        if (!written)
            qFatal("results file not written: %s", qUtf8Printable(written.error()));
    }
}

// The password window's constructor: the installation file found, read and its
// three records checked for shape (nothing is hashed).
void TestBenchEngine::loadInstallation()
{
    QBENCHMARK
    {
        const Installation installation = zant::loadInstallation();
        if (installation.adminRecord.isEmpty())
            qFatal("installation not read: %s", qUtf8Printable(installation.problem));
    }
}

// The examinee's empty entry: decided without the hash.
void TestBenchEngine::gateEmptyEntry()
{
    const AccessGate gate(m_interactiveRecord);
    QBENCHMARK
    {
        if (gate.judge(QString()) != GateOutcome::Examinee)
            qFatal("the empty entry is not the examinee");
    }
}

// The administrator's password checked against the record zant-test-setup
// writes (libsodium's INTERACTIVE cost).
void TestBenchEngine::gateInteractive()
{
    const AccessGate gate(m_interactiveRecord);
    QBENCHMARK
    {
        if (gate.judge(kPassword) != GateOutcome::Administrator)
            qFatal("the password does not check");
    }
}

// A wrong password costs the same: the whole hash is computed.
void TestBenchEngine::gateInteractiveWrong()
{
    const AccessGate gate(m_interactiveRecord);
    QBENCHMARK
    {
        if (gate.judge(u"1357"_s) != GateOutcome::Refused)
            qFatal("a wrong password checks");
    }
}

// The same check against a record at OWASP's floor, for comparison.
void TestBenchEngine::gateOwaspFloor()
{
    const AccessGate gate(m_owaspRecord);
    QBENCHMARK
    {
        if (gate.judge(kPassword) != GateOutcome::Administrator)
            qFatal("the password does not check");
    }
}

QTEST_GUILESS_MAIN(TestBenchEngine)
#include "tst_bench_engine.moc"
