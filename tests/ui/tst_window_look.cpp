// How the windows look and behave on a desktop beyond their controls: where
// they sit, the fonts a fresh installation draws them in, the colours of the
// texts that cannot be edited.
#include "admin/app_identity.h"
#include "ui/confirmation_window.h"
#include "ui/identification_window.h"
#include "ui/look.h"
#include "ui/new_password_window.h"
#include "ui/password_window.h"
#include "ui/question_window.h"
#include "ui/results_window.h"
#include "ui/settings_window.h"
#include "ui/window_set.h"
#include "window_fixture.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>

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

// The darkest grey level drawn inside a control, its frame left out.
int darkestInside(QWidget *control)
{
    const QImage image = control->grab().toImage();
    int darkest = 255;
    for (int y = 4; y < image.height() - 4; ++y) {
        for (int x = 4; x < image.width() - 4; ++x)
            darkest = qMin(darkest, qGray(image.pixel(x, y)));
    }
    return darkest;
}

// What a message box of the program draws its text in.
QFontInfo messageFont(const std::function<void()> &open)
{
    QFont seen;
    QTimer::singleShot(0, [&seen] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        if (auto *label = box->findChild<QLabel *>(u"qt_msgbox_label"_s))
            seen = label->font();
        QTest::keyClick(box, Qt::Key_Escape);
    });
    open();
    return QFontInfo(seen);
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
    void questionOkInTheDefaultFont();
    void messageBoxesInTheWindowsFace_data();
    void messageBoxesInTheWindowsFace();
    void resultsReadInDarkGrey();
    void laterQuestionsDrawAsIfAlone();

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

void TestWindowLook::questionOkInTheDefaultFont()
{
    auto *ok = find<QPushButton>(&m_windows->question(), control::kQuestionOk);
    QCOMPARE(QFontInfo(ok->font()).family(), u"Liberation Sans"_s);
    QCOMPARE(ok->font().pointSizeF(), 8.0);
}

void TestWindowLook::messageBoxesInTheWindowsFace_data()
{
    QTest::addColumn<bool>("exitPrompt");
    QTest::newRow("message") << false;
    QTest::newRow("exit prompt") << true;
}

// Only the package's fonts are installed here (see main): fontconfig's
// sans-serif is then a monospaced face.
void TestWindowLook::messageBoxesInTheWindowsFace()
{
    QFETCH(bool, exitPrompt);

    QWidget &password = m_windows->password();
    const QFontInfo font = messageFont([&] {
        if (exitPrompt)
            askToLeave(&password);
        else
            showMessage(&password, u"Неверный пароль!"_s);
    });
    QCOMPARE(font.family(), u"Liberation Sans"_s);
    QVERIFY(!font.fixedPitch());
}

// The count and the grade are disabled boxes, yet drawn as dark as the
// question window's texts.
void TestWindowLook::resultsReadInDarkGrey()
{
    QWidget &results = m_windows->results();
    results.show();
    QVERIFY(QTest::qWaitForWindowExposed(&results));
    const QColor questionGrey = find<QTextEdit>(&m_windows->question(), control::kOptionTexts[0])
                                    ->palette()
                                    .color(QPalette::Disabled, QPalette::Text);
    for (const QString &name : {control::kScoreBox, control::kGradeBox}) {
        auto *box = find<QLineEdit>(&results, name);
        QVERIFY(!box->isEnabled());
        box->setText(u"15"_s);
        QCOMPARE(box->palette().color(QPalette::Disabled, QPalette::Text), questionGrey);
        QVERIFY2(
            darkestInside(box) <= qGray(questionGrey.rgb()) + 8,
            qPrintable(u"%1 drawn no darker than grey %2"_s.arg(name).arg(darkestInside(box))));
    }
}

// The five boxes get new texts at every press; however many they held
// before, each draws exactly as a box of a new window given only its text.
void TestWindowLook::laterQuestionsDrawAsIfAlone()
{
    m_windows->start();
    QuestionWindow &question = startTest(*m_windows, u"Иванов"_s);
    find<QPushButton>(&question, control::kQuestionOk)->click();
    for (int n = 0; n < 12; ++n)
        answer(question, n % 3 ? Answer::Right : Answer::Wrong);

    WindowSet other;
    QuestionWindow &alone = other.question();
    alone.show();
    QVERIFY(QTest::qWaitForWindowExposed(&alone));
    QStringList names = {control::kQuestionText};
    for (const QString &option : control::kOptionTexts)
        names << option;
    for (const QString &name : names) {
        auto *box = find<QTextEdit>(&question, name);
        auto *fresh = find<QTextEdit>(&alone, name);
        QVERIFY(!box->toPlainText().isEmpty());
        fresh->setPlainText(box->toPlainText());
        QVERIFY2(box->grab().toImage() == fresh->grab().toImage(), qPrintable(name));
    }
}

int main(int argc, char *argv[])
{
    // A fresh installation: fontconfig sees only the package's fonts (the
    // folder of fonts-liberation2 on Debian 12, of fonts-liberation 2 on 13).
    QTemporaryDir fonts;
    QFile config(fonts.filePath(u"fonts.conf"_s));
    if (!config.open(QIODevice::WriteOnly))
        qFatal("no font configuration");
    config.write("<?xml version=\"1.0\"?>\n<fontconfig>\n"
                 "<dir>/usr/share/fonts/truetype/liberation2</dir>\n"
                 "<dir>/usr/share/fonts/truetype/liberation</dir>\n"
                 "<cachedir>" +
                 QFile::encodeName(fonts.filePath(u"cache"_s)) +
                 "</cachedir>\n"
                 "<include ignore_missing=\"yes\">/etc/fonts/conf.d</include>\n"
                 "</fontconfig>\n");
    config.close();
    qputenv("FONTCONFIG_FILE", QFile::encodeName(config.fileName()));

    QApplication app(argc, argv);
    qInfo("sans-serif is %s here",
          qPrintable(QFontInfo(QFontDatabase::systemFont(QFontDatabase::GeneralFont)).family()));
    zant::setApplicationIdentity();
    zant::ui::prepareApplication(app);
    TestWindowLook test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_window_look.moc"
