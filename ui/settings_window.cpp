#include "settings_window.h"

#include "admin/checks.h"
#include "admin/installation.h"
#include "controls.h"
#include "look.h"
#include "window_set.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace zant::ui {

SettingsWindow::SettingsWindow(WindowSet &windows)
    : ProgramWindow(u"Коррекция", programTitle(), 4665, 1905)
    , m_windows(windows)
{
    QLabel *countCaption =
        makeLabel(this, {u"Label1", 120, 120, 3495, 495}, u"Количество вопросов"_s);
    QLabel *timeCaption =
        makeLabel(this, {u"Label2", 120, 720, 3495, 495}, u"Время на обдумывание, с"_s);
    // What the sitting holds: "20" and "900" unless the installation holds
    // the test's settings. Every change typed here is the sitting's at once.
    Sitting &sitting = m_windows.sitting();
    m_count = makeEntry(this, {u"txtКоличество", 3840, 120, 735, 495}, Entry::Centred,
                        sitting.questionCountText());
    m_time = makeEntry(this, {u"txtВремя", 3840, 720, 735, 495}, Entry::Centred,
                       sitting.timeLimitText());
    connect(m_count, &QLineEdit::textChanged, this,
            [&sitting](const QString &text) { sitting.setQuestionCountText(text); });
    connect(m_time, &QLineEdit::textChanged, this,
            [&sitting](const QString &text) { sitting.setTimeLimitText(text); });
    // Each label names its box for a screen reader too.
    countCaption->setBuddy(m_count);
    timeCaption->setBuddy(m_time);
    QPushButton *ok = makeButton(this, {u"cmdOK", 1725, 1320, 1215, 495}, kOkCaption, Default::No);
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
    // Against what the test's bank can carry.
    const Expected<> check = settingsCheck(m_count->text(), m_time->text(),
                                           m_windows.installation().largestQuestionCount);
    if (!check)
        showMessage(this, check.error());
    return check.hasValue();
}

void SettingsWindow::pressOk()
{
    if (!settingsAccepted())
        return;
    m_windows.settingsAccepted(WindowSet::SettingsNext::Test);
}

void SettingsWindow::pressPasswordChange()
{
    // The way through the password change never comes back here, so the
    // settings are checked before they are left behind.
    if (!settingsAccepted())
        return;
    m_windows.settingsAccepted(WindowSet::SettingsNext::PasswordChange);
}

} // namespace zant::ui
