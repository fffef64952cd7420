// zant-bench-way: one whole examinee's way through the real windows, driven
// through their named controls as tests/ui does: the empty password, a
// surname, 21 presses of OK (the first starts the test, 20 questions, the
// last ends it), one tick of the clock after each of the first 20 presses,
// the results window's OK with the exit prompt answered Yes. It runs inside
// the event loop like the program, and ends when the window set ends it.
//
//   zant-bench-way           for callgrind (QT_QPA_PLATFORM=offscreen):
//                            the way once, nothing timed
//   zant-bench-way --time    also prints the median wall time of a press and
//                            of a tick in the question window, the handler
//                            and the repaint that follows it apart, and of
//                            what is left of the press's journal write (on
//                            the journal's own thread) once the repaint is
//                            done, waited for before the next press
//   ... --time --held        each Space on OK is pressed and drawn first, as
//                            an examinee's key is held, and only its release
//                            is timed: the click, the new question, its
//                            repaint
//
// The home, the installation and the results folder come from the
// environment (HOME, XDG_CONFIG_HOME, ...), set up by bench/run.sh. Exits 0
// when the results file was written and the program's end was reached.

#include "admin/app_identity.h"
#include "engine/uniform_source.h"
#include "records/results_file.h"
#include "sitting/journal_keeper.h"
#include "ui/identification_window.h"
#include "ui/look.h"
#include "ui/password_window.h"
#include "ui/question_window.h"
#include "ui/results_window.h"
#include "ui/window_set.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace Qt::StringLiterals;

using namespace zant;
using namespace zant::ui;

namespace {

// The program's own kind of source, a Mersenne Twister reseeded through a
// seed sequence at every press, with a counter in place of the clock: the
// same work, and the same questions in every run, so that instruction counts
// compare from run to run.
class CountedSource final : public UniformSource
{
public:
    void reseedFromClock() override
    {
        const auto bits = static_cast<std::uint64_t>(++m_count) * 0x9E3779B97F4A7C15ull;
        std::seed_seq seed{static_cast<std::uint32_t>(bits),
                           static_cast<std::uint32_t>(bits >> 32)};
        m_generator.seed(seed);
    }
    float next() override
    {
        const auto top = static_cast<std::uint32_t>(m_generator() >> 8);
        return static_cast<float>(top) * 0x1p-24f;
    }

private:
    std::uint64_t m_count = 0;
    std::mt19937 m_generator;
};

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "zant-bench-way: %s\n", what);
    std::exit(1);
}

template <typename T> T *find(QWidget &window, const QString &name)
{
    T *child = window.findChild<T *>(name);
    if (!child)
        fail(qPrintable(u"no control "_s + name + u" in "_s + window.objectName()));
    return child;
}

void typeText(QWidget *widget, const QString &text)
{
    for (QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Lets the windows repaint, as the program's event loop would between two
// keystrokes.
void repaint()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

double medianMicroseconds(std::vector<qint64> ns)
{
    if (ns.empty())
        return 0.0;
    std::sort(ns.begin(), ns.end());
    const std::size_t n = ns.size();
    const double middle =
        n % 2 ? static_cast<double>(ns[n / 2])
              : (static_cast<double>(ns[n / 2 - 1]) + static_cast<double>(ns[n / 2])) / 2.0;
    return middle / 1000.0;
}

struct PressTimes
{
    qint64 handler;
    qint64 painted;
};

// OK pressed and the window repainted, timed from the clock's start: Space
// pressed and released at once, as a program sends keys, or, when the key is
// held, only its release (OK was drawn down while it was held). A function
// of its own, never inlined, so that callgrind counts the presses in the
// middle of the test apart (bench/run.sh); the first press, which starts the
// test, and the last, which ends it, go through the one below.
[[gnu::noinline]] PressTimes pressAndRepaint(QPushButton *ok, QElapsedTimer &clock, bool held)
{
    if (held)
        QTest::keyRelease(ok, Qt::Key_Space);
    else
        QTest::keyClick(ok, Qt::Key_Space);
    const qint64 handler = clock.nsecsElapsed();
    repaint();
    return {handler, clock.nsecsElapsed()};
}

[[gnu::noinline]] PressTimes pressAndRepaintAtAnEnd(QPushButton *ok, QElapsedTimer &clock,
                                                    bool held)
{
    return pressAndRepaint(ok, clock, held);
}

struct Timings
{
    std::vector<qint64> pressHandler, pressRepaint, pressJournal, tickHandler, tickRepaint;
};

void walk(WindowSet &windows, bool timed, bool held, Timings &t)
{
    // The password window: Enter on the empty entry is the examinee's way.
    QTest::keyClick(find<QLineEdit>(windows.password(), u"Text1"_s), Qt::Key_Return);
    repaint();
    if (!windows.identification().isVisible())
        fail("the identification window did not open");

    QLineEdit *surname = find<QLineEdit>(windows.identification(), u"txtФамилия"_s);
    typeText(surname, u"Иванов"_s);
    QTest::keyClick(surname, Qt::Key_Return);
    repaint();
    if (!windows.questionExists() || !windows.question().isVisible())
        fail("the question window did not open");

    QuestionWindow &question = windows.question();
    QPushButton *ok = find<QPushButton>(question, u"CommandOK"_s);
    const QString options[4] = {u"OptionA"_s, u"OptionB"_s, u"OptionC"_s, u"OptionD"_s};
    QElapsedTimer clock;
    for (int press = 1; press <= 21; ++press) {
        if (press > 1) {
            find<QRadioButton>(question, options[press % 4])->setChecked(true);
            // The examinee's click on the option is drawn before OK is
            // pressed, not by the press.
            repaint();
        }
        if (held) {
            // An examinee's Space is down for a tenth of a second or so: OK
            // is drawn down before the key comes up.
            QTest::keyPress(ok, Qt::Key_Space);
            repaint();
        }
        clock.start();
        const auto [handler, painted] = press == 1 || press == 21
                                            ? pressAndRepaintAtAnEnd(ok, clock, held)
                                            : pressAndRepaint(ok, clock, held);
        // The examinee's next press comes long after the answer is on disk.
        windows.journal().flush();
        const qint64 written = clock.nsecsElapsed();
        if (press == 1) {
            // The ticks come from here, one after each press, so that every
            // run has the same number whatever the speed of the machine.
            question.timer().stop();
        } else if (timed) {
            t.pressHandler.push_back(handler);
            t.pressRepaint.push_back(painted - handler);
            t.pressJournal.push_back(written - painted);
        }
        if (press == 21)
            break;
        clock.start();
        question.tick();
        const qint64 tickHandler = clock.nsecsElapsed();
        repaint();
        const qint64 tickPainted = clock.nsecsElapsed();
        if (timed) {
            t.tickHandler.push_back(tickHandler);
            t.tickRepaint.push_back(tickPainted - tickHandler);
        }
    }
    if (!windows.resultsExists() || !windows.results().isVisible() || question.isVisible())
        fail("the results window did not open after the last question");

    // OK writes the file, then asks; Yes ends the program.
    bool answered = false;
    QTimer::singleShot(0, [&answered] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || box->objectName() != u"exitPrompt"_s)
            fail("no exit prompt");
        answered = true;
        box->button(QMessageBox::Yes)->click();
    });
    QTest::mouseClick(find<QPushButton>(windows.results(), u"CommandOK"_s), Qt::LeftButton);
    if (!answered || !windows.hasEnded())
        fail("the exit prompt did not end the program");
}

} // namespace

int main(int argc, char *argv[])
{
    // As the program starts (ui/test_program.cpp), with a counted source.
    QApplication app(argc, argv);
    setApplicationIdentity();
    prepareApplication(app);
    const bool timed = QCoreApplication::arguments().contains(u"--time"_s);
    const bool held = QCoreApplication::arguments().contains(u"--held"_s);

    WindowSet windows([] { return std::make_unique<CountedSource>(); });
    windows.start();
    Timings timings;
    QTimer::singleShot(0, [&] { walk(windows, timed, held, timings); });
    const int code = QApplication::exec();

    const QString file =
        QDir(windows.installation().resultsDirectory).filePath(resultsFileName(u"Иванов"_s));
    if (code != 0 || !QFileInfo(file).isFile())
        fail("no results file");
    if (timed) {
        std::printf("press_handler_us %.1f\npress_repaint_us %.1f\npress_journal_us %.1f\n",
                    medianMicroseconds(timings.pressHandler),
                    medianMicroseconds(timings.pressRepaint),
                    medianMicroseconds(timings.pressJournal));
        std::printf("tick_handler_us %.1f\ntick_repaint_us %.1f\n",
                    medianMicroseconds(timings.tickHandler),
                    medianMicroseconds(timings.tickRepaint));
    }
    std::printf("way_done 1\n");
    return 0;
}
