#include "test_program.h"

#include "admin/app_identity.h"
#include "admin/installation.h"
#include "base/command_line.h"
#include "base/process_start.h"
#include "look.h"
#include "platform_choice.h"
#include "process_guard.h"
#include "termination.h"
#include "window_set.h"

#include <QApplication>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Said once, on standard error: what keeps the administrator out, and what
// would spoil a password change.
void reportInstallation(const zant::Installation &installation)
{
    for (const QString &line : QStringList{installation.problem} + installation.warnings) {
        if (!line.isEmpty())
            zant::ui::sayOnStandardError(line);
    }
}

void print(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
    std::fflush(stream);
}

QString usage()
{
    return u"Использование: zant-test [ПАРАМЕТРЫ]\n"
           u"Тест по патентному праву: окно программы открывается на экране.\n"
           u"\n"
           u"  -h, --help     эта справка\n"
           u"  --version      версия программы\n"
           u"\n"
           u"Настройки установки записывает zant-test-setup, результаты собирает "
           u"zant-test-results.\n"_s;
}

// What the command line asks for before any window: the exit status when
// it is answered here (help, version, a fault), nothing when the program
// goes on. Nothing here needs a display.
std::optional<int> answerCommandLine(int argc, char *argv[])
{
    // Qt's own options (-platform offscreen, -display :1, …) are Qt's, which
    // takes them out when the application object is made: they are neither
    // the program's nor unknown.
    static const QStringList qtWithValue{u"-platform"_s,        u"-platformpluginpath"_s,
                                         u"-platformtheme"_s,   u"-plugin"_s,
                                         u"-display"_s,         u"-style"_s,
                                         u"-stylesheet"_s,      u"-session"_s,
                                         u"-qwindowgeometry"_s, u"-qwindowtitle"_s,
                                         u"-qwindowicon"_s};
    static const QStringList qtFlags{u"-reverse"_s, u"-widgetcount"_s, u"-nograb"_s, u"-dograb"_s,
                                     u"-sync"_s};
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (qtWithValue.contains(argument) && i + 1 < argc) {
            ++i;
            continue;
        }
        if (qtFlags.contains(argument))
            continue;
        arguments << argument;
    }
    const zant::CommandLine line =
        zant::CommandLine::read(arguments,
                                {zant::CommandLineOption::flag({u"--help"_s, u"-h"_s}),
                                 zant::CommandLineOption::flag({u"--version"_s})},
                                true);
    if (const zant::Expected<> fault =
            line.firstFault({u"неизвестный параметр «%1»"_s, u"лишний аргумент «%1»"_s}, 0);
        !fault) {
        zant::ui::sayOnStandardError(fault.error() + u". Справка: zant-test --help"_s);
        return 2;
    }
    if (line.isSet(u"--help")) {
        print(stdout, usage());
        return 0;
    }
    if (line.isSet(u"--version")) {
        print(stdout, u"zant-test %1\n"_s.arg(QStringLiteral(ZANT_VERSION)));
        return 0;
    }
    return std::nullopt;
}

bool isSet(const char *name)
{
    const char *value = std::getenv(name);
    return value && *value;
}

} // namespace

int zant::ui::runTestProgram(int argc, char *argv[])
{
    zant::prepareProcess();
    if (const std::optional<int> answered = answerCommandLine(argc, argv))
        return *answered;
    // Without a display Qt would abort with a message in English; a
    // platform or display the user chose (QT_QPA_PLATFORM=offscreen,
    // -platform offscreen, -display :1) needs none of the variables.
    bool chosen = false;
    for (int i = 1; i < argc; ++i)
        chosen = chosen || std::strcmp(argv[i], "-platform") == 0 ||
                 std::strcmp(argv[i], "-display") == 0;
    if (!chosen && !isSet("QT_QPA_PLATFORM") && !isSet("DISPLAY") && !isSet("WAYLAND_DISPLAY")) {
        zant::ui::sayOnStandardError(u"нет экрана: переменные DISPLAY и WAYLAND_DISPLAY не заданы. "
                                     u"Запустите программу в графическом сеансе."_s);
        return 1;
    }
    // Before the application object: it picks the platform.
    zant::ui::choosePlatform();
    // Before anything is typed or read: no core file, no /proc/PID/mem.
    zant::ui::keepMemoryPrivate();
    QApplication app(argc, argv);
    zant::setApplicationIdentity();
    zant::ui::prepareApplication(app);

    zant::ui::WindowSet windows;
    // Before the first window: a logout, a hang-up or Ctrl+C at any moment
    // from here on ends the program cleanly, with exit status 0, and a lost
    // connection to the X server keeps a finished result too.
    zant::ui::TerminationSignals termination;
    QObject::connect(&termination, &zant::ui::TerminationSignals::terminationRequested, &app,
                     [&windows] { windows.endFromOutside(); });
    const zant::ui::ResultsAtExit resultsAtExit(windows);
    reportInstallation(windows.installation());
    windows.start();
    return QApplication::exec();
}
