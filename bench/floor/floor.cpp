// The floor for the start-up and memory figures: the least a Qt Widgets
// program that shows a password-like window costs. One bare QDialog with a
// QLabel, a QLineEdit and a QPushButton, no style, font, translation or
// settings of its own. It stays until it is killed, like the real program
// waits for its examinee.

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);

    QDialog dialog;
    dialog.setWindowTitle(u"floor"_s);
    auto *label = new QLabel(u"Label"_s, &dialog);
    label->setGeometry(8, 16, 153, 25);
    auto *entry = new QLineEdit(&dialog);
    entry->setGeometry(176, 8, 113, 33);
    auto *button = new QPushButton(u"OK"_s, &dialog);
    button->setGeometry(112, 64, 81, 33);
    dialog.setFixedSize(299, 108);
    dialog.show();

    return QApplication::exec();
}
