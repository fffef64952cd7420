#include "admin/app_identity.h"
#include "ui/confirmation_window.h"
#include "ui/controls.h"
#include "ui/geometry.h"
#include "ui/identification_window.h"
#include "ui/look.h"
#include "ui/new_password_window.h"
#include "ui/password_window.h"
#include "ui/program_window.h"
#include "ui/question_window.h"
#include "ui/results_window.h"
#include "ui/settings_window.h"
#include "ui/window_set.h"
#include "window_fixture.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QRadioButton>
#include <QStyle>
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

QString withoutAccessKey(QString caption)
{
    return caption.remove(u'&');
}

} // namespace

class TestWindows final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void windowProperties_data();
    void windowProperties();
    void controlPlaces_data();
    void controlPlaces();
    void captionsFitTheirControls();
    void textBoxesInTheWindowsFace();
    void maskedBoxesTakeTenCharacters();
    void focusAndTabOrder_data();
    void focusAndTabOrder();
    void enterPressesOnlyTheDefaultButton();
    void enterActsWhenLetGo_data();
    void enterActsWhenLetGo();
    void enterOpensAndClosesABoxWhenLetGo();
    void passwordChangeButtonCannotBeClicked();
    void closeRequestsAndEscAreIgnored();
    void questionWindowLook();
    void questionWindowKeepsItsLayoutWhenResized();
    void lettersAndTextsDoNotSelect();
    void resultsAreSetOnceWhenTheWindowIsCreated();

private:
    std::unique_ptr<PrivateHome> m_home;
    std::unique_ptr<WindowSet> m_windows;
};

void TestWindows::init()
{
    m_home = std::make_unique<PrivateHome>();
    m_home->writeInstallation(u"4321"_s, u"12345"_s, u"7777"_s);
    m_windows = std::make_unique<WindowSet>();
}

void TestWindows::cleanup()
{
    m_windows.reset();
    m_home.reset();
}

void TestWindows::windowProperties_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("sizable");

    const QString title = u"Тест ЗАНТ 2008"_s;
    QTest::newRow("Пароль") << u"Пароль"_s << title << 4485 << 1620 << false;
    QTest::newRow("Коррекция") << u"Коррекция"_s << title << 4665 << 1905 << false;
    QTest::newRow("Смена_пароля") << u"Смена_пароля"_s << title << 4425 << 1560 << false;
    QTest::newRow("Подтверждение") << u"Подтверждение"_s << title << 4680 << 1545 << false;
    QTest::newRow("Идентификация") << u"Идентификация"_s << title << 4680 << 2250 << false;
    QTest::newRow("Тест") << u"Тест"_s << u"Вопрос"_s << 10650 << 7140 << true;
    QTest::newRow("Сумма") << u"Сумма"_s << u"Результат теста"_s << 5625 << 3225 << false;
}

void TestWindows::windowProperties()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(bool, sizable);

    QWidget &window = windowsByName().at(name)(*m_windows);
    QCOMPARE(window.objectName(), name);
    QCOMPARE(window.windowTitle(), caption);
    QCOMPARE(window.size(), QSize(width / 15, height / 15));
    QVERIFY(!window.isVisible());

    const Qt::WindowFlags flags = window.windowFlags();
    QVERIFY(flags & Qt::CustomizeWindowHint);
    for (Qt::WindowType button : {Qt::WindowSystemMenuHint, Qt::WindowCloseButtonHint,
                                  Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint})
        QVERIFY(!(flags & button));
    QCOMPARE(window.minimumSize() == window.maximumSize(), !sizable);
    // Only the question window is a window of its own with an icon; the
    // others are dialogs.
    QCOMPARE(window.windowType(), sizable ? Qt::Window : Qt::Dialog);
    QCOMPARE(!window.windowIcon().isNull(), sizable);
}

void TestWindows::controlPlaces_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QRect>("twips");

    const auto row = [](const char16_t *window, const char16_t *control, int l, int t, int w,
                        int h) {
        QTest::addRow("%s %s", qUtf8Printable(QString::fromUtf16(window)),
                      qUtf8Printable(QString::fromUtf16(control)))
            << QString::fromUtf16(window) << QString::fromUtf16(control) << QRect(l, t, w, h);
    };
    row(u"Пароль", u"Label1", 120, 240, 2295, 375);
    row(u"Пароль", u"Text1", 2640, 120, 1695, 495);
    row(u"Пароль", u"Command1", 1680, 960, 1215, 495);
    row(u"Коррекция", u"Label1", 120, 120, 3495, 495);
    row(u"Коррекция", u"txtКоличество", 3840, 120, 735, 495);
    row(u"Коррекция", u"Label2", 120, 720, 3495, 495);
    row(u"Коррекция", u"txtВремя", 3840, 720, 735, 495);
    row(u"Коррекция", u"cmdOK", 1725, 1320, 1215, 495);
    row(u"Коррекция", u"Command1", 120, 1920, 4455, 495);
    row(u"Смена_пароля", u"Label1", 120, 240, 2295, 375);
    row(u"Смена_пароля", u"txtСмена", 2640, 120, 1695, 495);
    row(u"Смена_пароля", u"Command1", 1680, 960, 1215, 495);
    row(u"Подтверждение", u"Label1", 120, 240, 2895, 375);
    row(u"Подтверждение", u"Text1", 3000, 120, 1575, 495);
    row(u"Подтверждение", u"Command1", 1680, 960, 1215, 495);
    row(u"Идентификация", u"lblФамилия", 120, 360, 4335, 495);
    row(u"Идентификация", u"txtФамилия", 120, 1080, 4455, 495);
    row(u"Идентификация", u"Command1", 1800, 1680, 1215, 495);
    row(u"Тест", u"Вопрос1", 1320, 120, 9375, 1575);
    row(u"Тест", u"LabelA", 240, 2040, 255, 375);
    row(u"Тест", u"OptionA", 840, 2040, 255, 375);
    row(u"Тест", u"txtA", 1320, 1800, 9375, 1095);
    row(u"Тест", u"LabelB", 240, 3240, 255, 375);
    row(u"Тест", u"OptionB", 840, 3240, 255, 375);
    row(u"Тест", u"txtB", 1320, 3000, 9375, 1095);
    row(u"Тест", u"LabelC", 240, 4440, 255, 375);
    row(u"Тест", u"OptionC", 840, 4440, 255, 375);
    row(u"Тест", u"txtC", 1320, 4200, 9375, 1095);
    row(u"Тест", u"LabelD", 240, 5520, 255, 375);
    row(u"Тест", u"OptionD", 840, 5520, 255, 375);
    row(u"Тест", u"txtD", 1320, 5400, 9375, 1095);
    row(u"Тест", u"CommandOK", 120, 6600, 975, 495);
    row(u"Тест", u"Label1", 3840, 6600, 3015, 375);
    row(u"Тест", u"Label2", 7080, 6600, 855, 375);
    row(u"Сумма", u"lblСумма", 120, 1080, 4695, 375);
    row(u"Сумма", u"txtFullSumma", 4920, 1065, 615, 510);
    row(u"Сумма", u"lblОценка", 120, 1800, 4695, 375);
    row(u"Сумма", u"Bals", 4920, 1800, 615, 510);
    row(u"Сумма", u"CommandOK", 2160, 2520, 1215, 495);
}

void TestWindows::controlPlaces()
{
    QFETCH(QString, window);
    QFETCH(QString, control);
    QFETCH(QRect, twips);

    QWidget &w = windowsByName().at(window)(*m_windows);
    QWidget *c = find<QWidget>(&w, control);
    QCOMPARE(c->geometry(),
             QRect(twips.x() / 15, twips.y() / 15, twips.width() / 15, twips.height() / 15));
}

void TestWindows::captionsFitTheirControls()
{
    for (const auto &[name, get] : windowsByName()) {
        QWidget &window = get(*m_windows);
        for (QWidget *control : window.findChildren<QWidget *>()) {
            QString text;
            if (auto *label = qobject_cast<QLabel *>(control))
                text = label->text();
            else if (auto *button = qobject_cast<QPushButton *>(control))
                text = withoutAccessKey(button->text());
            else
                continue;
            if (text.isEmpty())
                continue;
            const QString where = name + u' ' + control->objectName();
            const QFontMetrics metrics(control->font());
            QVERIFY2(metrics.horizontalAdvance(text) <= control->width(), qPrintable(where));
            QVERIFY2(metrics.height() <= control->height(), qPrintable(where));

            // The windows' face stands in for "MS Sans Serif" at 13.5 pt;
            // the question window's OK keeps the toolkit's font.
            if (name == u"Тест"_s && control->objectName() == u"CommandOK"_s) {
                QCOMPARE(control->font(), QApplication::font(control));
                continue;
            }
            QCOMPARE(control->font().family(), u"MS Sans Serif"_s);
            QCOMPARE(control->font().pointSizeF(), 13.5);
            QCOMPARE(QFontInfo(control->font()).family(), u"Liberation Sans"_s);
        }
    }
    QuestionWindow &question = m_windows->question();
    for (const char16_t *box : {u"txtA", u"txtB", u"txtC", u"txtD"})
        QCOMPARE(find<QTextEdit>(&question, QString::fromUtf16(box))->font().pointSizeF(), 12.0);
}

void TestWindows::textBoxesInTheWindowsFace()
{
    // Every text box, typed into or only shown, in the windows' face and
    // size, and inside its window.
    for (const auto &[name, get] : windowsByName()) {
        QWidget &window = get(*m_windows);
        for (auto *entry : window.findChildren<QLineEdit *>()) {
            const QString where = name + u' ' + entry->objectName();
            QVERIFY2(entry->window() == &window, qPrintable(where));
            QCOMPARE(entry->font().family(), u"MS Sans Serif"_s);
            QCOMPARE(entry->font().pointSizeF(), 13.5);
            QCOMPARE(QFontInfo(entry->font()).family(), u"Liberation Sans"_s);
        }
    }
}

void TestWindows::maskedBoxesTakeTenCharacters()
{
    const std::pair<QString, QString> masked[] = {
        {u"Пароль"_s, u"Text1"_s},
        {u"Смена_пароля"_s, u"txtСмена"_s},
        {u"Подтверждение"_s, u"Text1"_s},
    };
    for (const auto &[window, box] : masked) {
        auto *entry = find<QLineEdit>(&windowsByName().at(window)(*m_windows), box);
        QCOMPARE(entry->echoMode(), QLineEdit::Password);
        QCOMPARE(entry->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, entry),
                 int(u'*'));
        type(entry, u"абвгдежзий"_s);
        type(entry, u"к"_s);
        QCOMPARE(entry->text(), u"абвгдежзий"_s);
        QCOMPARE(entry->displayText(), QString(10, u'*'));
    }
    // The settings and surname boxes have no such limit.
    auto *surname = find<QLineEdit>(&m_windows->identification(), control::kSurnameEntry);
    surname->setText(QString(10000, u'Ж'));
    QCOMPARE(surname->text().size(), 10000);
    QCOMPARE(surname->alignment(), Qt::AlignCenter);
}

void TestWindows::focusAndTabOrder_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QStringList>("order");

    QTest::newRow("Пароль") << u"Пароль"_s << QStringList{u"Text1"_s, u"Command1"_s};
    QTest::newRow("Коррекция") << u"Коррекция"_s
                               << QStringList{u"txtКоличество"_s, u"txtВремя"_s, u"cmdOK"_s,
                                              u"Command1"_s};
    QTest::newRow("Смена_пароля") << u"Смена_пароля"_s << QStringList{u"txtСмена"_s, u"Command1"_s};
    QTest::newRow("Подтверждение") << u"Подтверждение"_s << QStringList{u"Text1"_s, u"Command1"_s};
    QTest::newRow("Идентификация")
        << u"Идентификация"_s << QStringList{u"txtФамилия"_s, u"Command1"_s};
    QTest::newRow("Тест") << u"Тест"_s
                          << QStringList{u"CommandOK"_s, u"OptionD"_s, u"OptionC"_s, u"OptionA"_s,
                                         u"OptionB"_s};
    QTest::newRow("Сумма") << u"Сумма"_s << QStringList{u"CommandOK"_s};
}

void TestWindows::focusAndTabOrder()
{
    QFETCH(QString, window);
    QFETCH(QStringList, order);

    QWidget &w = windowsByName().at(window)(*m_windows);
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QStringList visited;
    for (qsizetype i = 0; i <= order.size(); ++i) {
        visited << QApplication::focusWidget()->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    // The first control again after a full round.
    QCOMPARE(visited, order + QStringList{order.front()});
}

void TestWindows::enterPressesOnlyTheDefaultButton()
{
    // Enter in the password box presses OK; in the settings boxes nothing.
    m_windows->start();
    QTest::keyClick(find<QLineEdit>(&m_windows->password(), control::kPasswordEntry),
                    Qt::Key_Return);
    QVERIFY(m_windows->identification().isVisible());

    SettingsWindow &settings = m_windows->settings();
    settings.show();
    for (const char16_t *box : {u"txtКоличество", u"txtВремя"})
        QTest::keyClick(find<QLineEdit>(&settings, QString::fromUtf16(box)), Qt::Key_Return);
    QVERIFY(settings.isVisible());
    QVERIFY(!find<QPushButton>(&settings, control::kSettingsOk)->isDefault());
    QVERIFY(!find<QPushButton>(&settings, control::kPasswordChange)->isDefault());
    QVERIFY(!m_windows->newPasswordExists());

    // The question and results windows have no default button either.
    QVERIFY(!find<QPushButton>(&m_windows->question(), control::kQuestionOk)->isDefault());
}

// How Enter goes down and up in the case below: on the first box, with
// repeats in between, or let go in the second box.
enum class EnterKeys
{
    PressOnly,
    PressAndRelease,
    KeypadEnter,
    HeldWithRepeats,
    ReleasedInTheOtherBox,
    ReleaseOnly
};
Q_DECLARE_METATYPE(EnterKeys)

void TestWindows::enterActsWhenLetGo_data()
{
    QTest::addColumn<EnterKeys>("keys");
    QTest::addColumn<int>("presses");

    QTest::newRow("only down") << EnterKeys::PressOnly << 0;
    QTest::newRow("down and up") << EnterKeys::PressAndRelease << 1;
    QTest::newRow("keypad Enter") << EnterKeys::KeypadEnter << 1;
    QTest::newRow("held down") << EnterKeys::HeldWithRepeats << 1;
    QTest::newRow("up in another box") << EnterKeys::ReleasedInTheOtherBox << 0;
    QTest::newRow("only up") << EnterKeys::ReleaseOnly << 0;
}

void TestWindows::enterActsWhenLetGo()
{
    // A window as the program's are made: two boxes and a default button.
    QFETCH(EnterKeys, keys);
    QFETCH(int, presses);
    ProgramWindow window(u"probe", u"probe"_s, 4485, 1620);
    QLineEdit *first = makeEntry(&window, {u"first", 120, 120, 1695, 495}, Entry::Plain);
    QLineEdit *second = makeEntry(&window, {u"second", 120, 720, 1695, 495}, Entry::Plain);
    QPushButton *ok = makeButton(&window, {u"ok", 2640, 960, 1215, 495}, kOkCaption, Default::Yes);
    int pressed = 0;
    connect(ok, &QPushButton::clicked, &window, [&pressed] { ++pressed; });
    window.show();
    first->setFocus();

    const Qt::Key key = keys == EnterKeys::KeypadEnter ? Qt::Key_Enter : Qt::Key_Return;
    if (keys != EnterKeys::ReleaseOnly) {
        QTest::keyPress(first, key);
        QCOMPARE(pressed, 0);
    }
    if (keys == EnterKeys::HeldWithRepeats) {
        for (int i = 0; i < 3; ++i) {
            QKeyEvent repeat(QEvent::KeyPress, key, Qt::NoModifier, QString(), true);
            QApplication::sendEvent(first, &repeat);
        }
        QCOMPARE(pressed, 0);
    }
    if (keys == EnterKeys::ReleasedInTheOtherBox)
        QTest::keyRelease(second, key);
    else if (keys != EnterKeys::PressOnly)
        QTest::keyRelease(first, key);
    QCOMPARE(pressed, presses);

    // Whatever came before, the next whole press presses once more.
    QTest::keyClick(second, Qt::Key_Return);
    QCOMPARE(pressed, presses + 1);
}

void TestWindows::enterOpensAndClosesABoxWhenLetGo()
{
    // A refused password: its box opens when Enter is let go, and Enter in
    // the box closes it when let go there too.
    m_windows->start();
    PasswordWindow &password = m_windows->password();
    auto *entry = find<QLineEdit>(&password, control::kPasswordEntry);
    type(entry, u"x"_s);

    // Looked for from the press on, and while the box's own event loop runs
    // (after the hash, which runs an event loop of its own on a loaded
    // machine), for at most 20 s. A box opened on the press is closed again.
    bool released = false;
    bool openedOnThePress = false;
    bool seen = false;
    bool openAfterItsPress = false;
    bool closedAfterItsRelease = false;
    int looks = 0;
    QTimer look;
    look.setInterval(5);
    connect(&look, &QTimer::timeout, &password, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            if (++looks > 4000)
                look.stop();
            return;
        }
        look.stop();
        seen = true;
        if (!released) {
            openedOnThePress = true;
            box->done(0);
            return;
        }
        QTest::keyPress(box, Qt::Key_Return);
        openAfterItsPress = box->isVisible();
        QTest::keyRelease(box, Qt::Key_Return);
        closedAfterItsRelease = !box->isVisible();
        if (!closedAfterItsRelease)
            box->done(0);
    });
    look.start();
    QTest::keyPress(entry, Qt::Key_Return);
    QVERIFY2(!openedOnThePress, "the box opened when Enter went down");
    released = true;
    QTest::keyRelease(entry, Qt::Key_Return);
    look.stop();
    QVERIFY2(seen, "no box came after Enter was let go on a wrong password");
    QVERIFY2(openAfterItsPress, "the box closed when Enter went down in it");
    QVERIFY2(closedAfterItsRelease, "the box stayed when Enter was let go in it");
    QVERIFY(password.isVisible());
    QVERIFY(!m_windows->identification().isVisible());
    QCOMPARE(entry->text(), u"x"_s);
}

void TestWindows::passwordChangeButtonCannotBeClicked()
{
    SettingsWindow &settings = m_windows->settings();
    settings.show();
    auto *change = find<QPushButton>(&settings, control::kPasswordChange);
    QVERIFY(!settings.rect().intersects(change->geometry()));
    QCOMPARE(change->text(), u"Смена пароля"_s);
    // A click on the window's lowest row of pixels reaches no button.
    QWidget *under = settings.childAt(change->x() + 5, settings.height() - 1);
    QVERIFY(!qobject_cast<QPushButton *>(under));
}

void TestWindows::closeRequestsAndEscAreIgnored()
{
    for (const auto &[name, get] : windowsByName()) {
        QWidget &window = get(*m_windows);
        window.show();
        QVERIFY2(!window.close(), qPrintable(name));
        QTest::keyClick(&window, Qt::Key_Escape);
        QVERIFY2(window.isVisible(), qPrintable(name));
        QTest::keyClick(&window, Qt::Key_F4, Qt::AltModifier);
        QVERIFY2(window.isVisible(), qPrintable(name));
        window.hide();
    }
}

void TestWindows::questionWindowLook()
{
    QuestionWindow &question = m_windows->question();
    auto *prompt = find<QTextEdit>(&question, control::kQuestionText);
    QCOMPARE(prompt->toPlainText().trimmed(), u"Для начала теста нажмите ОК"_s);
    QVERIFY(!prompt->isEnabled());
    QVERIFY(prompt->isReadOnly());
    QCOMPARE(prompt->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    for (const char16_t *box : {u"txtA", u"txtB", u"txtC", u"txtD"}) {
        auto *text = find<QTextEdit>(&question, QString::fromUtf16(box));
        QVERIFY(!text->isEnabled());
        QVERIFY(text->toPlainText().isEmpty());
    }
    for (const char16_t *option : {u"OptionA", u"OptionB", u"OptionC", u"OptionD"}) {
        auto *button = find<QRadioButton>(&question, QString::fromUtf16(option));
        QVERIFY(!button->isChecked());
        QVERIFY(button->text().isEmpty());
    }

    auto *clock = find<QLabel>(&question, control::kClock);
    QVERIFY(clock->text().isEmpty());
    QVERIFY(clock->autoFillBackground());
    QCOMPARE(clock->palette().color(QPalette::Window), QColor(Qt::black));
    QCOMPARE(clock->palette().color(QPalette::WindowText), QColor(0, 255, 0));
    QCOMPARE(clock->alignment(), Qt::AlignCenter);

    const QList<QSize> sizes = question.windowIcon().availableSizes();
    QVERIFY(sizes.contains(QSize(32, 32)));
    QVERIFY(sizes.contains(QSize(16, 16)));

    // Alt+O presses OK from anywhere in the window.
    question.show();
    QVERIFY(QTest::qWaitForWindowActive(&question));
    QTest::keyClick(find<QRadioButton>(&question, control::kOptionButtons[1]), Qt::Key_O,
                    Qt::AltModifier);
    // An access key presses its button with a short animated click. (QTRY_COMPARE
    // would do, but Qt 6.8's expansion of it narrows a long to an int.)
    QVERIFY(QTest::qWaitFor([&] { return question.windowTitle() == u"Вопрос № 1"_s; }));
    QCOMPARE(question.windowTitle(), u"Вопрос № 1"_s);
}

void TestWindows::questionWindowKeepsItsLayoutWhenResized()
{
    QuestionWindow &question = m_windows->question();
    question.show();
    QMap<QString, QRect> before;
    for (QWidget *c : question.findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        before[c->objectName()] = c->geometry();
    question.resize(question.size() + QSize(200, 150));
    QCoreApplication::processEvents();
    for (QWidget *c : question.findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        QCOMPARE(c->geometry(), before[c->objectName()]);
    question.resize(QSize(300, 200));
    QCoreApplication::processEvents();
    for (QWidget *c : question.findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        QCOMPARE(c->geometry(), before[c->objectName()]);
}

void TestWindows::lettersAndTextsDoNotSelect()
{
    QuestionWindow &question = m_windows->question();
    question.show();
    QTest::mouseClick(find<QLabel>(&question, u"LabelC"_s), Qt::LeftButton);
    QTest::mouseClick(find<QTextEdit>(&question, control::kOptionTexts[2])->viewport(),
                      Qt::LeftButton);
    QVERIFY(!find<QRadioButton>(&question, control::kOptionButtons[2])->isChecked());
    QTest::mouseClick(find<QRadioButton>(&question, control::kOptionButtons[2]), Qt::LeftButton);
    QVERIFY(find<QRadioButton>(&question, control::kOptionButtons[2])->isChecked());
    QTest::mouseClick(find<QRadioButton>(&question, control::kOptionButtons[1]), Qt::LeftButton);
    QVERIFY(!find<QRadioButton>(&question, control::kOptionButtons[2])->isChecked());
}

void TestWindows::resultsAreSetOnceWhenTheWindowIsCreated()
{
    // Created at the end of a test, the window is constructed before it is shown.
    QuestionWindow &question = m_windows->question();
    auto *ok = find<QPushButton>(&question, control::kQuestionOk);
    for (int n = 0; n <= 20; ++n)
        ok->click();
    QVERIFY(m_windows->resultsExists());
    ResultsWindow &results = m_windows->results();
    auto *score = find<QLineEdit>(&results, control::kScoreBox);
    auto *grade = find<QLineEdit>(&results, control::kGradeBox);
    QVERIFY(!score->isEnabled());
    QVERIFY(!grade->isEnabled());
    QVERIFY(QStringList({u"2"_s, u"3"_s, u"4"_s, u"5"_s}).contains(grade->text()));
    QCOMPARE(score->text(), question.scoreText());

    // Showing it again changes neither box.
    const QString shownScore = score->text();
    const QString shownGrade = grade->text();
    results.show();
    question.tick();
    QCOMPARE(score->text(), shownScore);
    QCOMPARE(grade->text(), shownGrade);
}

ZANT_WINDOW_TEST_MAIN(TestWindows)

#include "tst_windows.moc"
