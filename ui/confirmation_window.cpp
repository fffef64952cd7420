#include "confirmation_window.h"

#include "controls.h"
#include "identification_window.h"
#include "look.h"
#include "new_password_window.h"
#include "password_change.h"
#include "window_set.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace zant::ui {

ConfirmationWindow::ConfirmationWindow(WindowSet &windows)
    : ProgramWindow(u"Подтверждение", programTitle(), 4680, 1545)
    , m_windows(windows)
{
    m_entry = makeEntry(this, {u"Text1", 3000, 120, 1575, 495}, Entry::Masked);
    QPushButton *ok =
        makeButton(this, {u"Command1", 1680, 960, 1215, 495}, kOkCaption, Default::Yes);
    makeLabel(this, {u"Label1", 120, 240, 2895, 375}, u"Подвердите пароль"_s)->setBuddy(m_entry);
    setTabOrder(m_entry, ok);
    m_entry->setFocus();

    connect(ok, &QPushButton::clicked, this, &ConfirmationWindow::pressOk);
}

void ConfirmationWindow::pressOk()
{
    // The administrator is not told whether the code matched; only a file
    // that could not be written is reported, and the way goes on.
    const Expected<> change = passwordChange(m_windows.newPassword().newPasswordText(),
                                             m_entry->text(), m_windows.installation());
    if (!change)
        showMessage(this, change.error());
    hide();
    m_windows.identification().show();
}

} // namespace zant::ui
