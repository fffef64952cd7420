#include "admin/checks.h"

#include <QTest>

using namespace Qt::StringLiterals;

using namespace zant;

class TestChecks final : public QObject
{
    Q_OBJECT

private slots:
    void settingsCheck_data();
    void settingsCheck();
    void surnameCheck_data();
    void surnameCheck();
    void wholeNumberDigits_data();
    void wholeNumberDigits();
};

void TestChecks::settingsCheck_data()
{
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("message"); // empty when accepted

    const QString ok;
    const QString tooMany = u"Количество вопросов не может быть больше 111"_s;
    const QString notWhole = u"Количество вопросов должно быть целым числом от 0 до 111"_s;
    const QString badTime = u"Время на обдумывание должно быть числом секунд от 0 до 2147483647"_s;

    QTest::newRow("defaults") << u"20"_s << u"900"_s << ok;
    QTest::newRow("count 111") << u"111"_s << u"900"_s << ok;
    QTest::newRow("count 112") << u"112"_s << u"900"_s << tooMany;
    QTest::newRow("count 111.5") << u"111.5"_s << u"900"_s << tooMany;
    QTest::newRow("count 111,5") << u"111,5"_s << u"900"_s << tooMany;
    QTest::newRow("count 0, time 0") << u"0"_s << u"0"_s << ok;
    QTest::newRow("count -0") << u"-0"_s << u"900"_s << ok;
    QTest::newRow("count -3") << u"-3"_s << u"900"_s << notWhole;
    QTest::newRow("count 5.5") << u"5.5"_s << u"900"_s << notWhole;
    QTest::newRow("count abc") << u"abc"_s << u"900"_s << notWhole;
    QTest::newRow("count empty") << QString() << u"900"_s << notWhole;
    QTest::newRow("time x") << u"20"_s << u"x"_s << badTime;
    QTest::newRow("time empty") << u"20"_s << QString() << badTime;
    QTest::newRow("time -5") << u"20"_s << u"-5"_s << badTime;
    QTest::newRow("time 2147483648") << u"20"_s << u"2147483648"_s << badTime;
    QTest::newRow("time 2147483647") << u"20"_s << u"2147483647"_s << ok;
    QTest::newRow("time 90.5 is rounded") << u"20"_s << u"90.5"_s << ok;
    QTest::newRow("time -0.4 rounds to 0") << u"20"_s << u"-0.4"_s << ok;
    QTest::newRow("count over 111 wins over time") << u"112"_s << u"x"_s << tooMany;
    QTest::newRow("count not a number wins over time") << u"abc"_s << u"-5"_s << notWhole;
}

void TestChecks::settingsCheck()
{
    QFETCH(QString, count);
    QFETCH(QString, time);
    QFETCH(QString, message);

    const Expected<> result = zant::settingsCheck(count, time);
    QCOMPARE(result.hasValue(), message.isEmpty());
    QCOMPARE(result ? QString() : result.error(), message);
}

void TestChecks::surnameCheck_data()
{
    QTest::addColumn<QString>("surname");
    QTest::addColumn<QString>("message");

    QTest::newRow("empty") << QString() << u"Введите фамилию!"_s;
    QTest::newRow("a single blank") << u" "_s << QString();
    QTest::newRow("a surname") << u"Иванов"_s << QString();
}

void TestChecks::surnameCheck()
{
    QFETCH(QString, surname);
    QFETCH(QString, message);

    const Expected<> result = zant::surnameCheck(surname);
    QCOMPARE(result.hasValue(), message.isEmpty());
    QCOMPARE(result ? QString() : result.error(), message);
}

void TestChecks::wholeNumberDigits_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("reads");
    QTest::addColumn<QString>("digits");

    QTest::newRow("plain") << u"12345"_s << true << u"12345"_s;
    QTest::newRow("leading zero") << u"012345"_s << true << u"12345"_s;
    QTest::newRow("zero stays zero") << u"0"_s << true << u"0"_s;
    QTest::newRow("zeros are zero") << u"000"_s << true << u"0"_s;
    QTest::newRow("empty") << QString() << false << QString();
    QTest::newRow("minus") << u"-5"_s << false << QString();
    QTest::newRow("plus") << u"+5"_s << false << QString();
    QTest::newRow("fraction") << u"5.0"_s << false << QString();
    QTest::newRow("blank before") << u" 5"_s << false << QString();
    QTest::newRow("blank after") << u"5 "_s << false << QString();
    QTest::newRow("letter") << u"1a"_s << false << QString();
    QTest::newRow("arabic-indic digit") << u"\u0665"_s << false << QString();
}

void TestChecks::wholeNumberDigits()
{
    QFETCH(QString, text);
    QFETCH(bool, reads);
    QFETCH(QString, digits);

    const std::optional<QString> result = zant::wholeNumberDigits(text);
    QCOMPARE(result.has_value(), reads);
    if (reads)
        QCOMPARE(*result, digits);
}

QTEST_GUILESS_MAIN(TestChecks)
#include "tst_checks.moc"
