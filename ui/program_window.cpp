#include "program_window.h"

#include "geometry.h"

#include <QCloseEvent>

namespace zant::ui {

ProgramWindow::ProgramWindow(QStringView name, const QString &caption, int width, int height,
                             Border border)
    : QDialog(nullptr, border == Border::Fixed
                           ? Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                           : Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(name.toString());
    setWindowTitle(caption);
    const QSize client = twipsSize(width, height);
    if (border == Border::Fixed) {
        setFixedSize(client);
    } else {
        resize(client);
        setSizeGripEnabled(false);
    }
}

void ProgramWindow::setVisible(bool visible)
{
    if (visible && !m_placed) {
        m_placed = true;
        centreOnScreen(this);
    }
    QDialog::setVisible(visible);
}

void ProgramWindow::closeEvent(QCloseEvent *event)
{
    event->ignore();
}

void ProgramWindow::reject()
{
    // Esc has no meaning in these windows.
}

} // namespace zant::ui
