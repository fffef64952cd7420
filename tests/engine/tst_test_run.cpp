#include "bank/question_bank.h"
#include "engine/test_run.h"
#include "engine/uniform_source.h"

#include <QSet>
#include <QTest>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

using namespace zant;

namespace {

// Plays back chosen values, or a seeded Mersenne Twister once they run out,
// and counts the reseeds.
class ScriptedSource final : public UniformSource
{
public:
    explicit ScriptedSource(QList<float> values = {}, unsigned seed = 2008)
        : m_values(std::move(values))
        , m_generator(seed)
    {}
    void reseedFromClock() override { ++reseeds; }
    float next() override
    {
        if (m_next < m_values.size())
            return m_values[m_next++];
        return static_cast<float>(m_generator() >> 8) * 0x1p-24f;
    }
    int reseeds = 0;

private:
    QList<float> m_values;
    qsizetype m_next = 0;
    std::mt19937 m_generator;
};

// 112 entries; entry i's right letter is i mod 4.
QuestionBank syntheticBank()
{
    QuestionBank bank;
    for (int i = 0; i < 112; ++i) {
        const QString n = QString::number(i);
        const QString options[4] = {u"А"_s + n, u"Б"_s + n, u"В"_s + n, u"Г"_s + n};
        bank.appendEntry(
            {u"вопрос "_s + n, options[0], options[1], options[2], options[3], options[i % 4]});
    }
    return bank;
}

int indexOf(const BankEntry &entry)
{
    return entry.question.mid(7).toInt();
}

// Plays the window's part: it shows what the run hands it and keeps the
// examinee's selection between questions.
struct Window
{
    std::array<QString, 4> shown;
    std::optional<Letter> selected;

    PressOutcome press(TestRun &run, std::optional<double> count)
    {
        PressOutcome outcome = run.press({selected, shown, count});
        if (outcome.shown) {
            shown = {outcome.shown->optionA, outcome.shown->optionB, outcome.shown->optionC,
                     outcome.shown->optionD};
        }
        if (outcome.selectOptionA)
            selected = Letter::A;
        return outcome;
    }
};

} // namespace

class TestTestRun final : public QObject
{
    Q_OBJECT

private slots:
    void wholeTest_data();
    void wholeTest();
    void countThatIsNeverReached_data();
    void countThatIsNeverReached();
    void firstPressScoresNothing();
    void selectionIsKeptAndOnlyTheRightLetterCounts();
    void drawExtremes_data();
    void drawExtremes();
    void endPositionsDrawnHalfAsOften();
};

void TestTestRun::wholeTest_data()
{
    QTest::addColumn<double>("count");
    QTest::newRow("0") << 0.0;
    QTest::newRow("1") << 1.0;
    QTest::newRow("20, the default") << 20.0;
    QTest::newRow("111, the largest") << 111.0;
}

void TestTestRun::wholeTest()
{
    QFETCH(double, count);
    const int questions = static_cast<int>(count);

    QuestionBank bank = syntheticBank();
    ScriptedSource source;
    TestRun run(bank, source);
    Window window;

    QSet<int> seen;
    int expectedScore = 0;
    // What the previous press showed and what was chosen for it: the next
    // press reports it back as confirmed, by bank index (not its position in
    // the shrinking bank).
    std::optional<ConfirmedAnswer> pending;
    const auto checkConfirmed = [&pending](const PressOutcome &outcome) {
        QCOMPARE(outcome.confirmed.has_value(), pending.has_value());
        if (pending) {
            QCOMPARE(outcome.confirmed->entry, pending->entry);
            QCOMPARE(outcome.confirmed->chosen, pending->chosen);
            QCOMPARE(outcome.confirmed->right, pending->right);
        }
    };
    for (int press = 1; press <= questions; ++press) {
        const PressOutcome outcome = window.press(run, count);
        checkConfirmed(outcome);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(outcome.caption, u"Вопрос № "_s + QString::number(press));
        QVERIFY(!outcome.testEnded);
        QVERIFY(outcome.shown);
        QVERIFY(outcome.switchClockOn);
        QCOMPARE(outcome.selectOptionA, press == 1);
        QCOMPARE(outcome.scoreText, QString::number(expectedScore));
        const int index = indexOf(*outcome.shown);
        QVERIFY2(!seen.contains(index), "an entry was shown twice");
        seen.insert(index);
        QCOMPARE(outcome.shownEntry, index);
        QCOMPARE(run.currentEntry(), index);
        QCOMPARE(run.currentAnswer(), outcome.shown->answer);
        QCOMPARE(run.drawCounter() + 1, bank.size());
        QCOMPARE(run.questionNumber() + run.drawCounter(), 112);

        // Answer every third question right, the others with a wrong letter.
        const auto right = static_cast<Letter>(index % 4);
        const auto wrong = static_cast<Letter>((index + 1) % 4);
        window.selected = press % 3 == 0 ? right : wrong;
        if (press % 3 == 0)
            ++expectedScore;
        pending = ConfirmedAnswer{index, window.selected, press % 3 == 0};
    }

    const PressOutcome last = window.press(run, count);
    checkConfirmed(last);
    QCOMPARE(last.caption, u"Вопрос № "_s + QString::number(questions + 1));
    QVERIFY(last.testEnded);
    QVERIFY(!last.shown);
    QVERIFY(run.hasEnded());
    QCOMPARE(last.scoreText, QString::number(expectedScore));
    QCOMPARE(run.score(), expectedScore);
    QCOMPARE(seen.size(), questions);
    QCOMPARE(bank.size(), 112 - questions);
    QCOMPARE(source.reseeds, questions + 1);

    // The end is final: a press that still arrives changes nothing.
    window.selected = Letter::A;
    const PressOutcome after = window.press(run, count);
    QVERIFY(after.testEnded);
    QVERIFY(!after.shown);
    QVERIFY(!after.confirmed);
    QCOMPARE(after.caption, last.caption);
    QCOMPARE(after.scoreText, last.scoreText);
    QCOMPARE(bank.size(), 112 - questions);
    QCOMPARE(source.reseeds, questions + 1);
}

void TestTestRun::countThatIsNeverReached_data()
{
    QTest::addColumn<std::optional<double>>("count");
    QTest::newRow("fraction") << std::optional<double>(5.5);
    QTest::newRow("negative") << std::optional<double>(-3.0);
    QTest::newRow("not a number") << std::optional<double>();
}

void TestTestRun::countThatIsNeverReached()
{
    QFETCH(std::optional<double>, count);

    QuestionBank bank = syntheticBank();
    ScriptedSource source;
    TestRun run(bank, source);
    Window window;

    for (int press = 1; press <= 112; ++press) {
        const PressOutcome outcome = window.press(run, count);
        QVERIFY2(!outcome.testEnded, qPrintable(QString::number(press)));
    }
    QVERIFY(bank.isEmpty());
    QCOMPARE(run.drawCounter(), -1);

    // With nothing left to show, the next press ends the test without
    // touching the empty bank; it scores the 112th question first.
    window.selected = std::nullopt;
    const PressOutcome past = window.press(run, count);
    QVERIFY(past.testEnded);
    QVERIFY(!past.shown);
    QCOMPARE(past.caption, u"Вопрос № 113"_s);
    QCOMPARE(past.scoreText, QString::number(run.score()));
}

void TestTestRun::firstPressScoresNothing()
{
    QuestionBank bank = syntheticBank();
    ScriptedSource source;
    TestRun run(bank, source);

    // Nothing is on display, so the empty option text would equal the empty
    // answer; the first press still scores nothing.
    const PressOutcome first = run.press({Letter::A, {}, 20.0});
    QCOMPARE(first.scoreText, u"0"_s);
    QCOMPARE(run.chosenAnswer(), std::nullopt);
    QVERIFY(first.shown);
}

void TestTestRun::selectionIsKeptAndOnlyTheRightLetterCounts()
{
    // Position 0 is drawn each time: entries 0, 1, 2, … in order, whose
    // right letters are A, B, C, D, A, …
    QuestionBank bank = syntheticBank();
    ScriptedSource source(QList<float>(10, 0.0f));
    TestRun run(bank, source);
    Window window;

    window.press(run, 20.0); // shows entry 0, selects A
    QCOMPARE(window.selected, Letter::A);
    window.press(run, 20.0); // A for entry 0: right
    QCOMPARE(run.score(), 1);
    window.press(run, 20.0); // A kept for entry 1 (right is B): wrong
    QCOMPARE(run.score(), 1);
    QCOMPARE(run.chosenAnswer(), Letter::A);

    window.selected = Letter::C;
    window.press(run, 20.0); // C for entry 2: right
    QCOMPARE(run.score(), 2);
    // No change of selection: C stands for entry 3, whose right letter is D.
    const PressOutcome outcome = window.press(run, 20.0);
    QCOMPARE(run.chosenAnswer(), Letter::C);
    QCOMPARE(run.score(), 2);
    QVERIFY(!outcome.selectOptionA);

    // Each wrong letter in turn scores nothing for entry 4 (right: A).
    for (Letter wrong : {Letter::B, Letter::C, Letter::D}) {
        QuestionBank single;
        single.appendEntry(syntheticBank().entryAt(4));
        ScriptedSource zero(QList<float>(3, 0.0f));
        TestRun one(single, zero);
        Window w;
        w.press(one, 1.0);
        w.selected = wrong;
        w.press(one, 1.0);
        QCOMPARE(one.score(), 0);
    }
}

void TestTestRun::drawExtremes_data()
{
    QTest::addColumn<float>("u");
    QTest::addColumn<int>("counter");
    QTest::addColumn<int>("position");

    const float belowOne = std::nextafter(1.0f, 0.0f);
    QTest::newRow("a half with counter 1 goes to even 0") << 0.5f << 1 << 0;
    QTest::newRow("counter 0, u 0") << 0.0f << 0 << 0;
    QTest::newRow("counter 0, u just below 1") << belowOne << 0 << 0;
    QTest::newRow("u 0 with 111") << 0.0f << 111 << 0;
    QTest::newRow("just below 1 with 111") << belowOne << 111 << 111;
    QTest::newRow("2.5 goes to even 2") << 0.5f << 5 << 2;
    QTest::newRow("3.5 goes to even 4") << 0.5f << 7 << 4;
    QTest::newRow("just above a half rounds up") << std::nextafter(0.5f, 1.0f) << 1 << 1;
    QTest::newRow("the empty bank's counter") << 0.75f << -1 << -1;
}

void TestTestRun::drawExtremes()
{
    QFETCH(float, u);
    QFETCH(int, counter);
    QFETCH(int, position);
    QCOMPARE(drawPosition(u, static_cast<qint16>(counter)), position);
}

void TestTestRun::endPositionsDrawnHalfAsOften()
{
    ScriptedSource source;
    constexpr int kCounter = 10;
    constexpr int kDraws = 400000;
    QList<int> hits(kCounter + 1, 0);
    for (int i = 0; i < kDraws; ++i)
        ++hits[drawPosition(source.next(), kCounter)];

    const double inner = double(kDraws) / kCounter;
    for (int p = 0; p <= kCounter; ++p) {
        const double expected = (p == 0 || p == kCounter) ? inner / 2 : inner;
        QVERIFY2(std::abs(hits[p] - expected) < 0.03 * expected,
                 qPrintable(u"position %1 drawn %2 times"_s.arg(p).arg(hits[p])));
    }
}

QTEST_GUILESS_MAIN(TestTestRun)
#include "tst_test_run.moc"
