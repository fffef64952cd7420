#include "identification_window.h"

#include "admin/checks.h"
#include "controls.h"
#include "look.h"
#include "window_set.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace zant::ui {

IdentificationWindow::IdentificationWindow(WindowSet &windows)
    : ProgramWindow(u"Идентификация", programTitle(), 4680, 2250)
    , m_windows(windows)
{
    QLabel *caption = makeLabel(this, {u"lblФамилия", 120, 360, 4335, 495},
                                u"Введите Вашу фамилию"_s, Qt::AlignHCenter | Qt::AlignTop);
    m_surname = makeEntry(this, {u"txtФамилия", 120, 1080, 4455, 495}, Entry::Centred);
    caption->setBuddy(m_surname);
    // The sitting holds the surname as typed, every change at once.
    connect(m_surname, &QLineEdit::textChanged, this,
            [&sitting = m_windows.sitting()](const QString &text) { sitting.setSurname(text); });
    QPushButton *ok =
        makeButton(this, {u"Command1", 1800, 1680, 1215, 495}, kOkCaption, Default::Yes);
    setTabOrder(m_surname, ok);
    m_surname->setFocus();

    connect(ok, &QPushButton::clicked, this, &IdentificationWindow::pressOk);

    // Now, before the question window and the code page are loaded, while
    // the program holds little.
    prepareMessageIcon();
}

void IdentificationWindow::pressOk()
{
    const Expected<> check = surnameCheck(m_surname->text());
    if (!check) {
        showMessage(this, check.error());
        return;
    }
    m_windows.surnameAccepted();
}

} // namespace zant::ui
