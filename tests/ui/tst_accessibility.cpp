#include "accessibility.h"
#include "app_identity.h"
#include "bank_content.h"
#include "confirmation_window.h"
#include "identification_window.h"
#include "look.h"
#include "messages.h"
#include "new_password_window.h"
#include "password_window.h"
#include "question_window.h"
#include "results_window.h"
#include "settings_window.h"
#include "window_fixture.h"
#include "window_set.h"

#include <QAccessible>
#include <QLabel>
#include <QRadioButton>
#include <QTextEdit>

using namespace Qt::StringLiterals;

using namespace zant;
using namespace zant::ui;
using namespace zant::test;

namespace {

using Getter = QWidget &(*)(WindowSet &);

Getter windowGetter(const QString &name)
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
    return windows.at(name);
}

// What a reader must find on every control of the seven windows, in the
// order it walks them. For the options, the description is the text of the
// box beside them (named here).
struct Control
{
    const char16_t *window;
    const char16_t *control;
    QAccessible::Role role;
    const char16_t *name;
    const char16_t *describedBy = u"";
};

// clang-format off
const Control kControls[] = {
    {u"Пароль", u"Text1", QAccessible::EditableText, u"Введите пароль"},
    {u"Пароль", u"Label1", QAccessible::StaticText, u"Введите пароль"},
    {u"Пароль", u"Command1", QAccessible::Button, u"OK"},

    {u"Коррекция", u"Label1", QAccessible::StaticText, u"Количество вопросов"},
    {u"Коррекция", u"Label2", QAccessible::StaticText, u"Время на обдумывание, с"},
    {u"Коррекция", u"txtКоличество", QAccessible::EditableText, u"Количество вопросов"},
    {u"Коррекция", u"txtВремя", QAccessible::EditableText, u"Время на обдумывание, с"},
    {u"Коррекция", u"cmdOK", QAccessible::Button, u"OK"},
    {u"Коррекция", u"Command1", QAccessible::Button, u"Смена пароля"},

    {u"Смена_пароля", u"txtСмена", QAccessible::EditableText, u"Введите пароль"},
    {u"Смена_пароля", u"Command1", QAccessible::Button, u"OK"},
    {u"Смена_пароля", u"Label1", QAccessible::StaticText, u"Введите пароль"},

    {u"Подтверждение", u"Text1", QAccessible::EditableText, u"Подвердите пароль"},
    {u"Подтверждение", u"Command1", QAccessible::Button, u"OK"},
    {u"Подтверждение", u"Label1", QAccessible::StaticText, u"Подвердите пароль"},

    {u"Идентификация", u"lblФамилия", QAccessible::StaticText, u"Введите Вашу фамилию"},
    {u"Идентификация", u"txtФамилия", QAccessible::EditableText, u"Введите Вашу фамилию"},
    {u"Идентификация", u"Command1", QAccessible::Button, u"OK"},

    {u"Тест", u"Вопрос1", QAccessible::EditableText, u"Вопрос"},
    {u"Тест", u"LabelA", QAccessible::StaticText, u"A"},
    {u"Тест", u"OptionA", QAccessible::RadioButton, u"Вариант A", u"txtA"},
    {u"Тест", u"txtA", QAccessible::EditableText, u"Текст варианта A"},
    {u"Тест", u"LabelB", QAccessible::StaticText, u"B"},
    {u"Тест", u"OptionB", QAccessible::RadioButton, u"Вариант B", u"txtB"},
    {u"Тест", u"txtB", QAccessible::EditableText, u"Текст варианта B"},
    {u"Тест", u"LabelC", QAccessible::StaticText, u"C"},
    {u"Тест", u"OptionC", QAccessible::RadioButton, u"Вариант C", u"txtC"},
    {u"Тест", u"txtC", QAccessible::EditableText, u"Текст варианта C"},
    {u"Тест", u"LabelD", QAccessible::StaticText, u"D"},
    {u"Тест", u"OptionD", QAccessible::RadioButton, u"Вариант D", u"txtD"},
    {u"Тест", u"txtD", QAccessible::EditableText, u"Текст варианта D"},
    {u"Тест", u"CommandOK", QAccessible::Button, u"OK", u"Вопрос1"},
    {u"Тест", u"Label1", QAccessible::StaticText, u"Время до конца теста"},
    {u"Тест", u"Label2", QAccessible::StaticText, u"Время до конца теста"},
#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
    // Its name is the message it said last: the question after a press.
    {u"Тест", u"speaker", QAccessible::Notification, u""},
#endif

    {u"Сумма", u"txtFullSumma", QAccessible::EditableText, u"Количество правильных ответов"},
    {u"Сумма", u"lblСумма", QAccessible::StaticText, u"Количество правильных ответов"},
    {u"Сумма", u"lblОценка", QAccessible::StaticText, u"Оценка"},
    {u"Сумма", u"CommandOK", QAccessible::Button, u"OK"},
    {u"Сумма", u"Bals", QAccessible::EditableText, u"Оценка"},
};
// clang-format on

QString str(const char16_t *text)
{
    return QString::fromUtf16(text);
}

QAccessibleInterface *accessible(QObject *object)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(object);
    if (!iface)
        qFatal("no accessible interface for %s", qUtf8Printable(object->objectName()));
    return iface;
}

QString readText(QObject *object)
{
    QAccessibleTextInterface *text = accessible(object)->textInterface();
    if (!text)
        return u"(no text interface)"_s;
    return text->text(0, text->characterCount());
}

} // namespace

class TestAccessibility final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void controls_data();
    void controls();
    void everyControlIsInTheTable_data();
    void everyControlIsInTheTable();
    void passwordBoxesGiveNothingAway();
    void questionWindowReadsTheBanksTexts();
    void textBoxesStayOutOfTheFocusAndLook();
    void questionIsReadAfterEachPress();
    void clockValueChangesQuietly();
    void timeKeyAnnouncesTheTimeLeft();
    void oneMinuteLeftIsAnnouncedOnce();
    void messageBoxesAreReadWithTheirText();

private:
    void startTest(QuestionWindow &question);

    std::unique_ptr<PrivateHome> m_home;
    std::unique_ptr<WindowSet> m_windows;
    std::unique_ptr<ReaderStandIn> m_reader;
};

void TestAccessibility::init()
{
    m_home = std::make_unique<PrivateHome>();
    m_home->writeInstallation(u"4321"_s, u"12345"_s, u"7777"_s);
    m_windows = std::make_unique<WindowSet>();
    // Offscreen no reader can listen, and Qt raises no events: the stand-in
    // makes the windows act as when one does.
    m_reader = std::make_unique<ReaderStandIn>();
}

void TestAccessibility::cleanup()
{
    m_windows.reset();
    m_home.reset();
    m_reader.reset();
}

void TestAccessibility::startTest(QuestionWindow &question)
{
    question.show();
    QVERIFY(QTest::qWaitForWindowActive(&question));
    find<QPushButton>(&question, u"CommandOK"_s)->click();
}

void TestAccessibility::controls_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("describedBy");
    for (const Control &c : kControls) {
        QTest::addRow("%s %s", qUtf8Printable(str(c.window)), qUtf8Printable(str(c.control)))
            << str(c.window) << str(c.control) << int(c.role) << str(c.name) << str(c.describedBy);
    }
}

void TestAccessibility::controls()
{
    QFETCH(QString, window);
    QFETCH(QString, control);
    QFETCH(int, role);
    QFETCH(QString, name);
    QFETCH(QString, describedBy);

    QWidget &w = windowGetter(window)(*m_windows);
    w.show();
    if (auto *question = dynamic_cast<QuestionWindow *>(&w))
        startTest(*question);
    auto *widget = find<QWidget>(&w, control);
    QAccessibleInterface *iface = accessible(widget);
    QCOMPARE(int(iface->role()), role);
    if (name.isEmpty())
        name = find<QTextEdit>(&w, u"Вопрос1"_s)->toPlainText();
    QCOMPARE(iface->text(QAccessible::Name), name);
    if (describedBy.isEmpty())
        return;
    const QString described = readText(find<QTextEdit>(&w, describedBy));
    QVERIFY(!described.isEmpty());
    QCOMPARE(iface->text(QAccessible::Description), described);
}

void TestAccessibility::everyControlIsInTheTable_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QStringList>("controls");
    QTest::addColumn<QStringList>("unnamed");
    std::map<QString, QStringList> byWindow;
    std::map<QString, QStringList> unnamed;
    for (const Control &c : kControls) {
        byWindow[str(c.window)] << str(c.control);
        if (str(c.name).isEmpty())
            unnamed[str(c.window)] << str(c.control);
    }
    for (const auto &[window, controls] : byWindow)
        QTest::addRow("%s", qUtf8Printable(window)) << window << controls << unnamed[window];
}

void TestAccessibility::everyControlIsInTheTable()
{
    QFETCH(QString, window);
    QFETCH(QStringList, controls);
    QFETCH(QStringList, unnamed);

    // What the reader walks: the window's accessible children, in order.
    QWidget &w = windowGetter(window)(*m_windows);
    w.show();
    QAccessibleInterface *iface = accessible(&w);
    QCOMPARE(iface->role(), QAccessible::Dialog);
    QStringList seen;
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface *child = iface->child(i);
        seen << child->object()->objectName();
        if (!unnamed.contains(seen.back()))
            QVERIFY2(!child->text(QAccessible::Name).isEmpty(), qUtf8Printable(seen.back()));
    }
    QCOMPARE(seen, controls);
}

void TestAccessibility::passwordBoxesGiveNothingAway()
{
    for (const auto &[window, box] :
         {std::pair{u"Пароль"_s, u"Text1"_s}, std::pair{u"Смена_пароля"_s, u"txtСмена"_s},
          std::pair{u"Подтверждение"_s, u"Text1"_s}}) {
        QWidget &w = windowGetter(window)(*m_windows);
        auto *entry = find<QLineEdit>(&w, box);
        type(entry, u"секрет42"_s);
        QAccessibleInterface *iface = accessible(entry);
        // Password text: the bus gives it the password role from this state.
        QVERIFY(iface->state().passwordEdit);
        for (QAccessible::Text t :
             {QAccessible::Name, QAccessible::Description, QAccessible::Value, QAccessible::Help})
            QVERIFY(!iface->text(t).contains(u"секрет"_s));
        const QString read = readText(entry);
        QVERIFY2(!read.contains(u"секрет"_s) && !read.contains(u"42"_s), qUtf8Printable(read));
    }
}

void TestAccessibility::questionWindowReadsTheBanksTexts()
{
    QuestionWindow &question = m_windows->question();
    question.show();
    QCOMPARE(readText(find<QTextEdit>(&question, u"Вопрос1"_s)),
             u"Для начала теста нажмите ОК\n"_s);

    QuestionBank bank;
    buildQuestionBank(bank);
    for (int press = 0; press < 3; ++press) {
        find<QPushButton>(&question, u"CommandOK"_s)->click();
        const QString read[5] = {
            readText(find<QTextEdit>(&question, u"Вопрос1"_s)),
            readText(find<QTextEdit>(&question, u"txtA"_s)),
            readText(find<QTextEdit>(&question, u"txtB"_s)),
            readText(find<QTextEdit>(&question, u"txtC"_s)),
            readText(find<QTextEdit>(&question, u"txtD"_s)),
        };
        bool found = false;
        for (qsizetype p = 0; p < bank.size() && !found; ++p) {
            const BankEntry e = bank.entryAt(p);
            found = e.question == read[0] && e.optionA == read[1] && e.optionB == read[2] &&
                    e.optionC == read[3] && e.optionD == read[4];
        }
        QVERIFY2(found, qUtf8Printable(read[0]));
        // The value gives the same text as the text interface.
        QCOMPARE(accessible(find<QTextEdit>(&question, u"txtA"_s))->text(QAccessible::Value),
                 read[1]);
    }
}

void TestAccessibility::textBoxesStayOutOfTheFocusAndLook()
{
    QuestionWindow &question = m_windows->question();
    startTest(question);
    for (const QString &name : {u"Вопрос1"_s, u"txtA"_s, u"txtB"_s, u"txtC"_s, u"txtD"_s}) {
        auto *box = find<QTextEdit>(&question, name);
        // Still disabled and out of the tab chain on screen...
        QVERIFY(!box->isEnabled());
        QCOMPARE(box->focusPolicy(), Qt::NoFocus);
        // ...and read-only text, not greyed out, for the reader.
        const QAccessible::State state = accessible(box)->state();
        QVERIFY(state.readOnly);
        QVERIFY(!state.editable);
        QVERIFY(!state.disabled);
        QVERIFY(!state.focusable);
    }
    ResultsWindow &results = m_windows->results();
    for (const QString &name : {u"txtFullSumma"_s, u"Bals"_s}) {
        auto *box = find<QLineEdit>(&results, name);
        QVERIFY(!box->isEnabled());
        const QAccessible::State state = accessible(box)->state();
        QVERIFY(state.readOnly && !state.disabled && !state.focusable);
        QCOMPARE(readText(box), box->text());
    }
    // The result is read with the window, as no box of it takes the focus.
    QCOMPARE(accessible(&results)->text(QAccessible::Description),
             u"Количество правильных ответов "_s +
                 find<QLineEdit>(&results, u"txtFullSumma"_s)->text() + u", Оценка "_s +
                 find<QLineEdit>(&results, u"Bals"_s)->text());
}

void TestAccessibility::questionIsReadAfterEachPress()
{
    QuestionWindow &question = m_windows->question();
    auto *ok = find<QPushButton>(&question, u"CommandOK"_s);
    // Shown: the window and OK, which has the focus, carry the prompt.
    question.show();
    QVERIFY(QTest::qWaitForWindowActive(&question));
    QCOMPARE(QApplication::focusWidget(), ok);
    QCOMPARE(accessible(&question)->text(QAccessible::Description),
             u"Для начала теста нажмите ОК\n"_s);
    QCOMPARE(accessible(ok)->text(QAccessible::Description), u"Для начала теста нажмите ОК\n"_s);

    QStringList described;
    for (int press = 0; press < 2; ++press) {
        // As the examinee presses: Space on OK.
        QTest::keyClick(ok, Qt::Key_Space);
        const QString shown = find<QTextEdit>(&question, u"Вопрос1"_s)->toPlainText();
        QVERIFY(!described.contains(shown));
        described << shown;
        // OK keeps the focus after the press and has the new question as its
        // description: a change the reader speaks.
        QCOMPARE(QApplication::focusWidget(), ok);
        QCOMPARE(accessible(ok)->text(QAccessible::Description), shown);
        QCOMPARE(accessible(&question)->text(QAccessible::Description), shown);
    }
    // Alt+O from an option leaves the focus there: the reader hears that
    // option's new text, and OK carries the question.
    auto *optionC = find<QRadioButton>(&question, u"OptionC"_s);
    optionC->setFocus();
    QTest::keyClick(&question, Qt::Key_O, Qt::AltModifier);
    // (Alt+O animates the click: the press comes a moment later.)
    QVERIFY(QTest::qWaitFor([&] {
        return !described.contains(find<QTextEdit>(&question, u"Вопрос1"_s)->toPlainText());
    }));
    QCOMPARE(QApplication::focusWidget(), optionC);
    QCOMPARE(accessible(optionC)->text(QAccessible::Description),
             find<QTextEdit>(&question, u"txtC"_s)->toPlainText());
    QCOMPARE(accessible(ok)->text(QAccessible::Description),
             find<QTextEdit>(&question, u"Вопрос1"_s)->toPlainText());
    // Wherever the focus is, each new question is said once.
    described << find<QTextEdit>(&question, u"Вопрос1"_s)->toPlainText();
    QCOMPARE(m_reader->announced(), described);
}

void TestAccessibility::clockValueChangesQuietly()
{
    QuestionWindow &question = m_windows->question();
    startTest(question);
    auto *clock = find<QLabel>(&question, u"Label2"_s);
    QAccessibleInterface *iface = accessible(clock);
    auto *ok = find<QPushButton>(&question, u"CommandOK"_s);
    m_reader->clear();
    question.tick();
    QCOMPARE(iface->text(QAccessible::Value), u"15:00"_s);
    question.tick();
    QCOMPARE(iface->text(QAccessible::Value), u"14:59"_s);
    QCOMPARE(readText(clock), u"14:59"_s);
    QCOMPARE(iface->text(QAccessible::Name), clockName());
    // Its name is its own, so a new text is no name change either.
    QVERIFY(!clock->accessibleName().isEmpty());
    QVERIFY(m_reader->announced().isEmpty());
    QCOMPARE(QApplication::focusWidget(), ok);
}

void TestAccessibility::timeKeyAnnouncesTheTimeLeft()
{
    QuestionWindow &question = m_windows->question();
    startTest(question);
    question.tick();
    question.tick();
    auto *clock = find<QLabel>(&question, u"Label2"_s);
    auto *ok = find<QPushButton>(&question, u"CommandOK"_s);
    QCOMPARE(QApplication::focusWidget(), ok);
    m_reader->clear();

    QTest::keyClick(&question, Qt::Key_F2);
    QCOMPARE(m_reader->announced(), QStringList{u"Время до конца теста 14:59"_s});
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    // An announcement: the focus stays.
    QCOMPARE(QApplication::focusWidget(), ok);
    QVERIFY(!clock->hasFocus());
#else
    // The reader is sent to the clock, which it reads with its time...
    QCOMPARE(QApplication::focusWidget(), clock);
    QCOMPARE(accessible(clock)->text(QAccessible::Value), u"14:59"_s);
    // ...and the next key goes back to OK and acts there: Space presses it.
    const QString before = find<QTextEdit>(&question, u"Вопрос1"_s)->toPlainText();
    // (The release goes where the focus is by then, as a keyboard's does.)
    QTest::keyPress(QApplication::focusWidget(), Qt::Key_Space);
    QTest::keyRelease(QApplication::focusWidget(), Qt::Key_Space);
    QCOMPARE(QApplication::focusWidget(), ok);
    QVERIFY(find<QTextEdit>(&question, u"Вопрос1"_s)->toPlainText() != before);
    // F2 twice comes back without acting anywhere.
    QTest::keyClick(&question, Qt::Key_F2);
    QCOMPARE(QApplication::focusWidget(), clock);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
    QCOMPARE(QApplication::focusWidget(), ok);
    // Tab from there goes on in the usual order.
    QTest::keyClick(&question, Qt::Key_F2);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), u"OptionD"_s);
#endif
}

void TestAccessibility::oneMinuteLeftIsAnnouncedOnce()
{
    SettingsWindow &settings = m_windows->settings();
    find<QLineEdit>(&settings, u"txtВремя"_s)->setText(u"63"_s);
    QuestionWindow &question = m_windows->question();
    startTest(question);
    auto *clock = find<QLabel>(&question, u"Label2"_s);
    QStringList announcedAt;
    for (int tick = 0; tick < 8; ++tick) {
        m_reader->clear();
        question.tick();
        if (!m_reader->announced().isEmpty())
            announcedAt << clock->text();
#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
        // The fallback's focus goes back with the next key.
        if (clock->hasFocus())
            QTest::keyClick(clock, Qt::Key_F2);
#endif
    }
    QCOMPARE(announcedAt, QStringList{u"01:00"_s});

    // No stand-in, no reader: the focus stays where it is.
    m_reader.reset();
    auto *ok = find<QPushButton>(&question, u"CommandOK"_s);
    ok->setFocus();
    QTest::keyClick(&question, Qt::Key_F2);
    QCOMPARE(QApplication::focusWidget(), ok);
}

void TestAccessibility::messageBoxesAreReadWithTheirText()
{
    PasswordWindow &password = m_windows->password();
    password.show();
    QVERIFY(QTest::qWaitForWindowActive(&password));
    type(find<QLineEdit>(&password, u"Text1"_s), u"неверный"_s);

    QString role;
    QStringList texts;
    QTimer::singleShot(0, [&] {
        QWidget *box = QApplication::activeModalWidget();
        if (!box)
            return;
        QAccessibleInterface *iface = accessible(box);
        role = QString::number(iface->role());
        texts << iface->text(QAccessible::Name) << iface->text(QAccessible::Value);
        for (int i = 0; i < iface->childCount(); ++i)
            texts << iface->child(i)->text(QAccessible::Name);
        QTest::keyClick(box, Qt::Key_Return);
    });
    find<QPushButton>(&password, u"Command1"_s)->click();
    QCOMPARE(role, QString::number(QAccessible::AlertMessage));
    QVERIFY(texts.contains(kWrongPassword.toString()));
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    zant::setApplicationIdentity();
    zant::ui::prepareApplication(app);
    TestAccessibility test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_accessibility.moc"
