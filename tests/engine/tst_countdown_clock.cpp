#include "engine/countdown_clock.h"

#include <QTest>

using namespace Qt::StringLiterals;

using namespace zant;
using namespace std::chrono_literals;

namespace {

// Time as the test delivers it.
class ManualTime final : public TimeSource
{
public:
    std::chrono::nanoseconds now() const override { return m_now; }
    void advance(std::chrono::nanoseconds by) { m_now += by; }

private:
    std::chrono::nanoseconds m_now = 1000h;
};

} // namespace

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
    void ticksOnTimeShowEverySecond_data();
    void ticksOnTimeShowEverySecond();
    void lateTickShowsTheTimeLeft_data();
    void lateTickShowsTheTimeLeft();
    void timeCountsFromTheFirstSwitchOn();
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

void TestCountdownClock::ticksOnTimeShowEverySecond_data()
{
    QTest::addColumn<qint64>("offsetMs");
    QTest::newRow("exactly on the second") << qint64{0};
    QTest::newRow("a little early") << qint64{-40};
    QTest::newRow("late by most of a second") << qint64{990};
}

void TestCountdownClock::ticksOnTimeShowEverySecond()
{
    // Ticks one second apart, each off by the same amount: every second is
    // shown once, none skipped or repeated, and the end comes at the tick
    // after the limit, as with ticks alone.
    QFETCH(qint64, offsetMs);
    ManualTime time;
    CountdownClock clock(90, time);
    clock.switchOn();
    time.advance(std::chrono::milliseconds(offsetMs));
    for (qint32 n = 1; n <= 90; ++n) {
        time.advance(1s);
        const TickOutcome outcome = clock.tick();
        QCOMPARE(outcome.label, CountdownClock::format((91 - n) / 60, (91 - n) % 60));
        QVERIFY(!outcome.timeUp);
    }
    time.advance(1s);
    const TickOutcome last = clock.tick();
    QCOMPARE(last.label, u"00:00"_s);
    QVERIFY(last.timeUp);
}

void TestCountdownClock::lateTickShowsTheTimeLeft_data()
{
    QTest::addColumn<qint32>("limit");
    QTest::addColumn<int>("ticksBefore");
    QTest::addColumn<qint64>("stoppedSeconds");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("timeUp");

    // Ten ticks show 15:00 … 14:51; the eleventh, due a second later, comes
    // 30 s late and finds 14:20 left.
    QTest::newRow("900, stopped 30 s") << 900 << 10 << qint64{30} << u"14:20"_s << false;
    QTest::newRow("90, stopped to the last second") << 90 << 5 << qint64{84} << u"00:01"_s << false;
    QTest::newRow("90, stopped to zero") << 90 << 5 << qint64{85} << u"00:00"_s << true;
    QTest::newRow("10, stopped 30 s, longer than the time left")
        << 10 << 3 << qint64{30} << u"00:00"_s << true;
    QTest::newRow("10, stopped before the first tick")
        << 10 << 0 << qint64{300} << u"00:00"_s << true;
    QTest::newRow("900, suspended for a day") << 900 << 100 << qint64{86400} << u"00:00"_s << true;
}

void TestCountdownClock::lateTickShowsTheTimeLeft()
{
    QFETCH(qint32, limit);
    QFETCH(int, ticksBefore);
    QFETCH(qint64, stoppedSeconds);
    QFETCH(QString, label);
    QFETCH(bool, timeUp);

    ManualTime time;
    CountdownClock clock(limit, time);
    clock.switchOn();
    for (int n = 1; n <= ticksBefore; ++n) {
        time.advance(1s);
        QVERIFY(!clock.tick().timeUp);
    }
    time.advance(std::chrono::seconds(stoppedSeconds + 1));
    const TickOutcome late = clock.tick();
    QCOMPARE(late.label, label);
    QCOMPARE(late.timeUp, timeUp);
    if (timeUp)
        return;
    // Back on time: the next tick goes on one second further down.
    time.advance(1s);
    const qint64 left = limit - ticksBefore - stoppedSeconds - 1;
    QCOMPARE(clock.tick().label, CountdownClock::format(static_cast<qint32>(left / 60),
                                                        static_cast<qint32>(left % 60)));
}

void TestCountdownClock::timeCountsFromTheFirstSwitchOn()
{
    // The first press switches the clock on; a first tick that comes 5 s
    // late shows 5 s gone, and switching on again moves nothing.
    ManualTime time;
    CountdownClock clock(60, time);
    clock.switchOn();
    time.advance(3s);
    clock.switchOff();
    clock.switchOn();
    time.advance(3s);
    QCOMPARE(clock.tick().label, u"00:55"_s);
}

QTEST_GUILESS_MAIN(TestCountdownClock)
#include "tst_countdown_clock.moc"
