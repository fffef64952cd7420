#include "window_manager.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThread>
#include <QWidget>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

namespace zant::ui {

namespace {

// The Motif hints' fields and bits, as window managers read them.
constexpr quint32 kMotifFunctions = 1U << 0;
constexpr quint32 kMotifDecorations = 1U << 1;
constexpr quint32 kFunctionResize = 1U << 1;
constexpr quint32 kFunctionMove = 1U << 2;
constexpr quint32 kDecorBorder = 1U << 1;
constexpr quint32 kDecorResizeHandles = 1U << 2;
constexpr quint32 kDecorTitle = 1U << 3;

// Replies from xcb are malloc'ed.
struct FreeReply
{
    void operator()(void *reply) const { std::free(reply); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeReply>;

xcb_connection_t *connection()
{
    const auto *x11 =
        qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

xcb_window_t rootOf(xcb_connection_t *c, xcb_window_t window)
{
    const Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
    return tree ? tree->root : xcb_window_t{XCB_WINDOW_NONE};
}

// Whether the window manager lists the atom in _NET_SUPPORTED.
bool supported(xcb_connection_t *c, xcb_window_t root, xcb_atom_t wanted)
{
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, atom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM, 0, 4096),
        nullptr));
    if (!reply || reply->format != 32)
        return false;
    const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    return std::find(atoms, atoms + count, wanted) != atoms + count;
}

std::optional<QMargins> readFrameExtents(xcb_connection_t *c, xcb_window_t window,
                                         xcb_atom_t extents)
{
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 16)
        return std::nullopt;
    const auto *v = static_cast<const quint32 *>(xcb_get_property_value(reply.get()));
    // left, right, top, bottom
    return QMargins(static_cast<int>(v[0]), static_cast<int>(v[2]), static_cast<int>(v[1]),
                    static_cast<int>(v[3]));
}

} // namespace

void sendWindowManagerHints(QWidget *window, TaskBar taskBar, Resizing resizing)
{
    xcb_connection_t *c = connection();
    if (!c)
        return;
    const auto id = static_cast<xcb_window_t>(window->winId());

    // Qt reads _NET_WM_STATE back before it maps the window and adds its own
    // states to what is there.
    if (taskBar == TaskBar::None) {
        const std::array<xcb_atom_t, 2> states = {atom(c, "_NET_WM_STATE_SKIP_TASKBAR"),
                                                  atom(c, "_NET_WM_STATE_SKIP_PAGER")};
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, atom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM,
                            32, states.size(), states.data());
    }

    const xcb_atom_t motif = atom(c, "_MOTIF_WM_HINTS");
    // flags, functions, decorations, input mode, status
    std::array<quint32, 5> hints = {kMotifFunctions | kMotifDecorations, kFunctionMove,
                                    kDecorBorder | kDecorTitle, 0, 0};
    if (resizing == Resizing::Sizable) {
        hints[1] |= kFunctionResize;
        hints[2] |= kDecorResizeHandles;
    }
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, motif, motif, 32, hints.size(), hints.data());
    xcb_flush(c);
}

std::optional<QMargins> requestFrameExtents(QWidget *window)
{
    xcb_connection_t *c = connection();
    if (!c)
        return std::nullopt;
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_window_t root = rootOf(c, id);
    const xcb_atom_t request = atom(c, "_NET_REQUEST_FRAME_EXTENTS");
    const xcb_atom_t extents = atom(c, "_NET_FRAME_EXTENTS");
    if (root == XCB_WINDOW_NONE || !supported(c, root, request))
        return std::nullopt;
    if (std::optional<QMargins> known = readFrameExtents(c, id, extents))
        return known;

    xcb_client_message_event_t message = {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = request;
    xcb_send_event(c, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));
    xcb_flush(c);

    // The answer is a property on the window; its events belong to Qt's
    // event loop, so the property is read until it is there.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 500) {
        if (std::optional<QMargins> answer = readFrameExtents(c, id, extents))
            return answer;
        QThread::msleep(5);
    }
    return std::nullopt;
}

} // namespace zant::ui
