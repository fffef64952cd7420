#include "admin/app_identity.h"
#include "admin/messages.h"
#include "bank/bank_content.h"
#include "ui/accessibility.h"
#include "ui/announcements.h"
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
    void endByTimeIsSaidBeforeTheResult();
    void spokenTexts_data();
    void spokenTexts();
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
    // The speaker is named by what it said last.
    if (name.isEmpty())
        name = m_reader->announced().constLast();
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
    // The result is read with the window, as no box of it takes the focus,
    // with the count it is out of.
    QCOMPARE(accessible(&results)->text(QAccessible::Description),
             u"Правильных ответов "_s + find<QLineEdit>(&results, u"txtFullSumma"_s)->text() +
                 u" из 20, оценка "_s + find<QLineEdit>(&results, u"Bals"_s)->text());
}

void TestAccessibility::questionIsReadAfterEachPress()
{
    QuestionWindow &question = m_windows->question();
    auto *ok = find<QPushButton>(&question, u"CommandOK"_s);
    // Shown: the window carries the count, the limit and the prompt, once;
    // OK, which has the focus, repeats none of it, and nothing is said.
    question.show();
    QVERIFY(QTest::qWaitForWindowActive(&question));
    QCOMPARE(QApplication::focusWidget(), ok);
    QCOMPARE(accessible(&question)->text(QAccessible::Description),
             u"20 вопросов, 15 минут. Для начала теста нажмите ОК"_s);
    QCOMPARE(accessible(ok)->text(QAccessible::Description), QString());
    QVERIFY(m_reader->announced().isEmpty());

    // What a press says: the number out of the count, the question, each
    // option after its letter, and the one checked.
    // (The bank's questions end in "?", a full stop or "…", which a reader
    // takes as the end of a sentence; the options in none of them.)
    const auto pressSaid = [&](int number, const QString &checked) {
        const QString shown = find<QTextEdit>(&question, u"Вопрос1"_s)->toPlainText();
        const bool ended = shown.endsWith(u'?') || shown.endsWith(u'.') || shown.endsWith(u'…');
        QStringList parts{u"Вопрос "_s + QString::number(number) + u" из 20."_s,
                          ended ? shown : shown + u"."_s};
        for (const QString &letter : {u"A"_s, u"B"_s, u"C"_s, u"D"_s})
            parts << letter + u": "_s +
                         find<QTextEdit>(&question, u"txt"_s + letter)->toPlainText() + u"."_s;
        parts << u"Отмечен вариант "_s + checked;
        return parts.join(u' ');
    };
    QStringList said;
    for (int press = 1; press <= 2; ++press) {
        // As the examinee presses: Space on OK.
        QTest::keyClick(ok, Qt::Key_Space);
        // A is checked at the first press, and the choice is kept.
        said << pressSaid(press, u"A"_s);
        QCOMPARE(m_reader->announced(), said);
        // OK keeps the focus and describes the question, quietly.
        QCOMPARE(QApplication::focusWidget(), ok);
        const QString shown = find<QTextEdit>(&question, u"Вопрос1"_s)->toPlainText();
        QCOMPARE(accessible(ok)->text(QAccessible::Description), shown);
        QCOMPARE(accessible(&question)->text(QAccessible::Description), shown);
    }
    // Alt+O from an option just checked: the focus stays there, the new
    // question is said with that option checked, and the option describes
    // its new text.
    auto *optionC = find<QRadioButton>(&question, u"OptionC"_s);
    optionC->setFocus();
    QTest::keyClick(optionC, Qt::Key_Space);
    QVERIFY(optionC->isChecked());
    const QString before = find<QTextEdit>(&question, u"Вопрос1"_s)->toPlainText();
    QTest::keyClick(&question, Qt::Key_O, Qt::AltModifier);
    // (Alt+O animates the click: the press comes a moment later.)
    QVERIFY2(QTest::qWaitFor(
                 [&] { return find<QTextEdit>(&question, u"Вопрос1"_s)->toPlainText() != before; }),
             "Alt+O showed no new question within 5 s");
    QCOMPARE(QApplication::focusWidget(), optionC);
    said << pressSaid(3, u"C"_s);
    QCOMPARE(m_reader->announced(), said);
    QCOMPARE(accessible(optionC)->text(QAccessible::Description),
             find<QTextEdit>(&question, u"txtC"_s)->toPlainText());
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
    // Where a named label is read by its name alone, the time is in its
    // description.
    QCOMPARE(iface->text(QAccessible::Description), u"Осталось 14 минут 59 секунд"_s);
    // Its name is its own, so a new text is no name change either.
    QVERIFY(!clock->accessibleName().isEmpty());
    QVERIFY(m_reader->announced().isEmpty());
    QCOMPARE(QApplication::focusWidget(), ok);
}

void TestAccessibility::timeKeyAnnouncesTheTimeLeft()
{
    QuestionWindow &question = m_windows->question();
    question.show();
    QVERIFY(QTest::qWaitForWindowActive(&question));
    auto *ok = find<QPushButton>(&question, u"CommandOK"_s);
    // Before the first press the clock is blank: F2 says the limit.
    QTest::keyClick(&question, Qt::Key_F2);
    QCOMPARE(m_reader->announced(), QStringList{u"20 вопросов, 15 минут"_s});
    ok->click();
    question.tick();
    question.tick();
    auto *optionB = find<QRadioButton>(&question, u"OptionB"_s);
    for (QWidget *focus : std::initializer_list<QWidget *>{ok, optionB}) {
        focus->setFocus();
        m_reader->clear();
        QTest::keyClick(&question, Qt::Key_F2);
        QCOMPARE(m_reader->announced(), QStringList{u"Осталось 14 минут 59 секунд"_s});
        // Said; the focus stays, and the next key acts there.
        QCOMPARE(QApplication::focusWidget(), focus);
    }
    QTest::keyClick(optionB, Qt::Key_Space);
    QVERIFY(optionB->isChecked());
}

void TestAccessibility::oneMinuteLeftIsAnnouncedOnce()
{
    SettingsWindow &settings = m_windows->settings();
    find<QLineEdit>(&settings, u"txtВремя"_s)->setText(u"63"_s);
    QuestionWindow &question = m_windows->question();
    startTest(question);
    auto *ok = find<QPushButton>(&question, u"CommandOK"_s);
    auto *clock = find<QLabel>(&question, u"Label2"_s);
    QStringList announcedAt;
    m_reader->clear();
    for (int tick = 0; tick < 8; ++tick) {
        const qsizetype before = m_reader->announced().size();
        question.tick();
        if (m_reader->announced().size() != before)
            announcedAt << clock->text();
    }
    QCOMPARE(announcedAt, QStringList{u"01:00"_s});
    QCOMPARE(m_reader->announced(), QStringList{u"Осталась одна минута"_s});
    QCOMPARE(QApplication::focusWidget(), ok);
}

void TestAccessibility::endByTimeIsSaidBeforeTheResult()
{
    SettingsWindow &settings = m_windows->settings();
    find<QLineEdit>(&settings, u"txtВремя"_s)->setText(u"2"_s);
    QuestionWindow &question = m_windows->question();
    startTest(question);
    for (int tick = 0; tick < 4 && !m_windows->resultsExists(); ++tick)
        question.tick();
    QVERIFY2(m_windows->resultsExists(), "the time ran out without the results window");
    ResultsWindow &results = m_windows->results();
    QCOMPARE(accessible(&results)->text(QAccessible::Description),
             u"Время истекло. Правильных ответов 0 из 20, оценка 2"_s);
}

void TestAccessibility::spokenTexts_data()
{
    QTest::addColumn<QString>("said");
    QTest::addColumn<QString>("expected");
    using spoken::countAndLimit;
    using spoken::timeLeft;
    QTest::newRow("defaults") << countAndLimit(20, 900) << u"20 вопросов, 15 минут"_s;
    QTest::newRow("one, one") << countAndLimit(1, 60) << u"1 вопрос, 1 минута"_s;
    QTest::newRow("few, odd seconds") << countAndLimit(3, 62) << u"3 вопроса, 1 минута 2 секунды"_s;
    QTest::newRow("21, seconds only") << countAndLimit(21, 30) << u"21 вопрос, 30 секунд"_s;
    QTest::newRow("11 to 14 take many")
        << countAndLimit(12, 11 * 60 + 14) << u"12 вопросов, 11 минут 14 секунд"_s;
    QTest::newRow("no count") << countAndLimit(std::nullopt, 900) << u"15 минут"_s;
    QTest::newRow("zero limit") << countAndLimit(5, 0) << u"5 вопросов, 0 секунд"_s;
    QTest::newRow("count that does not read")
        << countAndLimit(spoken::wholeCount(2.5), 900) << u"15 минут"_s;
    QTest::newRow("14:08") << timeLeft(848) << u"Осталось 14 минут 08 секунд"_s;
    QTest::newRow("01:01") << timeLeft(61) << u"Осталась 1 минута 01 секунда"_s;
    QTest::newRow("22:00") << timeLeft(qint64{22} * 60) << u"Осталось 22 минуты"_s;
    QTest::newRow("00:21") << timeLeft(21) << u"Осталась 21 секунда"_s;
    QTest::newRow("00:45") << timeLeft(45) << u"Осталось 45 секунд"_s;
    QTest::newRow("00:00") << timeLeft(0) << u"Время истекло"_s;
    QTest::newRow("negative clock") << TimeAnnouncer::message(u"-01:-40"_s) << u"Время истекло"_s;
    QTest::newRow("clock text") << TimeAnnouncer::message(u"14:08"_s)
                                << u"Осталось 14 минут 08 секунд"_s;
    QTest::newRow("press") << spoken::press(2, 20, u"Что такое патент?"_s,
                                            {u"охранный документ"_s, u"договор."_s, u"заявка"_s,
                                             u"  лицензия "_s},
                                            2)
                           << u"Вопрос 2 из 20. Что такое патент? A: охранный документ. "
                              u"B: договор. C: заявка. D: лицензия. Отмечен вариант C"_s;
    QTest::newRow("press, none checked, no count")
        << spoken::press(1, std::nullopt, u"Вопрос"_s, {u"a"_s, u"b"_s, u"c"_s, u"d"_s},
                         std::nullopt)
        << u"Вопрос 1. Вопрос. A: a. B: b. C: c. D: d. Ни один вариант не отмечен"_s;
    QTest::newRow("result") << spoken::result(u"3"_s, 20, u"2"_s)
                            << u"Правильных ответов 3 из 20, оценка 2"_s;
}

void TestAccessibility::spokenTexts()
{
    QFETCH(QString, said);
    QFETCH(QString, expected);
    QCOMPARE(said, expected);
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
