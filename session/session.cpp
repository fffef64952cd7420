#include "session.h"

#include "children.h"
#include "window_manager.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace zant::session {

namespace {

constexpr milliseconds kShortCommandLimit(5000);
constexpr milliseconds kBusStartLimit(5000);
constexpr milliseconds kWindowManagerStartLimit(10000);
// How long the program has to end cleanly after the session passed on a
// SIGTERM (a logout): it writes an ended test's results file first.
constexpr milliseconds kProgramEndLimit(10000);
constexpr milliseconds kHelpersGrace(3000);
constexpr milliseconds kHelpersAfterKill(2000);

void say(const std::string &text)
{
    std::fprintf(stderr, "zant-test-session: %s\n", text.c_str());
}

std::string describe(const Finished &run)
{
    if (!run.error.empty())
        return run.error;
    if (!run.ended)
        return "не закончилась";
    return "код " + std::to_string(shellStatus(run.status));
}

bool succeeded(const Finished &run)
{
    return run.ended && run.error.empty() && WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0;
}

// The XKB options of a setxkbmap -query, comma-separated; empty when none.
std::string queriedOptions(const std::string &query)
{
    const std::string key = "options:";
    std::size_t start = 0;
    while (start < query.size()) {
        std::size_t end = query.find('\n', start);
        if (end == std::string::npos)
            end = query.size();
        const std::string line = query.substr(start, end - start);
        if (line.rfind(key, 0) == 0) {
            const std::size_t value = line.find_first_not_of(' ', key.size());
            return value == std::string::npos ? std::string() : line.substr(value);
        }
        start = end + 1;
    }
    return {};
}

// The options with Ctrl+Alt+Backspace (terminate:*) and the other server
// keys (srvrkeys:*, VT switching among them) taken out, and srvrkeys:none
// added: the server keys then do nothing.
std::string sessionOptions(const std::string &options)
{
    std::string result;
    std::size_t start = 0;
    while (start <= options.size()) {
        std::size_t end = options.find(',', start);
        if (end == std::string::npos)
            end = options.size();
        const std::string option = options.substr(start, end - start);
        if (!option.empty() && option.rfind("terminate:", 0) != 0 &&
            option.rfind("srvrkeys:", 0) != 0)
            result += option + ',';
        start = end + 1;
    }
    return result + "srvrkeys:none";
}

std::filesystem::path makePrivateFolder(std::string &error)
{
    std::string base = "/tmp";
    for (const char *name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        const char *value = std::getenv(name);
        if (value != nullptr && *value != '\0' && std::filesystem::is_directory(value)) {
            base = value;
            break;
        }
    }
    std::string path = base + "/zant-test-session.XXXXXX";
    if (::mkdtemp(path.data()) == nullptr) {
        error = path + ": " + std::strerror(errno);
        return {};
    }
    return path;
}

// The first line the bus prints, its address; empty when none came in time.
std::string readAddress(int fd, Clock::time_point deadline)
{
    std::string text;
    char buffer[512];
    while (text.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
        pollfd poller = {fd, POLLIN, 0};
        if (left <= 0 || ::poll(&poller, 1, static_cast<int>(left)) <= 0)
            return {};
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0)
            return {};
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return text.substr(0, text.find('\n'));
}

class Session
{
public:
    int run(const std::string &program);

private:
    // Serves signals and ended children until done() holds or the deadline
    // has passed; returns done().
    template <typename Done> bool waitUntil(Clock::time_point deadline, Done done);
    void onSignal(int signal);
    void onChildEnd(pid_t pid, int status);

    void switchServerKeysOff();
    void restoreServerKeys();
    void startWindowManager(const WindowManagerProbe &probe);
    void endHelpers();

    sigset_t m_signals = sessionSignals();
    pid_t m_program = -1;
    pid_t m_bus = -1;
    pid_t m_windowManager = -1;
    bool m_programEnded = false;
    int m_programStatus = 0;
    bool m_endAsked = false;
    Clock::time_point m_killAt = Clock::time_point::max();
    std::filesystem::path m_folder;
    bool m_keysChanged = false;
    std::string m_originalOptions;
};

template <typename Done> bool Session::waitUntil(Clock::time_point deadline, Done done)
{
    for (;;) {
        if (done())
            return true;
        const Clock::time_point now = Clock::now();
        if (now >= deadline)
            return false;
        const auto left =
            std::min(std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - now),
                     std::chrono::nanoseconds(milliseconds(100)));
        timespec timeout = {0, static_cast<long>(left.count())};
        const int signal = ::sigtimedwait(&m_signals, nullptr, &timeout);
        if (signal > 0 && signal != SIGCHLD)
            onSignal(signal);
        reapChildren([this](pid_t pid, int status) { onChildEnd(pid, status); });
    }
}

void Session::onSignal(int signal)
{
    if (m_endAsked)
        return;
    // A logout or a shutdown: the program ends as it does on SIGTERM, and the
    // session after it.
    const char *name = signal == SIGTERM ? "SIGTERM" : signal == SIGHUP ? "SIGHUP" : "SIGINT";
    say(std::string("получен ") + name + "; программа завершается");
    m_endAsked = true;
    if (m_program > 0 && !m_programEnded) {
        ::kill(m_program, SIGTERM);
        m_killAt = Clock::now() + kProgramEndLimit;
    }
}

void Session::onChildEnd(pid_t pid, int status)
{
    if (pid == m_program) {
        m_programEnded = true;
        m_programStatus = status;
    } else if (pid == m_windowManager) {
        m_windowManager = -1;
        say("xfwm4 завершился (код " + std::to_string(shellStatus(status)) +
            "); тест идёт без оконного менеджера");
    } else if (pid == m_bus) {
        m_bus = -1;
    }
}

void Session::switchServerKeysOff()
{
    const Finished query = runToEnd({"setxkbmap", "-query"}, kShortCommandLimit);
    if (!succeeded(query)) {
        say("setxkbmap -query: " + describe(query) +
            "; Ctrl+Alt+Backspace и переключение консолей не отключены");
        return;
    }
    m_originalOptions = queriedOptions(query.output);
    const Finished set =
        runToEnd({"setxkbmap", "-option", "", "-option", sessionOptions(m_originalOptions)},
                 kShortCommandLimit);
    if (!succeeded(set)) {
        say("setxkbmap: " + describe(set) +
            "; Ctrl+Alt+Backspace и переключение консолей не отключены");
        return;
    }
    m_keysChanged = true;
}

// The options as they were, for a display that outlives the session.
void Session::restoreServerKeys()
{
    if (!m_keysChanged)
        return;
    std::vector<std::string> command = {"setxkbmap", "-option", ""};
    if (!m_originalOptions.empty())
        command.insert(command.end(), {"-option", m_originalOptions});
    const Finished restore = runToEnd(command, kShortCommandLimit);
    if (!succeeded(restore))
        say("setxkbmap: параметры клавиатуры не восстановлены: " + describe(restore));
}

// Whether PATH has the program, as execvp would find it.
bool inPath(const std::string &name)
{
    const char *path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= folders.size()) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        std::string candidate = end > start ? folders.substr(start, end - start) : ".";
        candidate += '/';
        candidate += name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

void Session::startWindowManager(const WindowManagerProbe &probe)
{
    for (const char *needed : {"xfwm4", "dbus-daemon"}) {
        if (!inPath(needed)) {
            say(std::string(needed) + " не найден; тест идёт без оконного менеджера");
            return;
        }
    }
    std::string error;
    m_folder = makePrivateFolder(error);
    if (m_folder.empty() || !writeWindowManagerSettings(m_folder, error)) {
        say("настройки xfwm4 не записаны: " + error + "; тест идёт без оконного менеджера");
        return;
    }
    SpawnOptions options;
    options.environment = windowManagerEnvironment(m_folder);
    options.captureOutput = true;
    const Spawned bus = spawn(windowManagerBusCommand(m_folder), options);
    if (bus.pid < 0) {
        say("dbus-daemon не запущен: " + bus.error + "; тест идёт без оконного менеджера");
        return;
    }
    m_bus = bus.pid;
    const std::string address = readAddress(bus.output, Clock::now() + kBusStartLimit);
    ::close(bus.output);
    if (address.empty()) {
        say("dbus-daemon не назвал свой адрес; тест идёт без оконного менеджера");
        return;
    }
    options.environment.push_back("DBUS_SESSION_BUS_ADDRESS=" + address);
    options.captureOutput = false;
    const Spawned windowManager = spawn(windowManagerCommand(), options);
    if (windowManager.pid < 0) {
        say("xfwm4 не запущен: " + windowManager.error + "; тест идёт без оконного менеджера");
        return;
    }
    m_windowManager = windowManager.pid;
    // The program's windows are centred with the frame the window manager
    // gives them, so they are shown once it has taken the screen.
    const bool running =
        waitUntil(
            Clock::now() + kWindowManagerStartLimit,
            [&] { return m_windowManager < 0 || m_endAsked || probe.windowManagerRunning(); }) &&
        m_windowManager > 0 && probe.windowManagerRunning();
    if (!running && !m_endAsked && m_windowManager > 0)
        say("xfwm4 не занял экран за " + std::to_string(kWindowManagerStartLimit.count()) +
            " мс; программа запускается без ожидания");
}

void Session::endHelpers()
{
    restoreServerKeys();
    if (m_windowManager > 0)
        ::kill(-m_windowManager, SIGTERM);
    if (m_bus > 0)
        ::kill(-m_bus, SIGTERM);
    // What the helpers started in turn (xfconfd on the bus) ends with them or,
    // left to the session as their subreaper, here.
    const int left = endDescendants(kHelpersGrace, kHelpersAfterKill);
    if (left > 0)
        say("после SIGKILL осталось процессов: " + std::to_string(left));
    if (!m_folder.empty()) {
        std::error_code error;
        std::filesystem::remove_all(m_folder, error);
        if (error)
            say(m_folder.string() + ": " + error.message());
    }
}

int Session::run(const std::string &program)
{
    const char *display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        say("переменная DISPLAY не задана: сеанс экзамена запускается на дисплее X");
        return 1;
    }
    // Whatever a helper leaves behind when it ends comes to the session, so
    // that nothing it started can outlive it.
    if (::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0)
        say(std::string("PR_SET_CHILD_SUBREAPER: ") + std::strerror(errno));

    // The session's own connection, held to the end: an X server started
    // without -noreset resets when its last client leaves, and a client that
    // comes meanwhile is turned away; so it never does between one helper
    // and the next.
    const WindowManagerProbe probe;
    if (!probe.connected())
        say(std::string("нет связи с дисплеем ") + display);
    switchServerKeysOff();
    startWindowManager(probe);
    if (!m_endAsked) {
        const Spawned started = spawn({program});
        if (started.pid < 0)
            say(program + " не запущена: " + started.error);
        else
            m_program = started.pid;
    }
    if (m_program > 0) {
        waitUntil(Clock::time_point::max(),
                  [this] { return m_programEnded || Clock::now() >= m_killAt; });
        if (!m_programEnded) {
            say(program + " не завершилась за " + std::to_string(kProgramEndLimit.count()) +
                " мс после SIGTERM; SIGKILL");
            ::kill(m_program, SIGKILL);
            waitUntil(Clock::now() + kHelpersAfterKill, [this] { return m_programEnded; });
        }
    }
    endHelpers();
    if (m_program <= 0)
        return 1;
    return m_programEnded ? shellStatus(m_programStatus) : 1;
}

} // namespace

int runSession(const std::string &program)
{
    Session session;
    return session.run(program);
}

} // namespace zant::session
