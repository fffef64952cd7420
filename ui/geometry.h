#pragma once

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

// Moves a window so that its client area is centred on the primary screen.
void centreOnScreen(QWidget *window);

} // namespace zant::ui
