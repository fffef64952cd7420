#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringView>

class QWidget;

namespace zant::ui {

// Pixels for a length in twips (1/1440 inch) at the screen's logical DPI:
// 15 twips a pixel at 96 DPI. Qt scales the result on high-DPI screens.
int twipsToPixels(int twips);
QSize twipsSize(int width, int height);
QRect twipsRect(int left, int top, int width, int height);

// Where a control sits in its window's client area, in twips.
struct Place
{
    QStringView name;
    int left;
    int top;
    int width;
    int height;
};

// Gives the widget its object name and geometry.
void put(QWidget *widget, const Place &place);

// Where the frame's top-left corner goes so that the window as the user sees
// it, its client area and the frame around it, is centred in the area.
QPoint centredFramePosition(const QRect &available, const QSize &client, const QMargins &frame);

// Places a window whose native window exists so that it, with the frame its
// window manager draws, is centred on its screen (without a window manager
// the frame is empty).
void centreOnScreen(QWidget *window, const QMargins &frame);

} // namespace zant::ui
