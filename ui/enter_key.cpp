#include "enter_key.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <utility>

namespace zant::ui {

namespace {

bool isEnter(const QKeyEvent *key)
{
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

class EnterOnRelease final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        // The held press given back is let through, up to every parent it
        // goes on to.
        if (!isEnter(key) || key == m_replaying || !watched->isWidgetType())
            return false;
        if (event->type() == QEvent::KeyPress) {
            // Only the first press of a key held down counts; the filter sees
            // a press first at the control with the focus.
            if (!key->isAutoRepeat()) {
                m_target = static_cast<QWidget *>(watched);
                m_press.reset(static_cast<QKeyEvent *>(key->clone()));
            }
            return true;
        }
        if (key->isAutoRepeat() || !m_press || m_press->key() != key->key())
            return false;
        std::unique_ptr<QKeyEvent> press = std::move(m_press);
        const QPointer<QWidget> target = std::exchange(m_target, nullptr);
        if (!target || target != watched)
            return false;
        // The press may open a modal box, whose own Enter comes through here
        // meanwhile.
        QKeyEvent *const outer = std::exchange(m_replaying, press.get());
        QCoreApplication::sendEvent(target, press.get());
        m_replaying = outer;
        // The control may be gone with its window; nothing is left to let go.
        return !target;
    }

private:
    QPointer<QWidget> m_target;
    std::unique_ptr<QKeyEvent> m_press;
    QKeyEvent *m_replaying = nullptr;
};

} // namespace

void actOnEnterRelease()
{
    // The filter ends with the application; a later application gets one
    // of its own.
    static QPointer<QObject> installed;
    QCoreApplication *application = QCoreApplication::instance();
    if (!application || installed)
        return;
    installed = new EnterOnRelease(application);
    application->installEventFilter(installed);
}

} // namespace zant::ui
