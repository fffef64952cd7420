#pragma once

// One of the product's command-line tools run to its end as a child, with
// what it was given on standard input, for the tests that set up and read a
// classroom server through the real tools.

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace zant::test {

struct ToolRun
{
    // The exit status; -1 when the tool did not start, did not end or
    // crashed (err says which).
    int code = -1;
    QString out;
    QString err;
};

// `prefix` runs the tool through another program (faketime -f …).
inline ToolRun runTool(const QString &program, const QStringList &arguments,
                       const QByteArray &input = {}, const QStringList &prefix = {})
{
    using namespace Qt::StringLiterals;
    QProcess process;
    if (!prefix.isEmpty()) {
        // A preloaded library (libfaketime) comes before the sanitizer's
        // runtime in a sanitized build, which the runtime would refuse.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const QString asan = environment.value(u"ASAN_OPTIONS"_s);
        environment.insert(u"ASAN_OPTIONS"_s, (asan.isEmpty() ? QString() : asan + u':') +
                                                  u"verify_asan_link_order=0"_s);
        process.setProcessEnvironment(environment);
    }
    QStringList line = prefix;
    line << program << arguments;
    process.start(line.takeFirst(), line);
    ToolRun run;
    if (!process.waitForStarted(10000)) {
        run.err = u"did not start: "_s + program;
        return run;
    }
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished(5000);
        run.err = u"did not finish within 120 s: "_s + program;
        return run;
    }
    run.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

} // namespace zant::test
