#include "platform_choice.h"

#include <QtGlobal>

namespace zant::ui {

std::optional<QByteArray> platformRequest(const QByteArray &chosen)
{
    // An empty or blank value names no platform.
    if (!chosen.trimmed().isEmpty())
        return std::nullopt;
    // Qt tries the names in turn; xcb gives up when no X server can be
    // reached, and only then is Wayland tried.
    return QByteArrayLiteral("xcb;wayland");
}

void choosePlatform()
{
    if (const std::optional<QByteArray> request = platformRequest(qgetenv("QT_QPA_PLATFORM")))
        qputenv("QT_QPA_PLATFORM", *request);
}

} // namespace zant::ui
