// How the windows look and behave on a desktop beyond their controls: where
// they sit, the fonts a fresh installation draws them in, the colours of the
// texts that cannot be edited.
#include "app_identity.h"
#include "look.h"
#include "question_window.h"
#include "results_window.h"
#include "small_windows.h"
#include "window_fixture.h"
#include "window_set.h"

#include <QLineEdit>
#include <QScreen>

using namespace Qt::StringLiterals;

using namespace zant;
using namespace zant::ui;
using namespace zant::test;

namespace {

using Getter = QWidget &(*)(WindowSet &);

const std::map<QString, Getter> &windowsByName()
{
    static const std::map<QString, Getter> windows = {
        {u"Пароль"_s, [](WindowSet &w) -> QWidget & { return w.password(); }},
        {u"Коррекция"_s, [](WindowSet &w) -> QWidget & { return w.settings(); }},
        {u"Смена_пароля"_s, [](WindowSet &w) -> QWidget & { return w.newPassword(); }},
        {u"Подтверждение"_s, [](WindowSet &w) -> QWidget & { return w.confirmation(); }},
        {u"Идентификация"_s, [](WindowSet &w) -> QWidget & { return w.identification(); }},
        {u"Тест"_s, [](WindowSet &w) -> QWidget & { return w.question(); }},
        {u"Сумма"_s, [](WindowSet &w) -> QWidget & { return w.results(); }},
    };
    return windows;
}

} // namespace

class TestWindowLook final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void windowWithItsFrameIsCentred_data();
    void windowWithItsFrameIsCentred();

private:
    std::unique_ptr<PrivateHome> m_home;
    std::unique_ptr<WindowSet> m_windows;
};

void TestWindowLook::init()
{
    m_home = std::make_unique<PrivateHome>();
    m_home->writeInstallation(u"4321"_s, u"12345"_s, u"7777"_s);
    m_windows = std::make_unique<WindowSet>();
}

void TestWindowLook::cleanup()
{
    m_windows.reset();
    m_home.reset();
}

void TestWindowLook::windowWithItsFrameIsCentred_data()
{
    QTest::addColumn<QString>("name");
    for (const auto &[name, getter] : windowsByName())
        QTest::newRow(qUtf8Printable(name)) << name;
}

// The offscreen platform draws a frame of 2 px on every side, placed as a
// window manager does: the position asked for is the frame's.
void TestWindowLook::windowWithItsFrameIsCentred()
{
    QFETCH(QString, name);

    QWidget &window = windowsByName().at(name)(*m_windows);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    const QRect frame = window.frameGeometry();
    QVERIFY2(frame.width() > window.width(), "the platform draws no frame");
    const QRectF available = window.screen()->availableGeometry();
    const QPointF offset = QRectF(frame).center() - available.center();
    QVERIFY2(qAbs(offset.x()) <= 0.5 && qAbs(offset.y()) <= 0.5,
             qPrintable(u"frame %1,%2 %3x%4 is off the centre by (%5, %6)"_s.arg(frame.x())
                            .arg(frame.y())
                            .arg(frame.width())
                            .arg(frame.height())
                            .arg(offset.x())
                            .arg(offset.y())));
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    zant::SetApplicationIdentity();
    zant::ui::PrepareApplication(app);
    TestWindowLook test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_window_look.moc"
