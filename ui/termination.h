#pragma once

#include <QObject>
#include <memory>

class QSocketNotifier;

namespace zant::ui {

class WindowSet;

// SIGTERM (a logout, a shutdown), SIGHUP (the session's terminal or
// connection gone) and SIGINT (Ctrl+C where it was started) turned into a
// Qt signal in the event loop: the handler only writes a byte into a socket
// pair, and a notifier on the other end emits terminationRequested. Only one
// object exists at a time; the earlier handlers come back when it goes.
class TerminationSignals final : public QObject
{
    Q_OBJECT

public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

    // False when the socket pair could not be made; the signals then keep
    // their default, which ends the program without a half-written file.
    bool isWatching() const { return m_notifier != nullptr; }

signals:
    // Once per signal that arrived, in the event loop, with its number.
    void terminationRequested(int signalNumber);

private:
    void readSignals();

    std::unique_ptr<QSocketNotifier> m_notifier;
};

// While it lives, a program that exits without returning from main (Qt's
// X11 plugin calls exit() when the connection to the X server breaks)
// still writes a finished test's results file first, as OK would; a test
// still running writes none, and one kept on a classroom server is marked
// interrupted there. Made in main after the windows.
class ResultsAtExit
{
public:
    explicit ResultsAtExit(WindowSet &windows);
    ~ResultsAtExit();
    ResultsAtExit(const ResultsAtExit &) = delete;
    ResultsAtExit &operator=(const ResultsAtExit &) = delete;
};

} // namespace zant::ui
