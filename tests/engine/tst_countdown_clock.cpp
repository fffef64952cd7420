#include "countdown_clock.h"

#include <QTest>

using namespace Qt::StringLiterals;

using namespace zant;

class TestCountdownClock final : public QObject
{
    Q_OBJECT

private slots:
    void setUp_data();
    void setUp();
    void timeline_data();
    void timeline();
    void endsExactlyAtTickAfterLimit_data();
    void endsExactlyAtTickAfterLimit();
    void endStepRepeatsForOneMinuteOnly();
    void negativeLimits();
};

void TestCountdownClock::setUp_data()
{
    QTest::addColumn<qint32>("limit");
    QTest::addColumn<qint32>("minutes");
    QTest::addColumn<QString>("seconds");

    QTest::newRow("900") << 900 << 15 << u"0"_s;
    QTest::newRow("90") << 90 << 1 << u"30"_s;
    QTest::newRow("59") << 59 << 0 << u"59"_s;
    QTest::newRow("0") << 0 << 0 << u"0"_s;
    QTest::newRow("-100 keeps the sign") << -100 << -1 << u"-40"_s;
}

void TestCountdownClock::setUp()
{
    QFETCH(qint32, limit);
    QFETCH(qint32, minutes);
    QFETCH(QString, seconds);

    const CountdownClock clock(limit);
    QCOMPARE(clock.minutesLeft(), minutes);
    QCOMPARE(clock.secondsLeft(), seconds);
    QVERIFY(!clock.isOn());
}

void TestCountdownClock::timeline_data()
{
    QTest::addColumn<qint32>("limit");
    QTest::addColumn<int>("tick");
    QTest::addColumn<QString>("label");
    QTest::addColumn<qint32>("minutesAfter");
    QTest::addColumn<QString>("secondsAfter");

    QTest::newRow("900 tick 1") << 900 << 1 << u"15:00"_s << 14 << u"59"_s;
    QTest::newRow("900 tick 2") << 900 << 2 << u"14:59"_s << 14 << u"58"_s;
    QTest::newRow("900 tick 60") << 900 << 60 << u"14:01"_s << 14 << u"0"_s;
    QTest::newRow("900 tick 61") << 900 << 61 << u"14:00"_s << 13 << u"59"_s;
    QTest::newRow("900 tick 900") << 900 << 900 << u"00:01"_s << 0 << u"0"_s;
    QTest::newRow("900 tick 901") << 900 << 901 << u"00:00"_s << -1 << u"59"_s;
    QTest::newRow("90 tick 1") << 90 << 1 << u"01:30"_s << 1 << u"29"_s;
    QTest::newRow("90 tick 31") << 90 << 31 << u"01:00"_s << 0 << u"59"_s;
    QTest::newRow("90 tick 32") << 90 << 32 << u"00:59"_s << 0 << u"58"_s;
    QTest::newRow("90 tick 91") << 90 << 91 << u"00:00"_s << -1 << u"59"_s;
    QTest::newRow("0 tick 1") << 0 << 1 << u"00:00"_s << -1 << u"59"_s;
    QTest::newRow("59 tick 1") << 59 << 1 << u"00:59"_s << 0 << u"58"_s;
    QTest::newRow("59 tick 60") << 59 << 60 << u"00:00"_s << -1 << u"59"_s;
    QTest::newRow("60 tick 1") << 60 << 1 << u"01:00"_s << 0 << u"59"_s;
    QTest::newRow("60 tick 2") << 60 << 2 << u"00:59"_s << 0 << u"58"_s;
    QTest::newRow("6000 tick 1") << 6000 << 1 << u"100:00"_s << 99 << u"59"_s;
    QTest::newRow("6000 tick 2") << 6000 << 2 << u"99:59"_s << 99 << u"58"_s;
}

void TestCountdownClock::timeline()
{
    QFETCH(qint32, limit);
    QFETCH(int, tick);
    QFETCH(QString, label);
    QFETCH(qint32, minutesAfter);
    QFETCH(QString, secondsAfter);

    CountdownClock clock(limit);
    clock.switchOn();
    TickOutcome outcome;
    for (int n = 1; n <= tick; ++n)
        outcome = clock.tick();
    QCOMPARE(outcome.label, label);
    QCOMPARE(clock.minutesLeft(), minutesAfter);
    QCOMPARE(clock.secondsLeft(), secondsAfter);
}

void TestCountdownClock::endsExactlyAtTickAfterLimit_data()
{
    QTest::addColumn<qint32>("limit");
    for (qint32 limit : {0, 1, 59, 60, 61, 90, 900})
        QTest::addRow("%d", limit) << limit;
}

void TestCountdownClock::endsExactlyAtTickAfterLimit()
{
    QFETCH(qint32, limit);

    CountdownClock clock(limit);
    for (qint32 n = 1; n <= limit; ++n)
        QVERIFY2(!clock.tick().timeUp, qPrintable(QString::number(n)));
    const TickOutcome last = clock.tick();
    QVERIFY(last.timeUp);
    QCOMPARE(last.label, u"00:00"_s);
}

void TestCountdownClock::endStepRepeatsForOneMinuteOnly()
{
    CountdownClock clock(0);
    QVERIFY(clock.tick().timeUp);
    // The 59 ticks that keep the minutes at -1 repeat the end step ...
    for (int n = 0; n < 59; ++n)
        QVERIFY(clock.tick().timeUp);
    // ... then the next borrow takes them below -1 for good.
    for (int n = 0; n < 1000; ++n)
        QVERIFY(!clock.tick().timeUp);
    QCOMPARE(clock.minutesLeft(), -18);
}

void TestCountdownClock::negativeLimits()
{
    // From -119 to -61 the first tick ends the test; other negative limits never.
    CountdownClock ends(-100);
    const TickOutcome first = ends.tick();
    QCOMPARE(first.label, u"-01:-40"_s);
    QVERIFY(first.timeUp);

    CountdownClock never(-5);
    for (int n = 0; n < 200; ++n)
        QVERIFY(!never.tick().timeUp);
}

QTEST_GUILESS_MAIN(TestCountdownClock)
#include "tst_countdown_clock.moc"
