#include "window_manager.h"

#include <cstdlib>
#include <fstream>
#include <memory>
#include <xcb/xcb.h>

namespace zant::session {

namespace {

// Its own keys, taken by xfwm4 in place of Xfce's defaults ("override"):
// Alt+Tab and Alt+Shift+Tab go through the windows, and Escape and the arrows
// steer that list. Without this xfwm4 would also add workspaces
// (Alt+Insert), switch to an empty one (Ctrl+F2, Ctrl+Alt+arrows), hide every
// window (Ctrl+Alt+D) and close, minimise or move them (Alt+F4 … Alt+F12).
constexpr const char *kKeyboardShortcuts = R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-keyboard-shortcuts" version="1.0">
  <property name="xfwm4" type="empty">
    <property name="custom" type="empty">
      <property name="override" type="bool" value="true"/>
      <property name="Escape" type="string" value="cancel_key"/>
      <property name="Left" type="string" value="left_key"/>
      <property name="Right" type="string" value="right_key"/>
      <property name="Up" type="string" value="up_key"/>
      <property name="Down" type="string" value="down_key"/>
      <property name="&lt;Alt&gt;Tab" type="string" value="cycle_windows_key"/>
      <property name="&lt;Alt&gt;&lt;Shift&gt;Tab" type="string" value="cycle_reverse_windows_key"/>
    </property>
  </property>
</channel>
)";

// One workspace, so that neither a key nor the mouse wheel on the background
// can show another, empty one; no compositing, which a classroom PC's
// graphics may not do well. Alt+Tab goes through every window, the dialogs
// too, which xfwm4 leaves out of it by default (they are not in the task
// bar), minimised ones included: with no task bar it is the way back to a
// window that "Minimise other windows" in the title bar's menu has hidden.
constexpr const char *kWindowManagerSettings = R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfwm4" version="1.0">
  <property name="general" type="empty">
    <property name="workspace_count" type="int" value="1"/>
    <property name="scroll_workspaces" type="bool" value="false"/>
    <property name="use_compositing" type="bool" value="false"/>
    <property name="cycle_minimum" type="bool" value="false"/>
    <property name="cycle_hidden" type="bool" value="true"/>
  </property>
</channel>
)";

bool writeFile(const std::filesystem::path &path, const char *text, std::string &error)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
        error = "не удалось записать " + path.string();
        return false;
    }
    return true;
}

xcb_atom_t internAtom(xcb_connection_t *connection, const std::string &name)
{
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(
            connection,
            xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.c_str()),
            nullptr),
        &std::free);
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// The window a window's _NET_SUPPORTING_WM_CHECK names, or none.
xcb_window_t checkWindow(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t check)
{
    const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, check, XCB_ATOM_WINDOW, 0, 1),
            nullptr),
        &std::free);
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return XCB_WINDOW_NONE;
    return *static_cast<const xcb_window_t *>(xcb_get_property_value(reply.get()));
}

} // namespace

bool writeWindowManagerSettings(const std::filesystem::path &dir, std::string &error)
{
    const std::filesystem::path channels = dir / "config/xfce4/xfconf/xfce-perchannel-xml";
    std::error_code failure;
    for (const std::filesystem::path &folder :
         {channels, dir / "xdg", dir / "data", dir / "cache", dir / "home"}) {
        std::filesystem::create_directories(folder, failure);
        if (failure) {
            error = folder.string() + ": " + failure.message();
            return false;
        }
    }
    return writeFile(channels / "xfce4-keyboard-shortcuts.xml", kKeyboardShortcuts, error) &&
           writeFile(channels / "xfwm4.xml", kWindowManagerSettings, error);
}

std::vector<std::string> windowManagerEnvironment(const std::filesystem::path &dir)
{
    std::vector<std::string> env = {
        "HOME=" + (dir / "home").string(),
        "XDG_CONFIG_HOME=" + (dir / "config").string(),
        "XDG_CONFIG_DIRS=" + (dir / "xdg").string(),
        "XDG_DATA_HOME=" + (dir / "data").string(),
        "XDG_CACHE_HOME=" + (dir / "cache").string(),
        "XDG_DATA_DIRS=/usr/local/share:/usr/share",
        "NO_AT_BRIDGE=1",
        "GSETTINGS_BACKEND=memory",
        "GIO_USE_VFS=local",
    };
    for (const char *name : {"DISPLAY", "XAUTHORITY", "PATH", "LANG", "LANGUAGE", "LC_ALL",
                             "LC_CTYPE", "LC_MESSAGES", "XDG_RUNTIME_DIR"}) {
        if (const char *value = std::getenv(name))
            env.push_back(std::string(name) + '=' + value);
    }
    return env;
}

std::vector<std::string> windowManagerBusCommand(const std::filesystem::path &dir)
{
    return {"dbus-daemon",
            "--session",
            "--nofork",
            "--nopidfile",
            "--address=unix:path=" + (dir / "bus").string(),
            "--print-address"};
}

std::vector<std::string> windowManagerCommand()
{
    return {"xfwm4", "--compositor=off", "--sm-client-disable"};
}

WindowManagerProbe::WindowManagerProbe()
{
    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    if (screens.rem <= 0) {
        xcb_disconnect(connection);
        return;
    }
    m_connection = connection;
    m_root = screens.data->root;
    m_check = internAtom(connection, "_NET_SUPPORTING_WM_CHECK");
}

WindowManagerProbe::~WindowManagerProbe()
{
    if (m_connection != nullptr)
        xcb_disconnect(m_connection);
}

bool WindowManagerProbe::windowManagerRunning() const
{
    if (m_connection == nullptr || m_check == XCB_ATOM_NONE)
        return false;
    const xcb_window_t named = checkWindow(m_connection, m_root, m_check);
    return named != XCB_WINDOW_NONE && checkWindow(m_connection, named, m_check) == named;
}

} // namespace zant::session
