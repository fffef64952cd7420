#include "ui/platform_choice.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A server the test starts and ends: Xvfb on a display it picks itself, or
// a headless Weston on a socket of its own.
class Server
{
public:
    Server() { m_process.setStandardErrorFile(QProcess::nullDevice()); }

    ~Server()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(3000))
                m_process.kill();
            m_process.waitForFinished(3000);
        }
    }

    // A display number drawn at random from a wide range, not Xvfb's own
    // choice (-displayfd): that can name a display whose socket still
    // belongs to another run's server that is just ending. The server is ours
    // once the display's lock file names its PID.
    bool startX(const QString &program)
    {
        for (int attempt = 0; attempt < 8; ++attempt) {
            const quint32 number = 1000 + QRandomGenerator::system()->bounded(30000u);
            const QString lock = u"/tmp/.X%1-lock"_s.arg(number);
            if (QFileInfo::exists(lock))
                continue;
            m_process.start(program, {u":%1"_s.arg(number), u"-screen"_s, u"0"_s, u"640x480x24"_s,
                                      u"-nolisten"_s, u"tcp"_s, u"-noreset"_s});
            if (!m_process.waitForStarted())
                return false;
            const QByteArray pid = QByteArray::number(m_process.processId());
            const bool ours = QTest::qWaitFor(
                [&] {
                    QFile file(lock);
                    // The socket comes once the server listens.
                    return m_process.state() == QProcess::NotRunning ||
                           (file.open(QIODevice::ReadOnly) && file.readAll().trimmed() == pid &&
                            QFileInfo::exists(u"/tmp/.X11-unix/X%1"_s.arg(number)));
                },
                10000);
            if (ours && m_process.state() == QProcess::Running) {
                m_address = u":%1"_s.arg(number);
                return true;
            }
            m_process.kill();
            m_process.waitForFinished(3000);
        }
        return false;
    }

    bool startWayland(const QString &program, const QString &runtimeDir)
    {
        m_address = u"zant-test-wl-%1"_s.arg(QCoreApplication::applicationPid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"XDG_RUNTIME_DIR"_s, runtimeDir);
        env.remove(u"DISPLAY"_s);
        m_process.setProcessEnvironment(env);
        // Weston 10 (Debian 12) names its backend by module, later ones by
        // name; a backend it does not know ends it at once.
        for (const QString &backend : {u"headless-backend.so"_s, u"headless"_s}) {
            m_process.start(program, {u"--backend="_s + backend, u"--socket="_s + m_address,
                                      u"--idle-time=0"_s});
            if (!m_process.waitForStarted())
                return false;
            const bool settled = QTest::qWaitFor(
                [&] {
                    return QFile::exists(runtimeDir + u'/' + m_address) ||
                           m_process.state() == QProcess::NotRunning;
                },
                10000);
            if (settled && m_process.state() == QProcess::Running)
                return true;
        }
        return false;
    }

    QString address() const { return m_address; }

private:
    QProcess m_process;
    QString m_address;
};

} // namespace

class TestPlatformChoice : public QObject
{
    Q_OBJECT

private slots:
    void request_data();
    void request();
    void platformOfAWaylandSession_data();
    void platformOfAWaylandSession();
};

void TestPlatformChoice::request_data()
{
    QTest::addColumn<QByteArray>("chosen");
    QTest::addColumn<bool>("asks");

    QTest::newRow("nothing chosen") << QByteArray() << true;
    QTest::newRow("blank") << QByteArray("  ") << true;
    QTest::newRow("wayland chosen") << QByteArray("wayland") << false;
    QTest::newRow("offscreen chosen") << QByteArray("offscreen") << false;
}

void TestPlatformChoice::request()
{
    QFETCH(QByteArray, chosen);
    QFETCH(bool, asks);

    const std::optional<QByteArray> request = zant::ui::platformRequest(chosen);
    QCOMPARE(request.has_value(), asks);
    if (asks)
        QCOMPARE(*request, QByteArray("xcb;wayland"));
}

// The program's start-up in a desktop's environment, with a real X server
// and a real Wayland compositor answering: which platform Qt ends up on.
void TestPlatformChoice::platformOfAWaylandSession_data()
{
    QTest::addColumn<bool>("xServer");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("platform");

    QTest::newRow("XWayland there") << true << QString() << u"xcb"_s;
    QTest::newRow("no X server") << false << QString() << u"wayland"_s;
    QTest::newRow("the user's choice") << true << u"wayland"_s << u"wayland"_s;
}

void TestPlatformChoice::platformOfAWaylandSession()
{
    QFETCH(bool, xServer);
    QFETCH(QString, chosen);
    QFETCH(QString, platform);

    const QString xvfb = QStandardPaths::findExecutable(u"Xvfb"_s);
    const QString weston = QStandardPaths::findExecutable(u"weston"_s);
    if (xvfb.isEmpty() || weston.isEmpty())
        QSKIP("needs Xvfb and weston (scripts/install-deps.sh --tests installs them)");

    QTemporaryDir runtimeDir;
    QVERIFY(runtimeDir.isValid());
    QVERIFY(QFile::setPermissions(runtimeDir.path(), QFileDevice::ReadOwner |
                                                         QFileDevice::WriteOwner |
                                                         QFileDevice::ExeOwner));

    Server wayland;
    QVERIFY2(wayland.startWayland(weston, runtimeDir.path()), "weston did not start");
    Server x;
    if (xServer)
        QVERIFY2(x.startX(xvfb), "Xvfb did not start");

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(u"QT_QPA_PLATFORM"_s);
    env.remove(u"DISPLAY"_s);
    if (!chosen.isEmpty())
        env.insert(u"QT_QPA_PLATFORM"_s, chosen);
    if (xServer)
        env.insert(u"DISPLAY"_s, x.address());
    env.insert(u"WAYLAND_DISPLAY"_s, wayland.address());
    env.insert(u"XDG_SESSION_TYPE"_s, u"wayland"_s);
    env.insert(u"XDG_CURRENT_DESKTOP"_s, u"KDE"_s);
    env.insert(u"XDG_RUNTIME_DIR"_s, runtimeDir.path());
    // Qt's Wayland platform leaves libwayland-client's allocations behind at
    // exit; under the sanitizers that would end the probe with an error.
    // The probe only reports the platform, so its leaks are not looked at.
    if (env.contains(u"ASAN_OPTIONS"_s))
        env.insert(u"ASAN_OPTIONS"_s, env.value(u"ASAN_OPTIONS"_s) + u":detect_leaks=0"_s);

    QProcess probe;
    probe.setProcessEnvironment(env);
    probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    probe.start(QStringLiteral(ZANT_PLATFORM_PROBE), {});
    QVERIFY(probe.waitForFinished(20000));
    QCOMPARE(probe.exitCode(), 0);
    QCOMPARE(QString::fromLatin1(probe.readAllStandardOutput().trimmed()), platform);
}

QTEST_GUILESS_MAIN(TestPlatformChoice)
#include "tst_platform_choice.moc"
