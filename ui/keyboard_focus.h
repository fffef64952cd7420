#pragma once

class QWidget;

namespace zant::ui {

// A window that has just been shown takes the keyboard focus: it is raised
// and asked to be activated, and asked again (for about a second) while no
// window of the program is active, as when the window manager gave the
// focus to a window of its own after the previous window went away, or
// activated nothing. A modal box, or another window of the program that is
// active meanwhile, is left alone.
void takeKeyboardFocus(QWidget *window);

} // namespace zant::ui
