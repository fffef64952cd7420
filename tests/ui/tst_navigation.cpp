#include "admin/app_identity.h"
#include "admin/password_record.h"
#include "base/file_access.h"
#include "tests/support/journal_check.h"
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

#include <QButtonGroup>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QRadioButton>
#include <QStringDecoder>
#include <QTextEdit>
#include <QTimer>

using namespace Qt::StringLiterals;

using namespace zant;
using namespace zant::ui;
using namespace zant::test;

namespace {

// Records the order in which windows are shown and hidden.
class ShowHideLog final : public QObject
{
public:
    QStringList events;

    void watch(QWidget *window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            events << u"show "_s + watched->objectName();
        else if (event->type() == QEvent::Hide)
            events << u"hide "_s + watched->objectName();
        return false;
    }
};

QRadioButton *optionButton(QWidget *question, int i)
{
    static const QString names[4] = {u"OptionA"_s, u"OptionB"_s, u"OptionC"_s, u"OptionD"_s};
    return find<QRadioButton>(question, names[i]);
}

QString readResults(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringDecoder decode("windows-1251");
    return decode(file.readAll());
}

} // namespace

class TestNavigation final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void examineeWayWithDefaults();
    void administratorWayWithChangedSettings();
    void refusalsKeepTheWindowAsItWas();
    void passwordChange_data();
    void passwordChange();
    void endByClockHidesThenShows();
    void resultsThatCannotBeWrittenAreNotLost();
    void withoutInstallationAdministratorIsRefused();
    void settingsFromTheInstallation();
    void takenResultsNameKeepsTheResult();

private:
    // The OK of the password, password-change, confirmation and
    // identification windows unless another button is named.
    void pressOk(QWidget *window, const QString &button = control::kPasswordOk);
    void enterSurname(WindowSet &windows, const QString &surname);

    std::unique_ptr<PrivateHome> m_home;
};

void TestNavigation::init()
{
    m_home = std::make_unique<PrivateHome>();
    m_home->writeInstallation(u"4321"_s, u"12345"_s, u"7777"_s);
}

void TestNavigation::cleanup()
{
    // Every journal the windows left is whole and of the schema.
    const QString faults = journalFaultsBelow(m_home->path());
    m_home.reset();
    QCOMPARE(faults, QString());
}

void TestNavigation::pressOk(QWidget *window, const QString &button)
{
    QTest::mouseClick(find<QPushButton>(window, button), Qt::LeftButton);
}

void TestNavigation::enterSurname(WindowSet &windows, const QString &surname)
{
    QWidget &identification = windows.identification();
    type(find<QLineEdit>(&identification, control::kSurnameEntry), surname);
    QTest::keyClick(find<QLineEdit>(&identification, control::kSurnameEntry), Qt::Key_Return);
}

void TestNavigation::examineeWayWithDefaults()
{
    WindowSet windows;
    windows.start();
    QVERIFY(windows.password().isVisible());

    // Enter at once: the empty entry is the examinee's way.
    QTest::keyClick(find<QLineEdit>(&windows.password(), control::kPasswordEntry), Qt::Key_Return);
    QVERIFY(!windows.password().isVisible());
    QVERIFY(windows.identification().isVisible());
    QVERIFY(!windows.settingsExists());

    enterSurname(windows, u" Иванов "_s);
    QuestionWindow &question = windows.question();
    QVERIFY(question.isVisible());
    QVERIFY(!windows.identification().isVisible());
    // The settings window was created unseen by the question window's constructor.
    QVERIFY(windows.settingsExists());
    QVERIFY(!windows.settings().isVisible());
    QCOMPARE(question.windowTitle(), u"Вопрос"_s);
    QCOMPARE(question.focusWidget()->objectName(), control::kQuestionOk);

    // Twenty questions: the odd ones answered right and the even ones wrong;
    // the answer to the 20th is the 21st press, which ends the test.
    QTest::keyClick(find<QPushButton>(&question, control::kQuestionOk), Qt::Key_Space);
    int right = 0;
    for (int n = 1; n <= 20; ++n) {
        QCOMPARE(question.windowTitle(), u"Вопрос № "_s + QString::number(n));
        if (n == 1)
            QVERIFY(optionButton(&question, 0)->isChecked());
        QVERIFY(question.timer().isActive());
        answer(question, n % 2 ? Answer::Right : Answer::Wrong);
        right += n % 2;
    }
    QVERIFY(windows.resultsExists());
    ResultsWindow *results = &windows.results();
    QVERIFY(results->isVisible());
    QVERIFY(!question.isVisible());
    QCOMPARE(find<QLineEdit>(results, control::kScoreBox)->text(), QString::number(right));
    QCOMPARE(find<QLineEdit>(results, control::kGradeBox)->text(), u"2"_s); // 10 of 20
    QCOMPARE(results->focusWidget()->objectName(), control::kResultsOk);

    // OK writes the file, then asks; No keeps the window as it was.
    SeenBox prompt;
    answerNextBox(prompt, QMessageBox::No);
    pressOk(results, control::kResultsOk);
    QVERIFY(prompt.seen);
    QCOMPARE(prompt.text, u"Выйти из программы?"_s);
    QCOMPARE(prompt.title, u"Тест ЗАНТ 2008"_s);
    QCOMPARE(prompt.icon, QMessageBox::Warning);
    QCOMPARE(prompt.buttons, (QStringList{u"&Да"_s, u"&Нет"_s}));
    QCOMPARE(prompt.defaultButton, u"&Нет"_s);
    QVERIFY(results->isVisible());
    QVERIFY(!windows.hasEnded());

    const QString file = m_home->resultsDirectory() + u"/Тест ЗАНТ 2008  Иванов .txt"_s;
    const QString expected =
        u" Иванов \r\nОтветов "_s + QString::number(right) + u"\r\nОценка 2\r\n"_s;
    QCOMPARE(readResults(file), expected);

    // Enter answers the prompt's default, No; then Yes ends the program.
    SeenBox enter;
    answerNextBox(enter, QMessageBox::NoButton);
    pressOk(results, control::kResultsOk);
    QVERIFY(enter.seen);
    QVERIFY(!windows.hasEnded());
    SeenBox yes;
    answerNextBox(yes, QMessageBox::Yes);
    pressOk(results, control::kResultsOk);
    QVERIFY(windows.hasEnded());
    QVERIFY(!results->isVisible());
    QCOMPARE(readResults(file), expected);
}

void TestNavigation::administratorWayWithChangedSettings()
{
    WindowSet windows;
    windows.start();
    logInAsAdministrator(windows);
    QVERIFY(windows.settings().isVisible());
    QVERIFY(!windows.password().isVisible());

    auto *count = find<QLineEdit>(&windows.settings(), control::kCountEntry);
    auto *time = find<QLineEdit>(&windows.settings(), control::kTimeEntry);
    QCOMPARE(count->text(), u"20"_s);
    QCOMPARE(time->text(), u"900"_s);
    count->selectAll();
    type(count, u"3"_s);
    time->selectAll();
    type(time, u"90,5"_s);
    pressOk(&windows.settings(), control::kSettingsOk);
    QVERIFY(!windows.settings().isVisible());
    QVERIFY(windows.identification().isVisible());

    enterSurname(windows, u"Петров"_s);
    QuestionWindow &question = windows.question();
    auto *ok = find<QPushButton>(&question, control::kQuestionOk);
    // Every answer right.
    ok->click();
    answer(question, Answer::Right);
    answer(question, Answer::Right);
    // 90.5 s is 90 s: the first tick shows 01:30.
    question.tick();
    QCOMPARE(find<QLabel>(&question, control::kClock)->text(), u"01:30"_s);
    answer(question, Answer::Right);
    QVERIFY(!question.isVisible());
    QCOMPARE(find<QLineEdit>(&windows.results(), control::kScoreBox)->text(), u"3"_s);
    QCOMPARE(find<QLineEdit>(&windows.results(), control::kGradeBox)->text(), u"5"_s);
}

void TestNavigation::refusalsKeepTheWindowAsItWas()
{
    WindowSet windows;
    windows.start();
    auto *entry = find<QLineEdit>(&windows.password(), control::kPasswordEntry);

    // A blank after the password is another entry; refused, it stays in the
    // box, and Enter again refuses it again.
    type(entry, u"4321 "_s);
    for (int attempt = 0; attempt < 2; ++attempt) {
        SeenBox box;
        answerNextBox(box, QMessageBox::Ok);
        QTest::keyClick(entry, Qt::Key_Return);
        QVERIFY(box.seen);
        QCOMPARE(box.text, u"Неверный пароль!"_s);
        QCOMPARE(box.title, u"Тест ЗАНТ 2008"_s);
        QCOMPARE(box.icon, QMessageBox::Warning);
        QCOMPARE(box.buttons.size(), 1);
        QVERIFY(windows.password().isVisible());
        QCOMPARE(entry->text(), u"4321 "_s);
    }
    QTest::keyClick(entry, Qt::Key_Backspace);
    QTest::keyClick(entry, Qt::Key_Return);
    QVERIFY(windows.settings().isVisible());
    // Left: the box is wiped.
    QCOMPARE(entry->text(), QString());

    auto *count = find<QLineEdit>(&windows.settings(), control::kCountEntry);
    count->selectAll();
    type(count, u"112"_s);
    SeenBox tooMany;
    answerNextBox(tooMany, QMessageBox::Ok);
    pressOk(&windows.settings(), control::kSettingsOk);
    QCOMPARE(tooMany.text, u"Количество вопросов не может быть больше 111"_s);
    QVERIFY(windows.settings().isVisible());
    QCOMPARE(count->text(), u"112"_s);

    count->selectAll();
    type(count, u"111"_s);
    pressOk(&windows.settings(), control::kSettingsOk);
    QVERIFY(windows.identification().isVisible());

    SeenBox noSurname;
    answerNextBox(noSurname, QMessageBox::Ok);
    pressOk(&windows.identification());
    QCOMPARE(noSurname.text, u"Введите фамилию!"_s);
    QVERIFY(windows.identification().isVisible());
    QVERIFY(!windows.questionExists());
}

void TestNavigation::passwordChange_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("storesNewPassword");

    QTest::newRow("right code") << u"12345"_s << true;
    QTest::newRow("right code with a leading zero") << u"012345"_s << true;
    QTest::newRow("wrong code") << u"54321"_s << false;
    QTest::newRow("empty code") << QString() << false;
}

void TestNavigation::passwordChange()
{
    QFETCH(QString, code);
    QFETCH(bool, storesNewPassword);

    WindowSet windows;
    windows.start();
    logInAsAdministrator(windows);

    // The button below the client area: Tab, Tab, Tab from the count, Space.
    SettingsWindow &settings = windows.settings();
    auto *count = find<QLineEdit>(&settings, control::kCountEntry);
    QCOMPARE(settings.focusWidget(), count);
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(settings.focusWidget(), Qt::Key_Tab);
    QCOMPARE(settings.focusWidget()->objectName(), control::kPasswordChange);
    QTest::keyClick(settings.focusWidget(), Qt::Key_Space);
    QVERIFY(!settings.isVisible());
    QVERIFY(windows.newPassword().isVisible());

    type(find<QLineEdit>(&windows.newPassword(), control::kNewPasswordEntry), u"новый1"_s);
    QTest::keyClick(find<QLineEdit>(&windows.newPassword(), control::kNewPasswordEntry),
                    Qt::Key_Return);
    QVERIFY(windows.confirmation().isVisible());

    auto *codeBox = find<QLineEdit>(&windows.confirmation(), control::kConfirmationEntry);
    type(codeBox, code);
    QTest::keyClick(codeBox, Qt::Key_Return);
    QVERIFY(!windows.confirmation().isVisible());
    QVERIFY(windows.identification().isVisible());

    QFile file(m_home->passwordFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    QVERIFY(content.endsWith("\r\n"));
    QCOMPARE(content.count("\r\n"), 1);
    const QByteArray record = content.chopped(2);
    QVERIFY(!content.contains("новый1"));
    QCOMPARE(verifyPasswordRecord(record, QByteArrayView(u"новый1"_s.toUtf8())), storesNewPassword);
    QCOMPARE(verifyPasswordRecord(record, "7777"), !storesNewPassword);
}

void TestNavigation::endByClockHidesThenShows()
{
    WindowSet windows;
    windows.start();
    QuestionWindow &question = startTest(windows, u"Сидоров"_s, QString(), u"2"_s);
    auto *clock = find<QLabel>(&question, control::kClock);
    QVERIFY(clock->text().isEmpty());
    QVERIFY(!question.timer().isActive());
    find<QPushButton>(&question, control::kQuestionOk)->click();
    // The right option marked but never confirmed does not count.
    optionButton(&question, rightOption(&question))->setChecked(true);

    ShowHideLog log;
    log.watch(&question);
    question.tick();
    QCOMPARE(clock->text(), u"00:02"_s);
    question.tick();
    QCOMPARE(clock->text(), u"00:01"_s);
    QVERIFY(question.isVisible());
    question.tick();
    QCOMPARE(clock->text(), u"00:00"_s);
    QVERIFY(!question.isVisible());
    QVERIFY(windows.results().isVisible());
    QCOMPARE(log.events.first(), u"hide Тест"_s);
    QCOMPARE(find<QLineEdit>(&windows.results(), control::kScoreBox)->text(), u"0"_s);
    QCOMPARE(find<QLineEdit>(&windows.results(), control::kGradeBox)->text(), u"2"_s);
}

void TestNavigation::resultsThatCannotBeWrittenAreNotLost()
{
    QVERIFY(QDir(m_home->resultsDirectory()).removeRecursively());

    WindowSet windows;
    windows.start();
    auto *ok = find<QPushButton>(&startTest(windows, u"Кузнецов"_s), control::kQuestionOk);
    for (int n = 0; n <= 20; ++n)
        ok->click();
    ResultsWindow &results = windows.results();

    SeenBox failure;
    answerNextBox(failure, QMessageBox::Ok);
    pressOk(&results, control::kResultsOk);
    QVERIFY(failure.seen);
    QVERIFY(failure.text.contains(u"Кузнецов"_s));
    QVERIFY(results.isVisible());
    QVERIFY(!windows.hasEnded());

    // Once the folder is back, the same OK writes it and asks.
    QVERIFY(QDir().mkpath(m_home->resultsDirectory()));
    SeenBox prompt;
    answerNextBox(prompt, QMessageBox::Yes);
    pressOk(&results, control::kResultsOk);
    QCOMPARE(prompt.text, u"Выйти из программы?"_s);
    QVERIFY(windows.hasEnded());
    QVERIFY(QFile::exists(m_home->resultsDirectory() + u"/Тест ЗАНТ 2008 Кузнецов.txt"_s));
}

void TestNavigation::withoutInstallationAdministratorIsRefused()
{
    m_home->removeInstallation();
    WindowSet windows;
    windows.start();
    type(find<QLineEdit>(&windows.password(), control::kPasswordEntry), u"4321"_s);
    SeenBox box;
    answerNextBox(box, QMessageBox::Ok);
    pressOk(&windows.password());
    QCOMPARE(box.text, u"Неверный пароль!"_s);

    find<QLineEdit>(&windows.password(), control::kPasswordEntry)->clear();
    pressOk(&windows.password());
    QVERIFY(windows.identification().isVisible());
}

void TestNavigation::settingsFromTheInstallation()
{
    // Written by zant-test-setup --question-count 2 --time-limit 30: the
    // examinee's way runs with them, nobody having typed the password.
    m_home->writeInstallation(u"4321"_s, u"12345"_s, u"7777"_s, u"2"_s, u"30"_s);
    WindowSet windows;
    windows.start();
    QTest::keyClick(find<QLineEdit>(&windows.password(), u"Text1"_s), Qt::Key_Return);
    enterSurname(windows, u"Петров"_s);
    QuestionWindow &question = windows.question();
    QCOMPARE(windows.settings().questionCountText(), u"2"_s);
    QCOMPARE(windows.settings().timeLimitText(), u"30"_s);
    auto *ok = find<QPushButton>(&question, u"CommandOK"_s);
    QTest::keyClick(ok, Qt::Key_Space);
    QCOMPARE(question.windowTitle(), u"Вопрос № 1"_s);
    optionButton(&question, rightOption(&question))->setChecked(true);
    QTest::keyClick(ok, Qt::Key_Space);
    QCOMPARE(question.windowTitle(), u"Вопрос № 2"_s);
    optionButton(&question, rightOption(&question))->setChecked(true);
    QTest::keyClick(ok, Qt::Key_Space);
    QVERIFY(windows.resultsExists() && windows.results().isVisible());
    QCOMPARE(find<QLineEdit>(&windows.results(), u"txtFullSumma"_s)->text(), u"2"_s);
    QCOMPARE(find<QLineEdit>(&windows.results(), u"Bals"_s)->text(), u"5"_s);

    // The administrator sees the same texts in the settings window.
    WindowSet admin;
    admin.start();
    type(find<QLineEdit>(&admin.password(), u"Text1"_s), u"4321"_s);
    QTest::keyClick(find<QLineEdit>(&admin.password(), u"Text1"_s), Qt::Key_Return);
    QVERIFY(admin.settings().isVisible());
    QCOMPARE(find<QLineEdit>(&admin.settings(), u"txtКоличество"_s)->text(), u"2"_s);
    QCOMPARE(find<QLineEdit>(&admin.settings(), u"txtВремя"_s)->text(), u"30"_s);
}

void TestNavigation::takenResultsNameKeepsTheResult()
{
    // A link put at the surname's results name, as another account would in
    // a shared folder: the result goes beside it, and the examinee is told
    // where before the exit prompt.
    m_home->writeInstallation(u"4321"_s, u"12345"_s, u"7777"_s, u"1"_s, u"60"_s);
    const QString folder = m_home->resultsDirectory();
    const QString target = m_home->path() + u"/.bashrc"_s;
    {
        QFile own(target);
        QVERIFY(own.open(QIODevice::WriteOnly));
        QCOMPARE(own.write("# mine\n"), 7);
    }
    const QString taken = folder + u"/Тест ЗАНТ 2008 Петров.txt"_s;
    QVERIFY(QFile::link(target, taken));

    WindowSet windows;
    windows.start();
    QTest::keyClick(find<QLineEdit>(&windows.password(), u"Text1"_s), Qt::Key_Return);
    enterSurname(windows, u"Петров"_s);
    QuestionWindow &question = windows.question();
    auto *ok = find<QPushButton>(&question, u"CommandOK"_s);
    QTest::keyClick(ok, Qt::Key_Space);
    optionButton(&question, rightOption(&question))->setChecked(true);
    QTest::keyClick(ok, Qt::Key_Space);
    QVERIFY(windows.resultsExists() && windows.results().isVisible());

    // The notice, then the prompt: each answered once it is the modal box.
    QStringList seen;
    QTimer answerer;
    answerer.setInterval(0);
    connect(&answerer, &QTimer::timeout, &answerer, [&seen] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || box->property("answered").toBool())
            return;
        box->setProperty("answered", true);
        seen << box->text();
        if (QAbstractButton *yes = box->button(QMessageBox::Yes))
            yes->click();
        else
            box->button(QMessageBox::Ok)->click();
    });
    answerer.start();
    pressOk(&windows.results(), u"CommandOK"_s);
    answerer.stop();

    QCOMPARE(seen.size(), 2);
    const QString beside = folder + u"/Тест ЗАНТ 2008 Петров (%1).txt"_s.arg(accountName());
    QVERIFY2(seen.at(0).contains(beside) && seen.at(0).contains(taken), qPrintable(seen.at(0)));
    QCOMPARE(seen.at(1), u"Выйти из программы?"_s);
    QVERIFY(windows.hasEnded());
    QCOMPARE(readResults(beside), u"Петров\r\nОтветов 1\r\nОценка 5\r\n"_s);
    QCOMPARE(QFileInfo(taken).symLinkTarget(), target);
    QFile own(target);
    QVERIFY(own.open(QIODevice::ReadOnly));
    QCOMPARE(own.readAll(), QByteArray("# mine\n"));
}

ZANT_WINDOW_TEST_MAIN(TestNavigation)

#include "tst_navigation.moc"
