#pragma once

#include <QByteArray>
#include <optional>

namespace zant::ui {

// Which of Qt's platforms the program asks for, decided before the
// application object exists. A native Wayland client cannot place its
// windows, cannot keep them out of task bars and gets the compositor's title
// bar with its close button; under XWayland every window behaves as on X. So
// where the user has chosen nothing, X comes first and Wayland only where no
// X server answers.

// The request for Qt given what QT_QPA_PLATFORM holds now: nothing when the
// user has chosen (a non-empty value), otherwise X with Wayland after it.
std::optional<QByteArray> platformRequest(const QByteArray &chosen);

// Puts the request into QT_QPA_PLATFORM; main calls it first.
void choosePlatform();

} // namespace zant::ui
