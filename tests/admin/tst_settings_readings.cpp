#include "admin/settings_readings.h"

#include <QTest>
#include <cmath>

using namespace Qt::StringLiterals;

using namespace zant;

class TestSettingsReadings final : public QObject
{
    Q_OBJECT

private slots:
    void questionCount_data();
    void questionCount();
    void timeLimit_data();
    void timeLimit();
    void negativeZeroKeepsItsSign();
};

void TestSettingsReadings::questionCount_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("reads");
    QTest::addColumn<double>("value");

    QTest::newRow("default") << u"20"_s << true << 20.0;
    QTest::newRow("zero") << u"0"_s << true << 0.0;
    QTest::newRow("largest") << u"111"_s << true << 111.0;
    QTest::newRow("negative") << u"-3"_s << true << -3.0;
    QTest::newRow("point fraction is not rounded") << u"5.5"_s << true << 5.5;
    QTest::newRow("comma fraction") << u"5,5"_s << true << 5.5;
    QTest::newRow("just above largest") << u"111.5"_s << true << 111.5;
    QTest::newRow("blanks around") << u"  20 "_s << true << 20.0;
    QTest::newRow("tab and no-break space") << u"\t20\u00A0"_s << true << 20.0;
    QTest::newRow("leading zeros") << u"0020"_s << true << 20.0;
    QTest::newRow("trailing separator") << u"5."_s << true << 5.0;
    QTest::newRow("leading separator") << u",5"_s << true << 0.5;
    QTest::newRow("negative fraction") << u"-0,25"_s << true << -0.25;
    QTest::newRow("many digits") << QString(400, u'0') + u"7"_s << true << 7.0;
    QTest::newRow("far small fraction") << u"0."_s + QString(400, u'0') + u"1"_s << true << 0.0;

    QTest::newRow("empty") << QString() << false << 0.0;
    QTest::newRow("only blanks") << u"   "_s << false << 0.0;
    QTest::newRow("letters") << u"abc"_s << false << 0.0;
    QTest::newRow("cyrillic") << u"двадцать"_s << false << 0.0;
    QTest::newRow("digits then letters") << u"20шт"_s << false << 0.0;
    QTest::newRow("exponent") << u"1e3"_s << false << 0.0;
    QTest::newRow("inf") << u"inf"_s << false << 0.0;
    QTest::newRow("nan") << u"nan"_s << false << 0.0;
    QTest::newRow("plus sign") << u"+5"_s << false << 0.0;
    QTest::newRow("two separators") << u"1.2.3"_s << false << 0.0;
    QTest::newRow("point and comma") << u"1,2.3"_s << false << 0.0;
    QTest::newRow("lone minus") << u"-"_s << false << 0.0;
    QTest::newRow("lone separator") << u"."_s << false << 0.0;
    QTest::newRow("minus after digits") << u"5-"_s << false << 0.0;
    QTest::newRow("blank inside") << u"1 000"_s << false << 0.0;
    QTest::newRow("hex") << u"0x10"_s << false << 0.0;
    QTest::newRow("arabic-indic digits") << u"\u0662\u0660"_s << false << 0.0;
    QTest::newRow("overflows a double") << u"1"_s + QString(400, u'0') << false << 0.0;
}

void TestSettingsReadings::questionCount()
{
    QFETCH(QString, text);
    QFETCH(bool, reads);
    QFETCH(double, value);

    const std::optional<double> reading = readQuestionCount(text);
    QCOMPARE(reading.has_value(), reads);
    if (reads)
        QCOMPARE(*reading, value);
}

void TestSettingsReadings::timeLimit_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("reads");
    QTest::addColumn<qint32>("value");

    QTest::newRow("default") << u"900"_s << true << 900;
    QTest::newRow("zero") << u"0"_s << true << 0;
    QTest::newRow("half goes down to even") << u"90.5"_s << true << 90;
    QTest::newRow("half goes up to even") << u"91.5"_s << true << 92;
    QTest::newRow("comma half") << u"91,5"_s << true << 92;
    QTest::newRow("below half") << u"90.49"_s << true << 90;
    QTest::newRow("above half") << u"90.51"_s << true << 91;
    QTest::newRow("negative half to even") << u"-2.5"_s << true << -2;
    QTest::newRow("negative") << u"-5"_s << true << -5;
    QTest::newRow("largest") << u"2147483647"_s << true << 2147483647;
    QTest::newRow("smallest") << u"-2147483648"_s << true << -2147483647 - 1;
    QTest::newRow("largest after rounding") << u"2147483647.4"_s << true << 2147483647;

    QTest::newRow("above range") << u"2147483648"_s << false << 0;
    QTest::newRow("rounds above range") << u"2147483647.5"_s << false << 0;
    QTest::newRow("below range") << u"-2147483649"_s << false << 0;
    QTest::newRow("letter") << u"x"_s << false << 0;
    QTest::newRow("empty") << QString() << false << 0;
    QTest::newRow("exponent") << u"9e2"_s << false << 0;
}

void TestSettingsReadings::timeLimit()
{
    QFETCH(QString, text);
    QFETCH(bool, reads);
    QFETCH(qint32, value);

    const std::optional<qint32> reading = readTimeLimit(text);
    QCOMPARE(reading.has_value(), reads);
    if (reads)
        QCOMPARE(*reading, value);
}

void TestSettingsReadings::negativeZeroKeepsItsSign()
{
    // "-0" is the count zero: the test still ends at its first press.
    const std::optional<double> reading = readQuestionCount(u"-0");
    QVERIFY(reading);
    QCOMPARE(*reading + 1.0, 1.0);
    QVERIFY(std::signbit(*reading));
}

QTEST_GUILESS_MAIN(TestSettingsReadings)
#include "tst_settings_readings.moc"
