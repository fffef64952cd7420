#pragma once

#include <QMargins>
#include <optional>

class QWidget;

namespace zant::ui {

// What the program tells an X window manager beyond what Qt sends, for a
// window whose native window exists but is not mapped yet. Elsewhere (the
// offscreen platform in tests, Wayland) these do nothing.

enum class TaskBar
{
    Button,
    None
};

enum class Resizing
{
    Fixed,
    Sizable
};

// Leaves the window out of task bars and pagers (_NET_WM_STATE, which a
// window manager drops when a window is withdrawn, so this is sent before
// every showing), and asks for a title bar and a border only: Qt sends the
// allowed actions, but not which decorations to draw, and a window manager
// then draws its window-menu and roll-up buttons too (_MOTIF_WM_HINTS).
void sendWindowManagerHints(QWidget *window, TaskBar taskBar, Resizing resizing);

// The frame the window manager will draw around the window, as it answers a
// _NET_REQUEST_FRAME_EXTENTS; nothing without an X window manager that
// answers within a moment.
std::optional<QMargins> requestFrameExtents(QWidget *window);

} // namespace zant::ui
