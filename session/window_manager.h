#pragma once

// xfwm4 as the session runs it: on a D-Bus bus of its own, whose xfconfd
// reads and writes only settings the session wrote into a private folder, so
// that the user's own Xfce settings are neither read nor changed. They keep
// of its key bindings only Alt+Tab (and the keys that steer its window list)
// and one workspace: no key hides the program's windows, moves them away or
// closes them, and none starts a program (xfwm4 has no such binding; the
// commands of Xfce's keyboard settings are run by xfsettingsd, which the
// session does not start).

#include <filesystem>
#include <string>
#include <vector>

struct xcb_connection_t;

namespace zant::session {

// Writes the settings and the empty folders the window manager is to see
// below dir; false, with the reason, when that fails.
bool writeWindowManagerSettings(const std::filesystem::path &dir, std::string &error);

// The environment of the bus and the window manager: the display, the locale
// and PATH of the session's own, everything else in dir (home, settings,
// data, cache), and no accessibility bridge, settings daemon or virtual file
// system for GTK to start.
std::vector<std::string> windowManagerEnvironment(const std::filesystem::path &dir);

// The bus's command line; it prints its address on standard output.
std::vector<std::string> windowManagerBusCommand(const std::filesystem::path &dir);
std::vector<std::string> windowManagerCommand();

// Asks the X server whether a window manager has taken the screen: the root
// window's _NET_SUPPORTING_WM_CHECK names a window that names itself.
class WindowManagerProbe
{
public:
    WindowManagerProbe();
    ~WindowManagerProbe();
    WindowManagerProbe(const WindowManagerProbe &) = delete;
    WindowManagerProbe &operator=(const WindowManagerProbe &) = delete;

    bool connected() const { return m_connection != nullptr; }
    bool windowManagerRunning() const;

private:
    xcb_connection_t *m_connection = nullptr;
    unsigned m_root = 0;
    unsigned m_check = 0;
};

} // namespace zant::session
