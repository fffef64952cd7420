// Preloaded into zant-test by scripts/screenshots.sh --steady (LD_PRELOAD),
// so that two runs of the same program draw the same pixels:
//   - the text cursor does not blink (it stays shown), as with
//     QApplication::setCursorFlashTime(0);
//   - the wall clock reads one fixed moment, so the draws seeded from it
//     bring the same questions in every run;
//   - the countdown's one-second timer delivers its first tick and no more,
//     so the clock shows the time limit and then stands.
// Nothing of the program is changed or rebuilt: the same library serves any
// commit. Built by scripts/compare-screenshots.sh:
//   g++ -std=c++20 -shared -fPIC shot_hooks.cpp $(pkg-config --cflags --libs Qt6Widgets)

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QSet>
#include <QStyleHints>
#include <QTimer>
#include <chrono>

namespace {

class SteadyShots final : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Timer)
            return false;
        auto *timer = qobject_cast<QTimer *>(watched);
        if (!timer || timer->interval() != 1000 || timer->isSingleShot() ||
            timer->timerType() != Qt::PreciseTimer)
            return false;
        // The countdown's timer: its first tick passes, the later ones do not.
        if (m_ticked.contains(timer))
            return true;
        m_ticked.insert(timer);
        return false;
    }

private:
    QSet<QObject *> m_ticked;
};

void holdStill()
{
    QGuiApplication::styleHints()->setCursorFlashTime(0);
    QCoreApplication::instance()->installEventFilter(new SteadyShots);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(holdStill)

// The program's draws are seeded from std::chrono::system_clock.
namespace std::chrono::_V2 {
system_clock::time_point system_clock::now() noexcept
{
    // 2008-09-01 09:00:00 UTC.
    return time_point(seconds(1220259600));
}
} // namespace std::chrono::_V2
