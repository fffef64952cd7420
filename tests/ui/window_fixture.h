#pragma once

// What the window tests share: a private home for every run, an installation
// in it, typing Cyrillic text, and answering the modal boxes that a press
// opens.

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

using namespace Qt::StringLiterals;

namespace zant::test {

// Points HOME and the XDG folders at a temporary folder, so nothing a test
// does reaches the real home; writes an installation there.
class PrivateHome
{
public:
    PrivateHome();

    QString path() const { return m_dir.path(); }
    QString resultsDirectory() const { return m_dir.filePath(u"results"_s); }
    QString passwordFile() const { return m_dir.filePath(u"data/zant-test/Топ.txt"_s); }

    // An installation with the given secrets (made with cheap hash limits:
    // what is tested here is the way through the windows, not the hash).
    // The test's settings texts too, when given.
    void writeInstallation(const QString &adminPassword, const QString &code,
                           const QString &fallback, const QString &questionCount = {},
                           const QString &timeLimit = {});
    void removeInstallation();

private:
    QTemporaryDir m_dir;
};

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
inline void answerNextBox(SeenBox &seen, QMessageBox::StandardButton answer)
{
    QTimer::singleShot(0, [&seen, answer] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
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

} // namespace zant::test
