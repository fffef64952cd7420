#include "admin/password_record.h"
#include "tests/support/record_cost.h"

#include <QTest>

using namespace zant;

class TestPasswordRecord final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void checksOnlyItsOwnText_data();
    void checksOnlyItsOwnText();
    void saltMakesRecordsDiffer();
    void defaultCostIsInteractive();
    void damagedRecordsMatchNothing_data();
    void damagedRecordsMatchNothing();
    void costsWithinTheLimitsAreWellFormed_data();
    void costsWithinTheLimitsAreWellFormed();

private:
    QByteArray m_record; // of kPassword, at the cheapest cost
};

namespace {
const QByteArray kPassword = QStringLiteral("Ключ-тест").toUtf8();
}

void TestPasswordRecord::initTestCase()
{
    QVERIFY(sodiumReady());
    const std::optional<QByteArray> record = makePasswordRecord(kPassword, kMinimumCost);
    QVERIFY(record);
    m_record = *record;
}

void TestPasswordRecord::checksOnlyItsOwnText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("other");

    QTest::newRow("cyrillic") << kPassword << QStringLiteral("ключ-тест").toUtf8();
    QTest::newRow("digits") << QByteArray("97531") << QByteArray("097531");
    QTest::newRow("empty text") << QByteArray() << QByteArray(" ");
    QTest::newRow("one byte more") << QByteArray("abc") << QByteArray("abcd");
}

void TestPasswordRecord::checksOnlyItsOwnText()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, other);

    const std::optional<QByteArray> record = makePasswordRecord(text, kMinimumCost);
    QVERIFY(record);
    QVERIFY(isPasswordRecord(*record));
    QVERIFY(record->startsWith("$argon2id$"));
    QVERIFY(verifyPasswordRecord(*record, text));
    QVERIFY(!verifyPasswordRecord(*record, other));
}

void TestPasswordRecord::saltMakesRecordsDiffer()
{
    const std::optional<QByteArray> again = makePasswordRecord(kPassword, kMinimumCost);
    QVERIFY(again);
    QVERIFY(*again != m_record);
    QVERIFY(verifyPasswordRecord(*again, kPassword));
}

void TestPasswordRecord::defaultCostIsInteractive()
{
    const std::optional<QByteArray> record = makePasswordRecord(kPassword);
    QVERIFY(record);
    const std::optional<RecordCost> cost = costOf(*record);
    QVERIFY(cost);
    QCOMPARE(cost->memoryKiB, 65536);
    QCOMPARE(cost->passes, 2);
}

void TestPasswordRecord::damagedRecordsMatchNothing_data()
{
    QTest::addColumn<QByteArray>("record");

    const QByteArray good = makePasswordRecord(kPassword, kMinimumCost).value_or(QByteArray());
    QByteArray argon2i = good;
    argon2i.replace("$argon2id$", "$argon2i$");
    QByteArray wrongParameter = good;
    wrongParameter.replace(",t=1,", ",t=x,");
    QByteArray noLanes = good;
    noLanes.replace(",p=1$", ",p=0$");

    QTest::newRow("empty") << QByteArray();
    QTest::newRow("plain text") << kPassword;
    QTest::newRow("prefix only") << QByteArray("$argon2id$");
    QTest::newRow("argon2i") << argon2i;
    QTest::newRow("one character cut off") << good.chopped(1);
    QTest::newRow("five characters cut off") << good.chopped(5);
    QTest::newRow("one character more") << good + 'A';
    QTest::newRow("line end kept") << good + "\r";
    QTest::newRow("blank before") << ' ' + good;
    QTest::newRow("parameter not a number") << wrongParameter;
    QTest::newRow("no lanes") << noLanes;
    QTest::newRow("zero byte inside") << good.left(40) + '\0' + good.mid(41);
    // The salt a character short and the hash one long: the same length.
    const qsizetype hashStart = good.lastIndexOf('$') + 1;
    QByteArray saltShort = good;
    std::swap(saltShort[hashStart - 2], saltShort[hashStart - 1]);
    QTest::newRow("salt short, hash long") << saltShort;
    QTest::newRow("hash not Base64") << good.chopped(1) + '-';
    QTest::newRow("salt byte beyond ASCII")
        << good.left(hashStart - 2) + '\xc1' + good.mid(hashStart - 1);

    // Costs beyond the limits: a typo in the installation, not a cost to pay.
    const auto withCost = [&good](const char *cost) {
        QByteArray record = good;
        record.replace("m=8,t=1,p=1", cost);
        return record;
    };
    QTest::newRow("t=4294967295") << withCost("m=8,t=4294967295,p=1");
    QTest::newRow("t=11") << withCost("m=8,t=11,p=1");
    QTest::newRow("t=0") << withCost("m=8,t=0,p=1");
    QTest::newRow("m above 1 GiB") << withCost("m=1048577,t=1,p=1");
    QTest::newRow("m=4294967295") << withCost("m=4294967295,t=1,p=1");
    QTest::newRow("p=5") << withCost("m=64,t=1,p=5");
    QTest::newRow("m below 8 KiB a lane") << withCost("m=31,t=1,p=4");
    QTest::newRow("m of eleven digits") << withCost("m=00000000008,t=1,p=1");
    QTest::newRow("m empty") << withCost("m=,t=1,p=1");
    QTest::newRow("p of four digits") << withCost("m=64,t=1,p=0001");
}

void TestPasswordRecord::damagedRecordsMatchNothing()
{
    QFETCH(QByteArray, record);

    QVERIFY(!isPasswordRecord(record));
    QVERIFY(!verifyPasswordRecord(record, kPassword));
}

void TestPasswordRecord::costsWithinTheLimitsAreWellFormed_data()
{
    QTest::addColumn<QByteArray>("cost");
    QTest::newRow("the cheapest") << QByteArray("m=8,t=1,p=1");
    QTest::newRow("interactive") << QByteArray("m=65536,t=2,p=1");
    QTest::newRow("the dearest") << QByteArray("m=1048576,t=10,p=4");
}

void TestPasswordRecord::costsWithinTheLimitsAreWellFormed()
{
    // Only the shape is looked at: the salt and hash are the cheapest
    // record's, so nothing is worked through at the dearest cost.
    QFETCH(QByteArray, cost);
    QVERIFY(m_record.contains("m=8,t=1,p=1"));
    QByteArray record = m_record;
    record.replace("m=8,t=1,p=1", cost);
    QVERIFY(isPasswordRecord(record));
}

QTEST_GUILESS_MAIN(TestPasswordRecord)
#include "tst_password_record.moc"
