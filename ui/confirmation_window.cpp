#include "confirmation_window.h"

#include "controls.h"
#include "look.h"
#include "off_thread.h"
#include "password_change.h"
#include "secret_box.h"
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
    prepareSecretBox(m_entry);
    QPushButton *ok =
        makeButton(this, {u"Command1", 1680, 960, 1215, 495}, kOkCaption, Default::Yes);
    // "Подвердите", with the letter missing, is the window's caption as the
    // examinee has always seen it: kept exactly, not a typo to mend.
    makeLabel(this, {u"Label1", 120, 240, 2895, 375}, u"Подвердите пароль"_s)->setBuddy(m_entry);
    setTabOrder(m_entry, ok);
    m_entry->setFocus();

    connect(ok, &QPushButton::clicked, this, &ConfirmationWindow::pressOk);
}

void ConfirmationWindow::pressOk()
{
    // The administrator is not told whether the code matched; only a file
    // that could not be written is reported. The window then stays, so OK
    // can be pressed again once the file's folder is mended, as in the
    // results window: the code is typed again (its box is emptied at every
    // press), and the new password waits here until the change is written.
    // Without a fallback record no attempt can succeed in this run, so the
    // way goes on to the surname after the message. The hashes run off the
    // window thread, on copies the work owns.
    if (m_checking)
        return;
    // A copy of its own for the work, which may outlive this window.
    SecretText newPassword(m_newPassword.view());
    SecretText code = takeSecret(m_entry);
    m_checking = true;
    const std::optional<Expected<>> outcome =
        waitOffWindowThread([installation = m_windows.installation(),
                             newPassword = std::move(newPassword), code = std::move(code)] {
            return passwordChange(newPassword.view(), code.view(), installation);
        });
    m_checking = false;
    if (!outcome || m_windows.hasEnded())
        return;
    const Expected<> &change = *outcome;
    if (!change) {
        showMessage(this, change.error());
        if (passwordChangePossible(m_windows.installation()))
            return;
    }
    m_newPassword.wipe();
    m_windows.passwordChangeDone();
}

} // namespace zant::ui
