#include "program_window.h"

#include "enter_key.h"
#include "geometry.h"
#include "keyboard_focus.h"
#include "window_manager.h"

#include <QBackingStore>
#include <QCloseEvent>
#include <QWindow>

namespace zant::ui {

ProgramWindow::ProgramWindow(QStringView name, const QString &caption, int width, int height,
                             Border border)
    : QDialog(nullptr, border == Border::Fixed
                           ? Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                           : Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_border(border)
{
    setObjectName(name.toString());
    setWindowTitle(caption);
    actOnEnterRelease();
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
    if (visible && !isVisible()) {
        // The native window is made here, before it is mapped.
        winId();
        sendWindowManagerHints(this, m_border == Border::Fixed ? TaskBar::None : TaskBar::Button,
                               m_border == Border::Fixed ? Resizing::Fixed : Resizing::Sizable);
        if (!m_placed) {
            m_placed = true;
            // Qt knows the frame only once the window is mapped; the window
            // manager tells it before, when asked.
            const QMargins frame =
                requestFrameExtents(this).value_or(windowHandle()->frameMargins());
            centreOnScreen(this, frame);
        }
    }
    const bool arriving = visible && !isVisible();
    QDialog::setVisible(visible);
    if (arriving)
        takeKeyboardFocus(this);
    if (!visible) {
        // A hidden window gives back its pixel buffer (the question
        // window's alone is 1.3 MiB of shared memory with the X server); Qt
        // makes it again at the window's size and repaints every control
        // into it when the window is shown again.
        if (QBackingStore *pixels = backingStore())
            pixels->resize(QSize(1, 1));
    }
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
