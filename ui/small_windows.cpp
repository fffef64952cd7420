#include "small_windows.h"

#include "access_gate.h"
#include "checks.h"
#include "controls.h"
#include "installation.h"
#include "look.h"
#include "messages.h"
#include "password_change.h"
#include "question_window.h"
#include "window_set.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace zant::ui {

namespace {

const QString kOk = u"&OK"_s;

} // namespace

// --- Пароль ---------------------------------------------------------------

PasswordWindow::PasswordWindow(WindowSet &windows)
    : ProgramWindow(u"Пароль", programTitle(), 4485, 1620)
    , m_windows(windows)
{
    m_entry = makeEntry(this, {u"Text1", 2640, 120, 1695, 495}, Entry::Masked);
    makeLabel(this, {u"Label1", 120, 240, 2295, 375}, u"Введите пароль"_s);
    m_ok = makeButton(this, {u"Command1", 1680, 960, 1215, 495}, kOk, Default::Yes);
    setTabOrder(m_entry, m_ok);
    m_entry->setFocus();

    // The load: the administrator's password record is made ready. Nothing is
    // hashed until a non-empty entry is confirmed.
    const Installation &installation = m_windows.installation();
    m_gate = std::make_unique<AccessGate>(installation.adminRecord);
    // Said once, on standard error: what keeps the administrator out, and
    // what would spoil a password change.
    for (const QString &line : QStringList{installation.problem} + installation.warnings) {
        if (!line.isEmpty())
            std::fprintf(stderr, "zant-test: %s\n", qUtf8Printable(line));
    }

    connect(m_ok, &QPushButton::clicked, this, &PasswordWindow::pressOk);
}

PasswordWindow::~PasswordWindow() = default;

void PasswordWindow::pressOk()
{
    switch (m_gate->judge(m_entry->text())) {
    case GateOutcome::Refused:
        showMessage(this, kWrongPassword.toString());
        break;
    case GateOutcome::Examinee:
        hide();
        m_windows.identification().show();
        break;
    case GateOutcome::Administrator:
        hide();
        m_windows.settings().show();
        break;
    }
}

// --- Коррекция ------------------------------------------------------------

SettingsWindow::SettingsWindow(WindowSet &windows)
    : ProgramWindow(u"Коррекция", programTitle(), 4665, 1905)
    , m_windows(windows)
{
    makeLabel(this, {u"Label1", 120, 120, 3495, 495}, u"Количество вопросов"_s);
    makeLabel(this, {u"Label2", 120, 720, 3495, 495}, u"Время на обдумывание, с"_s);
    m_count = makeEntry(this, {u"txtКоличество", 3840, 120, 735, 495}, Entry::Centred, u"20"_s);
    m_time = makeEntry(this, {u"txtВремя", 3840, 720, 735, 495}, Entry::Centred, u"900"_s);
    QPushButton *ok = makeButton(this, {u"cmdOK", 1725, 1320, 1215, 495}, kOk, Default::No);
    // Below the bottom edge of the client area: it cannot be seen or
    // clicked, only reached with Tab and pressed with Space.
    QPushButton *change =
        makeButton(this, {u"Command1", 120, 1920, 4455, 495}, u"Смена пароля"_s, Default::No);
    setTabOrder(m_count, m_time);
    setTabOrder(m_time, ok);
    setTabOrder(ok, change);
    m_count->setFocus();

    connect(ok, &QPushButton::clicked, this, &SettingsWindow::pressOk);
    connect(change, &QPushButton::clicked, this, &SettingsWindow::pressPasswordChange);
}

QString SettingsWindow::questionCountText() const
{
    return m_count->text();
}

QString SettingsWindow::timeLimitText() const
{
    return m_time->text();
}

bool SettingsWindow::settingsAccepted()
{
    const CheckResult check = settingsCheck(m_count->text(), m_time->text());
    if (!check.accepted)
        showMessage(this, check.message);
    return check.accepted;
}

void SettingsWindow::pressOk()
{
    if (!settingsAccepted())
        return;
    hide();
    m_windows.identification().show();
}

void SettingsWindow::pressPasswordChange()
{
    // The way through the password change never comes back here, so the
    // settings are checked before they are left behind.
    if (!settingsAccepted())
        return;
    hide();
    m_windows.newPassword().show();
}

// --- Смена_пароля ---------------------------------------------------------

NewPasswordWindow::NewPasswordWindow(WindowSet &windows)
    : ProgramWindow(u"Смена_пароля", programTitle(), 4425, 1560)
    , m_windows(windows)
{
    m_entry = makeEntry(this, {u"txtСмена", 2640, 120, 1695, 495}, Entry::Masked);
    QPushButton *ok = makeButton(this, {u"Command1", 1680, 960, 1215, 495}, kOk, Default::Yes);
    makeLabel(this, {u"Label1", 120, 240, 2295, 375}, u"Введите пароль"_s);
    setTabOrder(m_entry, ok);
    m_entry->setFocus();

    connect(ok, &QPushButton::clicked, this, [this] {
        hide();
        m_windows.confirmation().show();
    });
}

QString NewPasswordWindow::newPasswordText() const
{
    return m_entry->text();
}

// --- Подтверждение --------------------------------------------------------

ConfirmationWindow::ConfirmationWindow(WindowSet &windows)
    : ProgramWindow(u"Подтверждение", programTitle(), 4680, 1545)
    , m_windows(windows)
{
    m_entry = makeEntry(this, {u"Text1", 3000, 120, 1575, 495}, Entry::Masked);
    QPushButton *ok = makeButton(this, {u"Command1", 1680, 960, 1215, 495}, kOk, Default::Yes);
    makeLabel(this, {u"Label1", 120, 240, 2895, 375}, u"Подвердите пароль"_s);
    setTabOrder(m_entry, ok);
    m_entry->setFocus();

    connect(ok, &QPushButton::clicked, this, &ConfirmationWindow::pressOk);
}

void ConfirmationWindow::pressOk()
{
    // The administrator is not told whether the code matched; only a file
    // that could not be written is reported, and the way goes on.
    const ChangeResult change = passwordChange(m_windows.newPassword().newPasswordText(),
                                               m_entry->text(), m_windows.installation());
    if (!change.written)
        showMessage(this, change.error);
    hide();
    m_windows.identification().show();
}

// --- Идентификация --------------------------------------------------------

IdentificationWindow::IdentificationWindow(WindowSet &windows)
    : ProgramWindow(u"Идентификация", programTitle(), 4680, 2250)
    , m_windows(windows)
{
    makeLabel(this, {u"lblФамилия", 120, 360, 4335, 495}, u"Введите Вашу фамилию"_s,
              Qt::AlignHCenter | Qt::AlignTop);
    m_surname = makeEntry(this, {u"txtФамилия", 120, 1080, 4455, 495}, Entry::Centred);
    QPushButton *ok = makeButton(this, {u"Command1", 1800, 1680, 1215, 495}, kOk, Default::Yes);
    setTabOrder(m_surname, ok);
    m_surname->setFocus();

    connect(ok, &QPushButton::clicked, this, &IdentificationWindow::pressOk);
}

QString IdentificationWindow::surnameText() const
{
    return m_surname->text();
}

void IdentificationWindow::pressOk()
{
    const CheckResult check = surnameCheck(m_surname->text());
    if (!check.accepted) {
        showMessage(this, check.message);
        return;
    }
    // Showing the question window creates and loads it first.
    m_windows.question().show();
    hide();
}

} // namespace zant::ui
