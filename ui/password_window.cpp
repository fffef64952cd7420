#include "password_window.h"

#include "admin/access_gate.h"
#include "admin/installation.h"
#include "admin/messages.h"
#include "controls.h"
#include "look.h"
#include "off_thread.h"
#include "seat/server_sitting.h"
#include "secret_box.h"
#include "server/seat_calls.h"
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
    // The seat's program without a server lets nobody in: it scores nothing.
    if (m_windows.refuseWithoutServer(this))
        return;
    // A refused entry stays in the box, so that OK refuses it again; the box
    // is wiped when the window is left. The hash runs off the window thread,
    // which goes on painting and serving a logout meanwhile.
    SecretText entry = readSecret(m_entry);
    if (m_windows.usesServer()) {
        askServer(std::move(entry));
        return;
    }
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

void PasswordWindow::askServer(SecretText entry)
{
    // The server judges the entry; the seat holds no record. The empty entry
    // is the examinee's, and the server is asked only whether the exam is
    // open: a closed one starts no test. The administrator goes on to the
    // settings whatever the exam's state; its first press says it is closed.
    // The call runs off the window thread, as the hash does.
    using Answer = Expected<std::optional<QByteArray>>;
    const bool examinee = entry.isEmpty();
    m_checking = true;
    std::optional<Answer> answer = waitOffWindowThread([conninfo = m_windows.installation().server,
                                                        entry = std::move(entry)]() -> Answer {
        Expected<std::unique_ptr<server::Connection>> opened = server::Connection::open(conninfo);
        if (!opened)
            return Failure{opened.error()};
        server::SeatCalls calls(*opened.value());
        if (entry.isEmpty()) {
            const Expected<bool> open = calls.examOpen();
            if (!open)
                return Failure{open.error()};
            if (!open.value())
                return Failure{server::examClosedMessage()};
            return std::optional<QByteArray>();
        }
        return calls.checkPassword(entry.view());
    });
    m_checking = false;
    if (!answer || m_windows.hasEnded())
        return;
    if (!*answer) {
        // No test starts: the examinee reads why and asks the teacher.
        showMessage(this, seatMessage(answer->error()));
        return;
    }
    if (examinee) {
        m_windows.passwordAccepted(GateOutcome::Examinee);
        return;
    }
    if (!answer->value()) {
        showMessage(this, kWrongPassword.toString());
        return;
    }
    m_windows.serverGranted(*answer->value());
    answer->value()->fill('\0');
    m_windows.passwordAccepted(GateOutcome::Administrator);
}

void PasswordWindow::hideEvent(QHideEvent *event)
{
    // Left: what was typed is wiped with the box's buffer and history.
    if (!event->spontaneous())
        static_cast<void>(takeSecret(m_entry));
    ProgramWindow::hideEvent(event);
}

} // namespace zant::ui
