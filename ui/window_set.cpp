#include "window_set.h"

#include "accessibility.h"
#include "confirmation_window.h"
#include "engine/time_source.h"
#include "engine/uniform_source.h"
#include "identification_window.h"
#include "look.h"
#include "new_password_window.h"
#include "password_window.h"
#include "question_window.h"
#include "results_window.h"
#include "settings_window.h"

#include <QCoreApplication>
#include <QDir>
#include <QThread>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace zant::ui {

namespace {

// Creates the window on first use, which runs its constructor.
template <typename Window, typename... Args>
Window &once(std::unique_ptr<Window> &slot, Args &&...args)
{
    if (!slot)
        slot = std::make_unique<Window>(std::forward<Args>(args)...);
    return *slot;
}

} // namespace

WindowSet::WindowSet(SourceFactory sourceFactory)
    : m_sourceFactory(std::move(sourceFactory))
{}

// The windows go before the installation they read.
WindowSet::~WindowSet()
{
    m_serverGrant.fill('\0');
    m_results.reset();
    m_question.reset();
    m_identification.reset();
    m_confirmation.reset();
    m_newPassword.reset();
    m_settings.reset();
    m_password.reset();
}

void WindowSet::start()
{
    password().show();
    // A bank file that cannot be used is said at once, on standard error and
    // in a box over the first window, and again at every press that would
    // start a test. The administrator's way stays open.
    if (!bankProblem().isEmpty()) {
        sayOnStandardError(bankProblem());
        QTimer::singleShot(0, m_password.get(), [this] {
            if (!m_ended)
                showMessage(m_password.get(), bankProblem());
        });
    }
}

PasswordWindow &WindowSet::password()
{
    return once(m_password, *this);
}

SettingsWindow &WindowSet::settings()
{
    return once(m_settings, *this);
}

NewPasswordWindow &WindowSet::newPassword()
{
    return once(m_newPassword, *this);
}

ConfirmationWindow &WindowSet::confirmation()
{
    return once(m_confirmation, *this);
}

IdentificationWindow &WindowSet::identification()
{
    return once(m_identification, *this);
}

QuestionWindow &WindowSet::question()
{
    if (!m_question) {
        m_question = std::make_unique<QuestionWindow>(*this);
        // The settings window exists from the test's start, whichever way
        // led to it; the test begins with the settings as they are now.
        settings();
        sitting().begin();
    }
    return *m_question;
}

ResultsWindow &WindowSet::results()
{
    // Only a test's end shows it: the question window came first.
    if (!m_results)
        question();
    return once(m_results, *this);
}

void WindowSet::useTimeSource(const TimeSource &time)
{
    m_time = &time;
#ifndef ZANT_SEAT
    if (m_sitting)
        m_sitting->useTimeSource(time);
#endif
    if (m_serverSitting)
        m_serverSitting->useTimeSource(time);
}

const TimeSource &WindowSet::timeSource() const
{
    return m_time ? *m_time : bootTimeSource();
}

Sitting &WindowSet::sitting()
{
#ifndef ZANT_SEAT
    if (!usesServer())
        return inProcessSitting();
#endif
    // The seat's program has no other: without a server the password window
    // lets nobody through, so no call is ever made on an empty string.
    if (!m_serverSitting) {
        const Installation &values = installation();
        m_serverSitting = std::make_unique<ServerSitting>(ServerSitting::Seat{
            values.server, seatHost(), seatAccount(), values.resultsDirectory, {}});
        m_serverSitting->useTimeSource(timeSource());
        m_serverSitting->setQuestionCountText(values.questionCountText);
        m_serverSitting->setTimeLimitText(values.timeLimitText);
    }
    return *m_serverSitting;
}

void WindowSet::serverGranted(QByteArray grant)
{
    sitting();
    m_serverGrant = grant;
    m_serverSitting->useGrant(std::move(grant));
}

#ifndef ZANT_SEAT
const Installation &WindowSet::installation()
{
    return m_installed.installation();
}

const TestBank *WindowSet::testBank()
{
    return m_installed.testBank();
}

const QString &WindowSet::bankProblem()
{
    return m_installed.bankProblem();
}

JournalKeeper &WindowSet::journal()
{
    return inProcessSitting().journal();
}

InProcessSitting &WindowSet::inProcessSitting()
{
    if (!m_sitting) {
        const Installation &values = installation();
        m_sitting = std::make_unique<InProcessSitting>(
            InProcessSitting::Folders{values.resultsDirectory, values.journalDirectory,
                                      values.systemWide},
            [this] { return testBank(); }, m_sourceFactory);
        m_sitting->useTimeSource(timeSource());
        // "20" and "900" unless the installation holds the test's settings.
        m_sitting->setQuestionCountText(values.questionCountText);
        m_sitting->setTimeLimitText(values.timeLimitText);
    }
    return *m_sitting;
}

bool WindowSet::refuseWithoutServer(QWidget * /*over*/)
{
    return false;
}
#else
const Installation &WindowSet::installation()
{
    if (!m_installation) {
        m_installation = std::make_unique<Installation>(loadInstallation());
        if (m_installation->server.isEmpty())
            m_noServer = u"Сервер теста не указан в файле установки: эта программа проводит "
                         u"тест только на сервере класса. Обратитесь к преподавателю."_s;
    }
    return *m_installation;
}

const QString &WindowSet::bankProblem()
{
    installation();
    return m_noServer;
}

bool WindowSet::refuseWithoutServer(QWidget *over)
{
    return refuseTestIfBankUnusable(over);
}
#endif

bool WindowSet::refuseTestIfBankUnusable(QWidget *over)
{
    if (bankProblem().isEmpty())
        return false;
    showMessage(over, bankProblem());
    return true;
}

void WindowSet::passwordAccepted(GateOutcome outcome)
{
    m_password->hide();
    if (outcome == GateOutcome::Administrator)
        settings().show();
    else
        identification().show();
}

void WindowSet::settingsAccepted(SettingsNext next)
{
    m_settings->hide();
    if (next == SettingsNext::PasswordChange)
        newPassword().show();
    else
        identification().show();
}

void WindowSet::newPasswordEntered(SecretText newPassword)
{
    m_newPassword->hide();
    confirmation().expectNewPassword(std::move(newPassword));
    m_confirmation->show();
}

void WindowSet::passwordChangeDone()
{
    m_confirmation->hide();
    identification().show();
}

void WindowSet::surnameAccepted()
{
    // A bank file that cannot be used starts no test, on no bank.
    if (refuseTestIfBankUnusable(m_identification.get()))
        return;
    // Showing the question window constructs it first.
    question().show();
    m_identification->hide();
}

void WindowSet::testEnded(TestEnd how)
{
    // The clock's end hides the question window first; the last press shows
    // the results first.
    if (how == TestEnd::TimeUp) {
        m_question->hide();
        // A screen reader says first that the time is up.
        tellTimeUp(&results());
        results().show();
    } else {
        results().show();
        m_question->hide();
    }
}

void WindowSet::end()
{
#ifndef ZANT_SEAT
    if (m_sitting && !m_ended)
        m_sitting->interrupt();
#endif
    if (m_serverSitting && !m_ended)
        m_serverSitting->interrupt();
    m_ended = true;
    if (m_question)
        m_question->timer().stop();
    for (QWidget *window : std::initializer_list<QWidget *>{
             m_password.get(), m_settings.get(), m_newPassword.get(), m_confirmation.get(),
             m_identification.get(), m_question.get(), m_results.get()}) {
        if (window)
            window->hide();
    }
    // quit() would ask the windows to close, and they refuse; exit() ends the
    // event loop at once. Outside any loop (before exec) it would only make
    // the next loop return at once, so it is left out there.
    if (QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::exit(0);
}

void WindowSet::endFromOutside()
{
    if (m_ended)
        return;
    keepFinishedResult();
    end();
}

void WindowSet::interruptOnServer()
{
    if (m_serverSitting && !m_ended)
        m_serverSitting->interrupt();
}

void WindowSet::keepFinishedResult()
{
    // The results window exists only once the test has ended. Nobody sees a
    // window any more: a failure is said on standard error, and the result
    // kept in the account's own state folder.
    // The same whether the test was sat here or on the classroom server.
    if (!m_results)
        return;
    const Expected<QString> written = m_results->writeResults();
    if (written)
        return;
    sayOnStandardError(written.error());
    const Expected<QString> kept = sitting().keepResultInStateFolder();
    sayOnStandardError(kept
                           ? u"Результат сохранён в файле «%1»; передайте его преподавателю."_s.arg(
                                 QDir::toNativeSeparators(kept.value()))
                           : u"Результат не сохранён и в своей папке: "_s + kept.error());
}

} // namespace zant::ui
