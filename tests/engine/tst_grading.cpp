#include "engine/grading.h"

#include <QTest>

using namespace zant;

class TestGrading final : public QObject
{
    Q_OBJECT

private slots:
    void telling_data();
    void telling();
    void wholeCountsAgreeWithIntegerComparison();
};

void TestGrading::telling_data()
{
    QTest::addColumn<double>("count");
    // The highest score of grades 2, 3 and 4; -1 where the grade cannot be had.
    QTest::addColumn<int>("top2");
    QTest::addColumn<int>("top3");
    QTest::addColumn<int>("top4");

    QTest::newRow("1") << 1.0 << 0 << -1 << -1;
    QTest::newRow("5") << 5.0 << 3 << 4 << -1;
    QTest::newRow("10") << 10.0 << 7 << 8 << 9;
    QTest::newRow("20, the default") << 20.0 << 14 << 16 << 18;
    QTest::newRow("100, scores equal to the products") << 100.0 << 71 << 81 << 91;
    QTest::newRow("111, the largest") << 111.0 << 78 << 89 << 101;
}

void TestGrading::telling()
{
    QFETCH(double, count);
    QFETCH(int, top2);
    QFETCH(int, top3);
    QFETCH(int, top4);

    const int topOf[] = {top2, std::max(top2, top3), std::max({top2, top3, top4})};
    for (int score = 0; score <= static_cast<int>(count); ++score) {
        int expected = 5;
        if (score <= topOf[0])
            expected = 2;
        else if (score <= topOf[1])
            expected = 3;
        else if (score <= topOf[2])
            expected = 4;
        QCOMPARE(gradeFor(score, count), expected);
    }
}

void TestGrading::wholeCountsAgreeWithIntegerComparison()
{
    for (int count = 0; count <= 111; ++count) {
        for (int score = 0; score <= count; ++score) {
            const int expected = 100 * score > 91 * count   ? 5
                                 : 100 * score > 81 * count ? 4
                                 : 100 * score > 71 * count ? 3
                                                            : 2;
            QCOMPARE(gradeFor(score, count), expected);
        }
    }
    // Zero questions: 0 does not exceed 0. A negative count gives 5 to any score.
    QCOMPARE(gradeFor(0, 0), 2);
    QCOMPARE(gradeFor(0, -3), 5);
    // The clock ended a test of 20 after 10 right answers.
    QCOMPARE(gradeFor(10, 20), 2);
}

QTEST_GUILESS_MAIN(TestGrading)
#include "tst_grading.moc"
