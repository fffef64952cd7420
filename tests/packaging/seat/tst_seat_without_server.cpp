// The seat's program (built without the bank) with no server in its
// installation: it says so over the password window at once, and every OK
// there says it again and lets nobody in, the examinee's empty entry and
// the administrator's password alike. No test starts and no file is written.

#include "tests/support/private_home.h"
#include "tests/ui/window_fixture.h"
#include "ui/password_window.h"
#include "ui/window_set.h"

#include <QDir>
#include <QLineEdit>

using namespace Qt::StringLiterals;
using namespace zant;
using namespace zant::ui;
using namespace zant::test;

class TestSeatWithoutServer final : public QObject
{
    Q_OBJECT

private slots:
    void nobodyGetsInWithoutAServer_data();
    void nobodyGetsInWithoutAServer();
};

void TestSeatWithoutServer::nobodyGetsInWithoutAServer_data()
{
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QString>("entry");
    QTest::newRow("no installation, the examinee") << false << QString();
    QTest::newRow("records, the examinee") << true << QString();
    QTest::newRow("records, the administrator's password") << true << u"4321"_s;
}

void TestSeatWithoutServer::nobodyGetsInWithoutAServer()
{
    QFETCH(bool, installed);
    QFETCH(QString, entry);
    PrivateHome home;
    // An installation as the standalone program's setup leaves it: records
    // and paths, but no server.
    if (installed)
        home.writeInstallation(u"4321"_s, u"12345"_s, u"7777"_s);
    const QString expected = u"Сервер теста не указан в файле установки: эта программа проводит "
                             u"тест только на сервере класса. Обратитесь к преподавателю."_s;

    WindowSet windows;
    QVERIFY(!windows.usesServer());
    windows.start();
    SeenBox atStart;
    answerNextBox(atStart, QMessageBox::NoButton);
    QVERIFY2(QTest::qWaitFor([&] { return atStart.seen; }, 5000),
             "no message over the password window at start");
    QCOMPARE(atStart.text, expected);

    auto *password = find<QLineEdit>(&windows.password(), control::kPasswordEntry);
    for (int attempt = 0; attempt < 2; ++attempt) {
        type(password, entry);
        SeenBox refused;
        answerNextBox(refused, QMessageBox::NoButton);
        QTest::keyClick(password, Qt::Key_Return);
        QVERIFY2(refused.seen, "the password window's OK showed no message");
        QCOMPARE(refused.text, expected);
        QVERIFY(windows.password().isVisible());
        QVERIFY(!windows.settingsExists());
        QVERIFY(!windows.questionExists());
        password->clear();
    }
    QCOMPARE(
        QDir(home.resultsDirectory()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
        QStringList());
    QVERIFY(!QFileInfo::exists(home.passwordFile()));
    windows.end();
}

ZANT_WINDOW_TEST_MAIN(TestSeatWithoutServer)
#include "tst_seat_without_server.moc"
