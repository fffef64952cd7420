#pragma once

#include <QStringView>

namespace zant {

// The name both programs run under. With no organisation, Qt's folders are
// ~/.config/zant-test (and /etc/xdg/zant-test) and ~/.local/share/zant-test.
inline constexpr QStringView kApplicationName = u"zant-test";

// Sets the application name (and an empty organisation) before anything asks
// QStandardPaths for a folder. Both the program and the setup tool call it
// first; it may run before the QCoreApplication exists.
void setApplicationIdentity();

} // namespace zant
