#include "admin/access_gate.h"
#include "admin/installation.h"
#include "admin/password_record.h"
#include "tests/support/child_process.h"

#include <QTemporaryDir>
#include <QTest>
#include <sched.h>
#include <sys/prctl.h>
#include <unistd.h>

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
    void uidMapOtherThanTheIdentityIsANamespace_data();
    void uidMapOtherThanTheIdentityIsANamespace();
    void insideAUserNamespaceTheAdministratorsWayIsClosed();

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

void TestAccessGate::uidMapOtherThanTheIdentityIsANamespace_data()
{
    QTest::addColumn<QByteArray>("uidMap");
    QTest::addColumn<bool>("inNamespace");

    QTest::newRow("the initial namespace")
        << QByteArray("         0          0 4294967295\n") << false;
    QTest::newRow("unshare -Ur as uid 1000")
        << QByteArray("         0       1000          1\n") << true;
    QTest::newRow("root mapped to itself alone") << QByteArray("0 0 1\n") << true;
    QTest::newRow("not readable") << QByteArray() << true;
}

void TestAccessGate::uidMapOtherThanTheIdentityIsANamespace()
{
    QFETCH(QByteArray, uidMap);
    QFETCH(bool, inNamespace);
    QCOMPARE(!userNamespaceProblem(uidMap).isEmpty(), inNamespace);
}

// What `unshare -Urm` does for an ordinary account: a user namespace in
// which it is root, and mounts of its own.
void TestAccessGate::insideAUserNamespaceTheAdministratorsWayIsClosed()
{
    QVERIFY2(userNamespaceProblem().isEmpty(), "the test itself runs in a user namespace");
    const QByteArray record = m_record;
    const zant::test::ChildRun run = zant::test::runInChild(
        [] {
            if (::geteuid() == 0 && !zant::test::becomeAccount(zant::test::kExamineeUid))
                return false;
            // A change of account leaves the process undumpable, and its
            // /proc/self files root's: the map could not be written.
            ::prctl(PR_SET_DUMPABLE, 1);
            const uid_t outside = ::geteuid();
            if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
                return false;
            QFile map(u"/proc/self/uid_map"_s);
            return map.open(QIODevice::WriteOnly) &&
                   map.write("0 " + QByteArray::number(outside) + " 1\n") > 0;
        },
        [record] {
            if (::geteuid() != 0)
                return u"not root inside the namespace"_s;
            const QTemporaryDir folder;
            const Installation installation =
                loadInstallation(folder.filePath(u"installation.ini"_s));
            const GateOutcome outcome = AccessGate(record).judge(kPassword);
            return u"%1|%2"_s.arg(outcome == GateOutcome::Refused ? u"refused"_s : u"let in"_s,
                                  installation.problem);
        });
    if (!run.ran && run.output.contains(u"could not be prepared"_s))
        QSKIP("this kernel refuses an ordinary account a user namespace");
    QVERIFY2(run.ran, qPrintable(run.output));
    QVERIFY2(run.output.startsWith(u"refused|"_s), qPrintable(run.output));
    QVERIFY2(run.output.contains(u"пространстве имён пользователей"_s), qPrintable(run.output));
}

QTEST_GUILESS_MAIN(TestAccessGate)
#include "tst_access_gate.moc"
