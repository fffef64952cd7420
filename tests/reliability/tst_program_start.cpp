// The real zant-test started as a user starts it from a terminal: what the
// command line asks for is answered before any display is needed, and
// without a display the program says so in Russian instead of aborting.

#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

using namespace Qt::StringLiterals;

class TestProgramStart final : public QObject
{
    Q_OBJECT

private slots:
    void answersBeforeAnyDisplay_data();
    void answersBeforeAnyDisplay();
};

void TestProgramStart::answersBeforeAnyDisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");

    QTest::newRow("--help") << QStringList{u"--help"_s} << 0
                            << u"Использование: zant-test [ПАРАМЕТРЫ]"_s << QString();
    QTest::newRow("-h") << QStringList{u"-h"_s} << 0 << u"--version"_s << QString();
    QTest::newRow("--version") << QStringList{u"--version"_s} << 0 << u"zant-test 1."_s
                               << QString();
    QTest::newRow("an unknown option")
        << QStringList{u"--foo"_s} << 2 << QString()
        << u"zant-test: неизвестный параметр «--foo». Справка: zant-test --help"_s;
    QTest::newRow("an argument") << QStringList{u"Иванов"_s} << 2 << QString()
                                 << u"лишний аргумент «Иванов»"_s;
    // Qt's own options are Qt's: neither unknown nor the program's.
    QTest::newRow("Qt's options beside --version")
        << QStringList{u"-platform"_s, u"offscreen"_s, u"-reverse"_s, u"--version"_s} << 0
        << u"zant-test 1."_s << QString();
    QTest::newRow("Qt's option beside an unknown one")
        << QStringList{u"-display"_s, u":9"_s, u"--foo"_s} << 2 << QString()
        << u"неизвестный параметр «--foo»"_s;
    QTest::newRow("no display") << QStringList{} << 1 << QString()
                                << u"нет экрана: переменные DISPLAY и WAYLAND_DISPLAY"_s;
}

void TestProgramStart::answersBeforeAnyDisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);

    // No display of any kind, and no platform chosen: Qt would abort.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &name : {u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"QT_QPA_PLATFORM"_s})
        env.remove(name);
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(ZANT_TEST_PROGRAM), arguments);
    // Nothing here waits on anything: 30 s only for a machine under load.
    QVERIFY2(program.waitForFinished(30000), "zant-test did not end within 30 s");
    const QString stdOut = QString::fromUtf8(program.readAllStandardOutput());
    const QString stdErr = QString::fromUtf8(program.readAllStandardError());
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QVERIFY2(program.exitCode() == status,
             qPrintable(u"status %1; %2"_s.arg(program.exitCode()).arg(stdErr)));
    if (!out.isEmpty())
        QVERIFY2(stdOut.contains(out), qPrintable(stdOut));
    if (err.isEmpty())
        QCOMPARE(stdErr, QString());
    else
        QVERIFY2(stdErr.contains(err), qPrintable(stdErr));
    // Never Qt's English.
    QVERIFY2(!stdErr.contains(u"qt.qpa"_s) && !stdErr.contains(u"Aborted"_s), qPrintable(stdErr));
}

QTEST_GUILESS_MAIN(TestProgramStart)

#include "tst_program_start.moc"
