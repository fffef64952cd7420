// zant-test-session: the X session of an exam PC's login screen, with the
// test and nothing else on the screen. See session.h.

#include "session_command.h"

#include "session.h"

#include <QCommandLineParser>
#include <QStringList>
#include <cstdio>
#include <filesystem>
#include <string>

using namespace Qt::StringLiterals;

namespace {

// Printed to stdout for --help and to stderr after a fault. The parser's options carry no
// descriptions, so an option added or renamed there has to be changed here by hand.
constexpr const char *kUsage =
    "Использование: zant-test-session [--program ПРОГРАММА]\n"
    "\n"
    "Сеанс экзамена для экрана входа в систему («Экзамен: Тест ЗАНТ 2008»): на\n"
    "дисплее X из DISPLAY запускает оконный менеджер xfwm4 со своими настройками\n"
    "(только Alt+Tab, одно рабочее место), отключает Ctrl+Alt+Backspace и\n"
    "переключение консолей на время сеанса и запускает zant-test. Когда программа\n"
    "завершается, сеанс завершает всё, что запустил, и заканчивается сам.\n"
    "\n"
    "Параметры:\n"
    "  --program ПРОГРАММА  запустить ПРОГРАММУ вместо zant-test из папки, где\n"
    "                       лежит zant-test-session (для проверок)\n"
    "  -h, --help           показать эту справку и выйти\n";

// The program beside this one: /usr/bin/zant-test when installed.
std::string programBeside()
{
    std::error_code error;
    // The link names the running binary itself, however it was started:
    // /opt/exam/zant-test-session gives /opt/exam/zant-test. With the error argument a failed read
    // falls back to /usr/bin instead of throwing.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return (error ? std::filesystem::path("/usr/bin") : self.parent_path()) / "zant-test";
}

} // namespace

int zant::session::runSessionCommand(const QStringList &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption help(QStringList{u"h"_s, u"help"_s});
    // The value name is what makes the option take a value; without one it would be a plain
    // switch.
    const QCommandLineOption program(u"program"_s, QString(), u"ПРОГРАММА"_s);
    parser.addOptions({help, program});
    // parse() skips the first element as the program's name, so one is put in front, or the first
    // real argument would be lost. Unlike process(), it returns on a fault instead of exiting.
    if (!parser.parse(QStringList{u"zant-test-session"_s} + arguments) ||
        !parser.positionalArguments().isEmpty()) {
        // An empty error text means that parsing succeeded and a positional argument led here, so
        // element 0 exists.
        const QString fault = parser.errorText().isEmpty()
                                  ? u"лишний аргумент «%1»"_s.arg(parser.positionalArguments()[0])
                                  : parser.errorText();
        std::fprintf(stderr, "zant-test-session: %s\n%s", fault.toLocal8Bit().constData(), kUsage);
        return 2;
    }
    // Tested after the faults: "--help extra" gives 2, not the help.
    if (parser.isSet(help)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // A --program value without a slash is looked up in PATH by spawn().
    const std::string programPath =
        parser.isSet(program) ? parser.value(program).toLocal8Bit().toStdString() : programBeside();
    return runSession(programPath);
}
