#include "grading.h"

#include <QTest>

using namespace Qt::StringLiterals;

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
        QString expected = u"5"_s;
        if (score <= topOf[0])
            expected = u"2"_s;
        else if (score <= topOf[1])
            expected = u"3"_s;
        else if (score <= topOf[2])
            expected = u"4"_s;
        QCOMPARE(gradeFor(score, count), expected);
    }
}

void TestGrading::wholeCountsAgreeWithIntegerComparison()
{
    for (int count = 0; count <= 111; ++count) {
        for (int score = 0; score <= count; ++score) {
            const QString expected = 100 * score > 91 * count   ? u"5"_s
                                     : 100 * score > 81 * count ? u"4"_s
                                     : 100 * score > 71 * count ? u"3"_s
                                                                : u"2"_s;
            QCOMPARE(gradeFor(score, count), expected);
        }
    }
    // Zero questions: 0 does not exceed 0. A negative count gives 5 to any score.
    QCOMPARE(gradeFor(0, 0), u"2"_s);
    QCOMPARE(gradeFor(0, -3), u"5"_s);
    // The clock ended a test of 20 after 10 right answers.
    QCOMPARE(gradeFor(10, 20), u"2"_s);
}

QTEST_GUILESS_MAIN(TestGrading)
#include "tst_grading.moc"
