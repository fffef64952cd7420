#include "confirmation_window.h"

#include "admin/password_change.h"
#include "controls.h"
#include "look.h"
#include "off_thread.h"
#include "seat/server_sitting.h"
#include "secret_box.h"
#include "server/seat_calls.h"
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

namespace {

// The change with a classroom server: the server checks the code and keeps
// the record; the password file here gets the record the server chose, as
// without a server.
Expected<> changeOnServer(const QString &conninfo, const QString &path, const QByteArray &grant,
                          const SecretText &newPassword, const SecretText &code)
{
    Expected<std::unique_ptr<server::Connection>> opened = server::Connection::open(conninfo);
    if (!opened)
        return Failure{seatMessage(opened.error())};
    server::SeatCalls calls(*opened.value());
    std::optional<QString> digits = codePlainDigits(code.view());
    const Expected<QString> record = calls.changePassword(grant, newPassword.view(), digits);
    if (digits)
        wipeBuffer(*digits);
    if (!record)
        return Failure{seatMessage(record.error())};
    return writePasswordRecord(path, record.value().toUtf8());
}

} // namespace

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
        m_windows.usesServer()
            ? waitOffWindowThread([conninfo = m_windows.installation().server,
                                   path = m_windows.installation().passwordFilePath,
                                   grant = m_windows.serverGrant(),
                                   newPassword = std::move(newPassword),
                                   code = std::move(code)]() mutable {
                  Expected<> changed = changeOnServer(conninfo, path, grant, newPassword, code);
                  grant.fill('\0');
                  return changed;
              })
            : waitOffWindowThread([installation = m_windows.installation(),
                                   newPassword = std::move(newPassword), code = std::move(code)] {
                  return passwordChange(newPassword.view(), code.view(), installation);
              });
    m_checking = false;
    if (!outcome || m_windows.hasEnded())
        return;
    const Expected<> &change = *outcome;
    if (!change) {
        showMessage(this, change.error());
        if (m_windows.usesServer() || passwordChangePossible(m_windows.installation()))
            return;
    }
    m_newPassword.wipe();
    m_windows.passwordChangeDone();
}

} // namespace zant::ui
