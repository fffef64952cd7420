#pragma once

namespace zant::ui {

// Enter and Return act when the key is let go, not when it goes down, in
// every window and message box of the program: as Space does on a button.
// What the key does is unchanged (the default button, a focused button, a
// box's own handling); only the moment moves. A screen reader presents the
// key when it goes down, and Orca 48 cuts what it has begun to say for a
// window that the key has already opened by the time it gets to the key; a
// window opened on the release comes after that.
//
// The press is held and given to the control it was meant for when the
// same key is let go there; a key let go where the focus has moved since
// does nothing. Held down, the key acts once: its repeats are dropped.
// Installed once for the application; later calls do nothing.
void actOnEnterRelease();

} // namespace zant::ui
