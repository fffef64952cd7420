// The question window with a time source of the test's own: a tick that
// comes late (the process was stopped, the machine suspended) shows the time
// really left, and one that comes after the time ran out ends the test at
// once, without counting the answer marked on screen.

#include "admin/app_identity.h"
#include "engine/time_source.h"
#include "tests/ui/window_fixture.h"
#include "ui/identification_window.h"
#include "ui/look.h"
#include "ui/password_window.h"
#include "ui/question_window.h"
#include "ui/results_window.h"
#include "ui/window_set.h"

#include <QLabel>
#include <QRadioButton>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

using namespace zant;
using namespace zant::ui;
using namespace zant::test;

namespace {

class ManualTime final : public TimeSource
{
public:
    std::chrono::nanoseconds now() const override { return m_now; }
    void advance(std::chrono::nanoseconds by) { m_now += by; }

private:
    std::chrono::nanoseconds m_now = 5000h;
};

const QString kOptions[4] = {u"OptionA"_s, u"OptionB"_s, u"OptionC"_s, u"OptionD"_s};

} // namespace

class TestLateTick final : public QObject
{
    Q_OBJECT

private slots:
    void stopLongerThanTheTimeLeftEndsTheTest();
};

void TestLateTick::stopLongerThanTheTimeLeftEndsTheTest()
{
    PrivateHome home;
    ManualTime time;
    WindowSet windows;
    windows.useTimeSource(time);
    windows.start();
    QTest::keyClick(find<QLineEdit>(&windows.password(), u"Text1"_s), Qt::Key_Return);
    auto *surname = find<QLineEdit>(&windows.identification(), u"txtФамилия"_s);
    type(surname, u"Зайцев"_s);
    QTest::keyClick(surname, Qt::Key_Return);

    // 900 s: the first press, two answers right and confirmed, the third
    // marked right but not confirmed.
    QuestionWindow &question = windows.question();
    auto *ok = find<QPushButton>(&question, u"CommandOK"_s);
    ok->click();
    for (int n = 0; n < 3; ++n) {
        find<QRadioButton>(&question, kOptions[rightOption(&question)])->setChecked(true);
        if (n < 2)
            ok->click();
    }
    auto *clock = find<QLabel>(&question, u"Label2"_s);
    time.advance(1s);
    question.tick();
    QCOMPARE(clock->text(), u"15:00"_s);

    // Stopped for 30 s: the tick due a second later comes 31 s later.
    time.advance(31s);
    question.tick();
    QCOMPARE(clock->text(), u"14:29"_s);
    QVERIFY(question.isVisible());

    // Stopped for longer than the 869 s left.
    time.advance(1000s);
    question.tick();
    QCOMPARE(clock->text(), u"00:00"_s);
    QVERIFY(!question.isVisible());
    QVERIFY(!question.timer().isActive());
    QVERIFY(windows.results().isVisible());
    QCOMPARE(find<QLineEdit>(&windows.results(), u"txtFullSumma"_s)->text(), u"2"_s);
    // The end is final: a press on the hidden window counts nothing.
    ok->click();
    QCOMPARE(question.scoreText(), u"2"_s);
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    zant::setApplicationIdentity();
    zant::ui::prepareApplication(app);
    TestLateTick test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_late_tick.moc"
