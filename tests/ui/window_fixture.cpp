#include "window_fixture.h"

#include "bank/bank_content.h"
#include "ui/identification_window.h"
#include "ui/password_window.h"
#include "ui/question_window.h"
#include "ui/settings_window.h"
#include "ui/window_set.h"

#include <QRadioButton>
#include <QTextEdit>

using namespace Qt::StringLiterals;

namespace zant::test {

int rightOption(QWidget *question)
{
    static const QuestionBank bank = [] {
        QuestionBank full;
        buildQuestionBank(full);
        return full;
    }();
    const QString shown[5] = {
        find<QTextEdit>(question, control::kQuestionText)->toPlainText(),
        find<QTextEdit>(question, control::kOptionTexts[0])->toPlainText(),
        find<QTextEdit>(question, control::kOptionTexts[1])->toPlainText(),
        find<QTextEdit>(question, control::kOptionTexts[2])->toPlainText(),
        find<QTextEdit>(question, control::kOptionTexts[3])->toPlainText(),
    };
    for (qsizetype p = 0; p < bank.size(); ++p) {
        const BankEntry e = bank.entryAt(p);
        if (e.question == shown[0] && e.optionA == shown[1] && e.optionB == shown[2] &&
            e.optionC == shown[3] && e.optionD == shown[4]) {
            const QString options[4] = {e.optionA, e.optionB, e.optionC, e.optionD};
            for (int i = 0; i < 4; ++i) {
                if (options[i] == e.answer)
                    return i;
            }
        }
    }
    qFatal("the displayed entry is not in the bank");
}

void logInAsAdministrator(ui::WindowSet &windows, const QString &password)
{
    ui::PasswordWindow &window = windows.password();
    type(find<QLineEdit>(&window, control::kPasswordEntry), password);
    QTest::mouseClick(find<QPushButton>(&window, control::kPasswordOk), Qt::LeftButton);
}

ui::QuestionWindow &startTest(ui::WindowSet &windows, const QString &surname, const QString &count,
                              const QString &time)
{
    if (count.isEmpty() && time.isEmpty()) {
        QTest::keyClick(find<QLineEdit>(&windows.password(), control::kPasswordEntry),
                        Qt::Key_Return);
    } else {
        logInAsAdministrator(windows);
        ui::SettingsWindow &settings = windows.settings();
        for (const auto &[name, text] :
             {std::pair(control::kCountEntry, count), std::pair(control::kTimeEntry, time)}) {
            if (text.isEmpty())
                continue;
            auto *entry = find<QLineEdit>(&settings, name);
            entry->selectAll();
            type(entry, text);
        }
        QTest::mouseClick(find<QPushButton>(&settings, control::kSettingsOk), Qt::LeftButton);
    }
    auto *entry = find<QLineEdit>(&windows.identification(), control::kSurnameEntry);
    type(entry, surname);
    QTest::keyClick(entry, Qt::Key_Return);
    return windows.question();
}

void answer(ui::QuestionWindow &question, Answer given)
{
    const int right = rightOption(&question);
    const int marked = given == Answer::Right ? right : (right + 1) % 4;
    find<QRadioButton>(&question, control::kOptionButtons[marked])->setChecked(true);
    QTest::keyClick(find<QPushButton>(&question, control::kQuestionOk), Qt::Key_Space);
}

} // namespace zant::test
