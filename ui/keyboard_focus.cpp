#include "keyboard_focus.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace zant::ui {

namespace {

constexpr int kAttempts = 20;
constexpr int kIntervalMs = 50;

void askAgain(const QPointer<QWidget> &window, int attemptsLeft)
{
    if (attemptsLeft <= 0)
        return;
    QTimer::singleShot(kIntervalMs, window, [window, attemptsLeft] {
        if (!window || !window->isVisible() || window->isActiveWindow())
            return;
        if (QApplication::activeWindow() || QApplication::activeModalWidget())
            return;
        window->activateWindow();
        askAgain(window, attemptsLeft - 1);
    });
}

} // namespace

void takeKeyboardFocus(QWidget *window)
{
    window->raise();
    window->activateWindow();
    askAgain(window, kAttempts);
}

} // namespace zant::ui
