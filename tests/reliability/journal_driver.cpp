// journal_driver SURNAME: takes one test the examinee's way through the real
// windows (offscreen), as fast as the presses go, for the journal's crash
// tests. On standard output, unbuffered: "started" after the first press,
// "pressing N" before and "confirmed N" after the press that confirms answer
// N, and "idle" after answer 19 of the 20; it then waits, the test still
// running, to be killed. SIGTERM ends it the program's own way.

#include "admin/app_identity.h"
#include "tests/ui/window_fixture.h"
#include "ui/identification_window.h"
#include "ui/look.h"
#include "ui/password_window.h"
#include "ui/question_window.h"
#include "ui/termination.h"
#include "ui/window_set.h"

#include <QApplication>
#include <QRadioButton>
#include <QRandomGenerator>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace zant;
using namespace zant::ui;
using namespace zant::test;

namespace {

constexpr int kLastConfirmed = 19;

void say(const QByteArray &line)
{
    const QByteArray text = line + '\n';
    [[maybe_unused]] const ssize_t written =
        ::write(1, text.constData(), static_cast<std::size_t>(text.size()));
}

void pressNext(WindowSet &windows, int confirmed)
{
    if (windows.hasEnded())
        return;
    if (confirmed == kLastConfirmed) {
        say("idle");
        return;
    }
    QuestionWindow &question = windows.question();
    static const QString names[4] = {u"OptionA"_s, u"OptionB"_s, u"OptionC"_s, u"OptionD"_s};
    find<QRadioButton>(&question, names[QRandomGenerator::global()->bounded(4)])->setChecked(true);
    say("pressing " + QByteArray::number(confirmed + 1));
    find<QPushButton>(&question, u"CommandOK"_s)->click();
    say("confirmed " + QByteArray::number(confirmed + 1));
    // Through the event loop, so that a signal is handled between presses.
    QTimer::singleShot(0, [&windows, confirmed] { pressNext(windows, confirmed + 1); });
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    setApplicationIdentity();
    prepareApplication(app);
    const QString surname = argc > 1 ? QString::fromLocal8Bit(argv[1]) : u"Водитель"_s;

    WindowSet windows;
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &app,
                     [&windows] { windows.endFromOutside(); });
    windows.start();
    QTest::keyClick(find<QLineEdit>(&windows.password(), u"Text1"_s), Qt::Key_Return);
    auto *box = find<QLineEdit>(&windows.identification(), u"txtФамилия"_s);
    type(box, surname);
    QTest::keyClick(box, Qt::Key_Return);
    find<QPushButton>(&windows.question(), u"CommandOK"_s)->click();
    say("started");
    QTimer::singleShot(0, [&windows] { pressNext(windows, 0); });
    return QApplication::exec();
}
