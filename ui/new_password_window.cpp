#include "new_password_window.h"

#include "controls.h"
#include "look.h"
#include "secret_box.h"
#include "window_set.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace zant::ui {

NewPasswordWindow::NewPasswordWindow(WindowSet &windows)
    : ProgramWindow(u"Смена_пароля", programTitle(), 4425, 1560)
    , m_windows(windows)
{
    m_entry = makeEntry(this, {u"txtСмена", 2640, 120, 1695, 495}, Entry::Masked);
    prepareSecretBox(m_entry);
    QPushButton *ok =
        makeButton(this, {u"Command1", 1680, 960, 1215, 495}, kOkCaption, Default::Yes);
    makeLabel(this, {u"Label1", 120, 240, 2295, 375}, u"Введите пароль"_s)->setBuddy(m_entry);
    setTabOrder(m_entry, ok);
    m_entry->setFocus();

    // The box is emptied at once; the text goes on in a secret of its own.
    connect(ok, &QPushButton::clicked, this,
            [this] { m_windows.newPasswordEntered(takeSecret(m_entry)); });
}

} // namespace zant::ui
