#pragma once

// What the window tests share: the private home (tests/support), typing
// Cyrillic text, answering the modal boxes that a press opens, the names of
// the controls, and the steps of the examinee's and the administrator's
// ways.

#include "admin/app_identity.h"
#include "tests/support/private_home.h"
#include "ui/look.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <functional>

using namespace Qt::StringLiterals;

namespace zant::ui {
class QuestionWindow;
class WindowSet;
} // namespace zant::ui

namespace zant::test {

// The controls' object names, as the windows give them; written here once,
// not taken from the windows, so that a window that renames one fails.
namespace control {
inline const QString kPasswordEntry = u"Text1"_s;
inline const QString kPasswordOk = u"Command1"_s;
inline const QString kCountEntry = u"txtКоличество"_s;
inline const QString kTimeEntry = u"txtВремя"_s;
inline const QString kSettingsOk = u"cmdOK"_s;
inline const QString kPasswordChange = u"Command1"_s;
inline const QString kNewPasswordEntry = u"txtСмена"_s;
inline const QString kNewPasswordOk = u"Command1"_s;
inline const QString kConfirmationEntry = u"Text1"_s;
inline const QString kConfirmationOk = u"Command1"_s;
inline const QString kSurnameEntry = u"txtФамилия"_s;
inline const QString kIdentificationOk = u"Command1"_s;
inline const QString kQuestionText = u"Вопрос1"_s;
inline const QString kOptionTexts[4] = {u"txtA"_s, u"txtB"_s, u"txtC"_s, u"txtD"_s};
inline const QString kOptionButtons[4] = {u"OptionA"_s, u"OptionB"_s, u"OptionC"_s, u"OptionD"_s};
inline const QString kClock = u"Label2"_s;
inline const QString kQuestionOk = u"CommandOK"_s;
inline const QString kScoreBox = u"txtFullSumma"_s;
inline const QString kGradeBox = u"Bals"_s;
inline const QString kResultsOk = u"CommandOK"_s;
} // namespace control

// Types text into a widget one character at a time, as a keyboard would;
// QTest::keyClicks only takes Latin-1.
inline void type(QWidget *widget, const QString &text)
{
    for (QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// What a modal box showed.
struct SeenBox
{
    bool seen = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    QString defaultButton;
};

// Answers the next modal box with the button whose role is given (or with
// Return for the default button when role is Invalid) and records it.
inline void answerNextBox(SeenBox &seen, QMessageBox::StandardButton answer, int afterMs = 0)
{
    QTimer::singleShot(afterMs, [&seen, answer] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            // A press that waits for a hash off the window thread runs an
            // event loop of its own when the hash takes long (a loaded
            // machine): the box comes after it, so look again then.
            if (QThread::currentThread()->loopLevel() > 0)
                answerNextBox(seen, answer, 5);
            return;
        }
        seen.seen = true;
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        for (QAbstractButton *b : box->buttons())
            seen.buttons << b->text();
        if (QPushButton *d = box->defaultButton())
            seen.defaultButton = d->text();
        if (answer == QMessageBox::NoButton)
            QTest::keyClick(box, Qt::Key_Return);
        else
            box->button(answer)->click();
    });
}

// The option (0 for A to 3 for D) whose text is the right answer of the
// entry the question window shows, looked up in the full content.
int rightOption(QWidget *question);

template <typename T> T *find(QWidget *window, const QString &name)
{
    T *child = window->findChild<T *>(name);
    if (!child)
        qFatal("no control %s in %s", qUtf8Printable(name), qUtf8Printable(window->objectName()));
    return child;
}

// The steps of the two ways through the windows, as a user takes them. The
// windows must have been started (WindowSet::start).

// The administrator's password typed into the password window and OK
// pressed; the settings window shows.
void logInAsAdministrator(ui::WindowSet &windows, const QString &password = u"4321"_s);

// From the password window to the question window, before its first press.
// With a count or a time limit the administrator's way, those typed over the
// settings; without either the examinee's way (Enter on the empty entry).
// Then the surname typed and Enter pressed. Gives the question window.
ui::QuestionWindow &startTest(ui::WindowSet &windows, const QString &surname,
                              const QString &count = {}, const QString &time = {});

// The question window's OK pressed with the right or a wrong option marked
// for the question shown: it scores that question and shows the next one.
enum class Answer
{
    Right,
    Wrong
};
void answer(ui::QuestionWindow &question, Answer given);

} // namespace zant::test

// main() of a window test: a QApplication with the program's identity and
// look, then the test object's slots.
#define ZANT_WINDOW_TEST_MAIN(TestObject)                                                          \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        QApplication app(argc, argv);                                                              \
        zant::setApplicationIdentity();                                                            \
        zant::ui::prepareApplication(app);                                                         \
        TestObject test;                                                                           \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
