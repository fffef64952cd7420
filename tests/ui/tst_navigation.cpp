#include "app_identity.h"
#include "look.h"
#include "password_record.h"
#include "question_window.h"
#include "results_window.h"
#include "small_windows.h"
#include "window_fixture.h"
#include "window_set.h"

#include <QButtonGroup>
#include <QFile>
#include <QLabel>
#include <QRadioButton>
#include <QStringDecoder>
#include <QTextEdit>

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
            events << u"show "_qs + watched->objectName();
        else if (event->type() == QEvent::Hide)
            events << u"hide "_qs + watched->objectName();
        return false;
    }
};

QRadioButton *Option(QWidget *question, int i)
{
    static const QString names[4] = {u"OptionA"_qs, u"OptionB"_qs, u"OptionC"_qs, u"OptionD"_qs};
    return Find<QRadioButton>(question, names[i]);
}

QString ReadResults(const QString &path)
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

private:
    void pressOk(QWidget *window, const QString &button = u"Command1"_qs);
    void enterSurname(WindowSet &windows, const QString &surname);

    std::unique_ptr<PrivateHome> m_home;
};

void TestNavigation::init()
{
    m_home = std::make_unique<PrivateHome>();
    m_home->writeInstallation(u"4321"_qs, u"12345"_qs, u"7777"_qs);
}

void TestNavigation::cleanup()
{
    m_home.reset();
}

void TestNavigation::pressOk(QWidget *window, const QString &button)
{
    QTest::mouseClick(Find<QPushButton>(window, button), Qt::LeftButton);
}

void TestNavigation::enterSurname(WindowSet &windows, const QString &surname)
{
    QWidget &identification = windows.identification();
    Type(Find<QLineEdit>(&identification, u"txtФамилия"_qs), surname);
    QTest::keyClick(Find<QLineEdit>(&identification, u"txtФамилия"_qs), Qt::Key_Return);
}

void TestNavigation::examineeWayWithDefaults()
{
    WindowSet windows;
    windows.start();
    ShowHideLog log;
    QVERIFY(windows.password().isVisible());

    // Enter at once: the empty entry is the examinee's way.
    QTest::keyClick(Find<QLineEdit>(&windows.password(), u"Text1"_qs), Qt::Key_Return);
    QVERIFY(!windows.password().isVisible());
    QVERIFY(windows.identification().isVisible());
    QVERIFY(!windows.settingsExists());

    enterSurname(windows, u" Иванов "_qs);
    QuestionWindow &question = windows.question();
    log.watch(&question);
    QVERIFY(question.isVisible());
    QVERIFY(!windows.identification().isVisible());
    // The settings window was created unseen by the question window's load.
    QVERIFY(windows.settingsExists());
    QVERIFY(!windows.settings().isVisible());
    QCOMPARE(question.windowTitle(), u"Вопрос"_qs);
    QCOMPARE(question.focusWidget()->objectName(), u"CommandOK"_qs);

    // Twenty questions: answer the odd ones right and the even ones wrong.
    int right = 0;
    for (int n = 1; n <= 20; ++n) {
        QTest::keyClick(Find<QPushButton>(&question, u"CommandOK"_qs), Qt::Key_Space);
        QCOMPARE(question.windowTitle(), u"Вопрос № "_qs + QString::number(n));
        if (n == 1)
            QVERIFY(Option(&question, 0)->isChecked());
        QVERIFY(question.timer().isActive());
        const int letter = RightOption(&question);
        const int chosen = n % 2 ? letter : (letter + 1) % 4;
        Option(&question, chosen)->setChecked(true);
        right += n % 2;
    }
    ResultsWindow *results = nullptr;
    {
        log.events.clear();
        QTest::keyClick(Find<QPushButton>(&question, u"CommandOK"_qs), Qt::Key_Space);
        QVERIFY(windows.resultsExists());
        results = &windows.results();
        log.watch(results);
    }
    QVERIFY(results->isVisible());
    QVERIFY(!question.isVisible());
    QCOMPARE(Find<QLineEdit>(results, u"txtFullSumma"_qs)->text(), QString::number(right));
    QCOMPARE(Find<QLineEdit>(results, u"Bals"_qs)->text(), u"2"_qs); // 10 of 20
    QCOMPARE(results->focusWidget()->objectName(), u"CommandOK"_qs);

    // OK writes the file, then asks; No keeps the window as it was.
    SeenBox prompt;
    AnswerNextBox(prompt, QMessageBox::No);
    pressOk(results, u"CommandOK"_qs);
    QVERIFY(prompt.seen);
    QCOMPARE(prompt.text, u"Выйти из программы?"_qs);
    QCOMPARE(prompt.title, u"Тест ЗАНТ 2008"_qs);
    QCOMPARE(prompt.icon, QMessageBox::Warning);
    QCOMPARE(prompt.buttons, (QStringList{u"&Да"_qs, u"&Нет"_qs}));
    QCOMPARE(prompt.defaultButton, u"&Нет"_qs);
    QVERIFY(results->isVisible());
    QVERIFY(!windows.hasEnded());

    const QString file = m_home->resultsDirectory() + u"/Тест ЗАНТ 2008  Иванов .txt"_qs;
    const QString expected =
        u" Иванов \r\nОтветов "_qs + QString::number(right) + u"\r\nОценка 2\r\n"_qs;
    QCOMPARE(ReadResults(file), expected);

    // Enter answers the prompt's default, No; then Yes ends the program.
    SeenBox enter;
    AnswerNextBox(enter, QMessageBox::NoButton);
    pressOk(results, u"CommandOK"_qs);
    QVERIFY(enter.seen);
    QVERIFY(!windows.hasEnded());
    SeenBox yes;
    AnswerNextBox(yes, QMessageBox::Yes);
    pressOk(results, u"CommandOK"_qs);
    QVERIFY(windows.hasEnded());
    QVERIFY(!results->isVisible());
    QCOMPARE(ReadResults(file), expected);
}

void TestNavigation::administratorWayWithChangedSettings()
{
    WindowSet windows;
    windows.start();
    Type(Find<QLineEdit>(&windows.password(), u"Text1"_qs), u"4321"_qs);
    pressOk(&windows.password());
    QVERIFY(windows.settings().isVisible());
    QVERIFY(!windows.password().isVisible());

    auto *count = Find<QLineEdit>(&windows.settings(), u"txtКоличество"_qs);
    auto *time = Find<QLineEdit>(&windows.settings(), u"txtВремя"_qs);
    QCOMPARE(count->text(), u"20"_qs);
    QCOMPARE(time->text(), u"900"_qs);
    count->selectAll();
    Type(count, u"3"_qs);
    time->selectAll();
    Type(time, u"90,5"_qs);
    pressOk(&windows.settings(), u"cmdOK"_qs);
    QVERIFY(!windows.settings().isVisible());
    QVERIFY(windows.identification().isVisible());

    enterSurname(windows, u"Петров"_qs);
    QuestionWindow &question = windows.question();
    auto *ok = Find<QPushButton>(&question, u"CommandOK"_qs);
    for (int n = 1; n <= 3; ++n) {
        ok->click();
        // Every answer right.
        Option(&question, RightOption(&question))->setChecked(true);
    }
    // 90.5 s is 90 s: the first tick shows 01:30.
    question.tick();
    QCOMPARE(Find<QLabel>(&question, u"Label2"_qs)->text(), u"01:30"_qs);
    ok->click();
    QVERIFY(!question.isVisible());
    QCOMPARE(Find<QLineEdit>(&windows.results(), u"txtFullSumma"_qs)->text(), u"3"_qs);
    QCOMPARE(Find<QLineEdit>(&windows.results(), u"Bals"_qs)->text(), u"5"_qs);
}

void TestNavigation::refusalsKeepTheWindowAsItWas()
{
    WindowSet windows;
    windows.start();
    auto *entry = Find<QLineEdit>(&windows.password(), u"Text1"_qs);

    // A blank after the password is another entry; refused twice alike.
    Type(entry, u"4321 "_qs);
    for (int attempt = 0; attempt < 2; ++attempt) {
        SeenBox box;
        AnswerNextBox(box, QMessageBox::Ok);
        QTest::keyClick(entry, Qt::Key_Return);
        QVERIFY(box.seen);
        QCOMPARE(box.text, u"Неверный пароль!"_qs);
        QCOMPARE(box.title, u"Тест ЗАНТ 2008"_qs);
        QCOMPARE(box.icon, QMessageBox::Warning);
        QCOMPARE(box.buttons.size(), 1);
        QVERIFY(windows.password().isVisible());
        QCOMPARE(entry->text(), u"4321 "_qs);
    }
    entry->clear();
    Type(entry, u"4321"_qs);
    QTest::keyClick(entry, Qt::Key_Return);
    QVERIFY(windows.settings().isVisible());

    auto *count = Find<QLineEdit>(&windows.settings(), u"txtКоличество"_qs);
    count->selectAll();
    Type(count, u"112"_qs);
    SeenBox tooMany;
    AnswerNextBox(tooMany, QMessageBox::Ok);
    pressOk(&windows.settings(), u"cmdOK"_qs);
    QCOMPARE(tooMany.text, u"Количество вопросов не может быть больше 111"_qs);
    QVERIFY(windows.settings().isVisible());
    QCOMPARE(count->text(), u"112"_qs);

    count->selectAll();
    Type(count, u"111"_qs);
    pressOk(&windows.settings(), u"cmdOK"_qs);
    QVERIFY(windows.identification().isVisible());

    SeenBox noSurname;
    AnswerNextBox(noSurname, QMessageBox::Ok);
    pressOk(&windows.identification());
    QCOMPARE(noSurname.text, u"Введите фамилию!"_qs);
    QVERIFY(windows.identification().isVisible());
    QVERIFY(!windows.questionExists());
}

void TestNavigation::passwordChange_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("storesNewPassword");

    QTest::newRow("right code") << u"12345"_qs << true;
    QTest::newRow("right code with a leading zero") << u"012345"_qs << true;
    QTest::newRow("wrong code") << u"54321"_qs << false;
    QTest::newRow("empty code") << QString() << false;
}

void TestNavigation::passwordChange()
{
    QFETCH(QString, code);
    QFETCH(bool, storesNewPassword);

    WindowSet windows;
    windows.start();
    Type(Find<QLineEdit>(&windows.password(), u"Text1"_qs), u"4321"_qs);
    pressOk(&windows.password());

    // The button below the client area: Tab, Tab, Tab from the count, Space.
    SettingsWindow &settings = windows.settings();
    auto *count = Find<QLineEdit>(&settings, u"txtКоличество"_qs);
    QCOMPARE(settings.focusWidget(), count);
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(settings.focusWidget(), Qt::Key_Tab);
    QCOMPARE(settings.focusWidget()->objectName(), u"Command1"_qs);
    QTest::keyClick(settings.focusWidget(), Qt::Key_Space);
    QVERIFY(!settings.isVisible());
    QVERIFY(windows.newPassword().isVisible());

    Type(Find<QLineEdit>(&windows.newPassword(), u"txtСмена"_qs), u"новый1"_qs);
    QTest::keyClick(Find<QLineEdit>(&windows.newPassword(), u"txtСмена"_qs), Qt::Key_Return);
    QVERIFY(windows.confirmation().isVisible());

    auto *codeBox = Find<QLineEdit>(&windows.confirmation(), u"Text1"_qs);
    Type(codeBox, code);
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
    QCOMPARE(VerifyPasswordRecord(record, QByteArrayView(u"новый1"_qs.toUtf8())),
             storesNewPassword);
    QCOMPARE(VerifyPasswordRecord(record, "7777"), !storesNewPassword);
}

void TestNavigation::endByClockHidesThenShows()
{
    WindowSet windows;
    windows.start();
    Type(Find<QLineEdit>(&windows.password(), u"Text1"_qs), u"4321"_qs);
    pressOk(&windows.password());
    auto *time = Find<QLineEdit>(&windows.settings(), u"txtВремя"_qs);
    time->selectAll();
    Type(time, u"2"_qs);
    pressOk(&windows.settings(), u"cmdOK"_qs);
    enterSurname(windows, u"Сидоров"_qs);

    QuestionWindow &question = windows.question();
    auto *clock = Find<QLabel>(&question, u"Label2"_qs);
    QVERIFY(clock->text().isEmpty());
    QVERIFY(!question.timer().isActive());
    Find<QPushButton>(&question, u"CommandOK"_qs)->click();
    // The right option marked but never confirmed does not count.
    Option(&question, RightOption(&question))->setChecked(true);

    ShowHideLog log;
    log.watch(&question);
    question.tick();
    QCOMPARE(clock->text(), u"00:02"_qs);
    question.tick();
    QCOMPARE(clock->text(), u"00:01"_qs);
    QVERIFY(question.isVisible());
    question.tick();
    QCOMPARE(clock->text(), u"00:00"_qs);
    QVERIFY(!question.isVisible());
    QVERIFY(windows.results().isVisible());
    QCOMPARE(log.events.first(), u"hide Тест"_qs);
    QCOMPARE(Find<QLineEdit>(&windows.results(), u"txtFullSumma"_qs)->text(), u"0"_qs);
    QCOMPARE(Find<QLineEdit>(&windows.results(), u"Bals"_qs)->text(), u"2"_qs);
}

void TestNavigation::resultsThatCannotBeWrittenAreNotLost()
{
    QVERIFY(QDir(m_home->resultsDirectory()).removeRecursively());

    WindowSet windows;
    windows.start();
    QTest::keyClick(Find<QLineEdit>(&windows.password(), u"Text1"_qs), Qt::Key_Return);
    enterSurname(windows, u"Кузнецов"_qs);
    auto *ok = Find<QPushButton>(&windows.question(), u"CommandOK"_qs);
    for (int n = 0; n <= 20; ++n)
        ok->click();
    ResultsWindow &results = windows.results();

    SeenBox failure;
    AnswerNextBox(failure, QMessageBox::Ok);
    pressOk(&results, u"CommandOK"_qs);
    QVERIFY(failure.seen);
    QVERIFY(failure.text.contains(u"Кузнецов"_qs));
    QVERIFY(results.isVisible());
    QVERIFY(!windows.hasEnded());

    // Once the folder is back, the same OK writes it and asks.
    QVERIFY(QDir().mkpath(m_home->resultsDirectory()));
    SeenBox prompt;
    AnswerNextBox(prompt, QMessageBox::Yes);
    pressOk(&results, u"CommandOK"_qs);
    QCOMPARE(prompt.text, u"Выйти из программы?"_qs);
    QVERIFY(windows.hasEnded());
    QVERIFY(QFile::exists(m_home->resultsDirectory() + u"/Тест ЗАНТ 2008 Кузнецов.txt"_qs));
}

void TestNavigation::withoutInstallationAdministratorIsRefused()
{
    m_home->removeInstallation();
    WindowSet windows;
    windows.start();
    Type(Find<QLineEdit>(&windows.password(), u"Text1"_qs), u"4321"_qs);
    SeenBox box;
    AnswerNextBox(box, QMessageBox::Ok);
    pressOk(&windows.password());
    QCOMPARE(box.text, u"Неверный пароль!"_qs);

    Find<QLineEdit>(&windows.password(), u"Text1"_qs)->clear();
    pressOk(&windows.password());
    QVERIFY(windows.identification().isVisible());
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    zant::SetApplicationIdentity();
    zant::ui::PrepareApplication(app);
    TestNavigation test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_navigation.moc"
