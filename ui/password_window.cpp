#include "password_window.h"

#include "access_gate.h"
#include "controls.h"
#include "installation.h"
#include "look.h"
#include "messages.h"
#include "off_thread.h"
#include "secret_box.h"
#include "window_set.h"

#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace zant::ui {

PasswordWindow::PasswordWindow(WindowSet &windows)
    : ProgramWindow(u"Пароль", programTitle(), 4485, 1620)
    , m_windows(windows)
{
    m_entry = makeEntry(this, {u"Text1", 2640, 120, 1695, 495}, Entry::Masked);
    prepareSecretBox(m_entry);
    // Each label names its box for a screen reader too.
    makeLabel(this, {u"Label1", 120, 240, 2295, 375}, u"Введите пароль"_s)->setBuddy(m_entry);
    m_ok = makeButton(this, {u"Command1", 1680, 960, 1215, 495}, kOkCaption, Default::Yes);
    setTabOrder(m_entry, m_ok);
    m_entry->setFocus();

    // The administrator's password record is made ready. Nothing is
    // hashed until a non-empty entry is confirmed.
    const Installation &installation = m_windows.installation();
    m_gate = std::make_unique<AccessGate>(installation.adminRecord);

    connect(m_ok, &QPushButton::clicked, this, &PasswordWindow::pressOk);
}

PasswordWindow::~PasswordWindow() = default;

void PasswordWindow::pressOk()
{
    // A press while the entry is being checked is not a second entry.
    if (m_checking)
        return;
    // A refused entry stays in the box, so that OK refuses it again; the box
    // is wiped when the window is left. The hash runs off the window thread,
    // which goes on painting and serving a logout meanwhile.
    SecretText entry = readSecret(m_entry);
    m_checking = true;
    const std::optional<GateOutcome> outcome = waitOffWindowThread(
        [gate = *m_gate, entry = std::move(entry)] { return gate.judge(entry); });
    m_checking = false;
    if (!outcome || m_windows.hasEnded())
        return;
    switch (*outcome) {
    case GateOutcome::Refused:
        showMessage(this, kWrongPassword.toString());
        break;
    case GateOutcome::Examinee:
    case GateOutcome::Administrator:
        m_windows.passwordAccepted(*outcome);
        break;
    }
}

void PasswordWindow::hideEvent(QHideEvent *event)
{
    // Left: what was typed is wiped with the box's buffer and history.
    if (!event->spontaneous())
        static_cast<void>(takeSecret(m_entry));
    ProgramWindow::hideEvent(event);
}

} // namespace zant::ui
