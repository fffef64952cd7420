#include "access_gate.h"
#include "installation.h"
#include "password_record.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace zant;

class TestAccessGate final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void judgesTheEntryAsTyped_data();
    void judgesTheEntryAsTyped();
    void withoutUsableRecordOnlyTheExamineeGetsIn_data();
    void withoutUsableRecordOnlyTheExamineeGetsIn();
    void emptyEntryNeverReachesTheHash();

private:
    QByteArray m_record; // of kPassword
};

namespace {
const QString kPassword = QStringLiteral("Ключ7a");
}

void TestAccessGate::initTestCase()
{
    const std::optional<QByteArray> record = makePasswordRecord(kPassword.toUtf8(), kMinimumCost);
    QVERIFY(record);
    m_record = *record;
}

void TestAccessGate::judgesTheEntryAsTyped_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<GateOutcome>("outcome");

    QTest::newRow("the password") << kPassword << GateOutcome::Administrator;
    QTest::newRow("empty") << QString() << GateOutcome::Examinee;
    QTest::newRow("blank before") << u" "_s + kPassword << GateOutcome::Refused;
    QTest::newRow("blank after") << kPassword + u" "_s << GateOutcome::Refused;
    QTest::newRow("cyrillic letter lower case") << u"ключ7a"_s << GateOutcome::Refused;
    QTest::newRow("latin letter upper case") << u"Ключ7A"_s << GateOutcome::Refused;
    QTest::newRow("latin K for cyrillic К") << u"Kлюч7a"_s << GateOutcome::Refused;
    QTest::newRow("prefix") << u"Ключ7"_s << GateOutcome::Refused;
    QTest::newRow("one character more") << kPassword + u"a"_s << GateOutcome::Refused;
    QTest::newRow("a single blank") << u" "_s << GateOutcome::Refused;
}

void TestAccessGate::judgesTheEntryAsTyped()
{
    QFETCH(QString, entry);
    QFETCH(GateOutcome, outcome);

    const AccessGate gate(m_record);
    QCOMPARE(gate.judge(entry), outcome);
    // Pressing OK again on the same entry judges it again, alike.
    QCOMPARE(gate.judge(entry), outcome);
}

void TestAccessGate::withoutUsableRecordOnlyTheExamineeGetsIn_data()
{
    QTest::addColumn<QByteArray>("record");

    const QTemporaryDir folder;
    const Installation none = loadInstallationFrom(folder.filePath(u"installation.ini"_s));
    QTest::newRow("no installation file") << none.adminRecord;
    QTest::newRow("empty record") << QByteArray();
    QTest::newRow("the password as plain text") << kPassword.toUtf8();
    QTest::newRow("record cut short") << m_record.chopped(3);
}

void TestAccessGate::withoutUsableRecordOnlyTheExamineeGetsIn()
{
    QFETCH(QByteArray, record);

    const AccessGate gate(record);
    for (const QString &entry : {kPassword, u"x"_s, u" "_s, u"0"_s})
        QCOMPARE(gate.judge(entry), GateOutcome::Refused);
    QCOMPARE(gate.judge(QString()), GateOutcome::Examinee);
}

void TestAccessGate::emptyEntryNeverReachesTheHash()
{
    // Even a record of the empty text does not make the empty entry the
    // administrator.
    const std::optional<QByteArray> emptyRecord = makePasswordRecord({}, kMinimumCost);
    QVERIFY(emptyRecord);
    const AccessGate gate(*emptyRecord);
    QCOMPARE(gate.judge(QString()), GateOutcome::Examinee);
    QCOMPARE(gate.judge(u" "_s), GateOutcome::Refused);
}

QTEST_GUILESS_MAIN(TestAccessGate)
#include "tst_access_gate.moc"
