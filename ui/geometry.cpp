#include "geometry.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cmath>

namespace zant::ui {

namespace {

double logicalDpi()
{
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        return screen->logicalDotsPerInchY();
    return 96.0;
}

} // namespace

int twipsToPixels(int twips)
{
    return static_cast<int>(std::lround(twips * logicalDpi() / 1440.0));
}

QSize twipsSize(int width, int height)
{
    return {twipsToPixels(width), twipsToPixels(height)};
}

QRect twipsRect(int left, int top, int width, int height)
{
    return {twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height)};
}

void put(QWidget *widget, const Place &place)
{
    widget->setObjectName(place.name.toString());
    widget->setGeometry(twipsRect(place.left, place.top, place.width, place.height));
}

QPoint centredFramePosition(const QRect &available, const QSize &client, const QMargins &frame)
{
    const QSize outer = client.grownBy(frame);
    // Halves rounded down on both sides, so an odd difference leaves the
    // window half a pixel left of or above the centre, never more.
    return {available.x() + (available.width() - outer.width()) / 2,
            available.y() + (available.height() - outer.height()) / 2};
}

void centreOnScreen(QWidget *window, const QMargins &frame)
{
    const QScreen *screen = window->screen();
    if (!screen)
        return;
    // The native window exists, so the client area is placed: the window
    // manager draws the frame around it where the frame was reckoned.
    const QPoint corner = centredFramePosition(screen->availableGeometry(), window->size(), frame);
    window->setGeometry(QRect(corner + QPoint(frame.left(), frame.top()), window->size()));
}

} // namespace zant::ui
