#pragma once

class QWidget;

namespace zant::ui {

// A window that has just been shown takes the keyboard focus: it is asked to
// be activated, and asked again whenever, for about three seconds, no
// window of the program is active: as when the window manager activated
// nothing, or gave the focus to a window of its own when the previous
// window went away after this one came. A window that another modal box covers, or any window
// while another of the program is active, is left alone.
void takeKeyboardFocus(QWidget *window);

// The same for a modal box, once its own event loop has shown it.
void takeKeyboardFocusWhenShown(QWidget *box);

} // namespace zant::ui
