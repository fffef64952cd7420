#include "keyboard_focus.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace zant::ui {

namespace {

constexpr int kAttempts = 60;
constexpr int kIntervalMs = 50;

void askAgain(const QPointer<QWidget> &window, int attemptsLeft)
{
    if (attemptsLeft <= 0)
        return;
    QTimer::singleShot(kIntervalMs, window, [window, attemptsLeft] {
        if (!window || !window->isVisible())
            return;
        // Watched for the whole time, not only until it is first active:
        // the window that went away may take the focus with it later.
        const QWidget *modal = QApplication::activeModalWidget();
        if (!QApplication::activeWindow() && (!modal || modal == window))
            window->activateWindow();
        askAgain(window, attemptsLeft - 1);
    });
}

} // namespace

void takeKeyboardFocus(QWidget *window)
{
    window->activateWindow();
    askAgain(window, kAttempts);
}

void takeKeyboardFocusWhenShown(QWidget *box)
{
    QTimer::singleShot(0, box, [box] { takeKeyboardFocus(box); });
}

} // namespace zant::ui
