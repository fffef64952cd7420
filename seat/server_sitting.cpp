#include "server_sitting.h"

#include "admin/settings_readings.h"
#include "engine/grading.h"
#include "records/results_file.h"
#include "sitting/standard_error.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QSysInfo>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <pwd.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace zant {

namespace {

// How long the program's end waits for the server to mark the attempt
// interrupted: the window thread does not serve events any more then.
constexpr std::chrono::seconds kInterruptWait{3};

// A call's result as both threads see it: the server's thread sets it, the
// window thread takes it once, either after the quiet wait or when the
// queued delivery comes.
template <typename T> struct Pending
{
    std::mutex mutex;
    std::condition_variable done;
    std::optional<Expected<T>> result;
    // Window thread only.
    bool taken = false;
    QEventLoop *loop = nullptr;
};

} // namespace

// The thread that owns the connection and runs the calls in the order made.
// It outlives the sitting while a call is under way, and ends after it.
struct ServerSitting::Worker
{
    using Job = std::function<void(Worker &)>;

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> jobs;
    bool stopping = false;
    // Where results are delivered: the sitting's receiver on the window
    // thread, cleared when the sitting goes.
    QObject *receiver = nullptr;

    // The server's thread only.
    server::Limits limits;
    QString conninfo;
    std::unique_ptr<server::Connection> connection;
    std::unique_ptr<server::SeatCalls> calls;
    QByteArray token;

    Expected<server::SeatCalls *> seatCalls()
    {
        if (!calls) {
            Expected<std::unique_ptr<server::Connection>> opened =
                server::Connection::open(conninfo, limits);
            if (!opened)
                return Failure{opened.error()};
            connection = std::move(opened.value());
            calls = std::make_unique<server::SeatCalls>(*connection);
        }
        return calls.get();
    }

    void post(Job job)
    {
        const std::lock_guard lock(mutex);
        jobs.push_back(std::move(job));
        wake.notify_all();
    }

    // Runs a function on the window thread, unless the sitting is gone.
    void deliver(std::function<void()> function)
    {
        const std::lock_guard lock(mutex);
        if (receiver)
            QMetaObject::invokeMethod(receiver, std::move(function), Qt::QueuedConnection);
    }

    static void run(const std::shared_ptr<Worker> &self)
    {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(self->mutex);
                self->wake.wait(lock, [&] { return self->stopping || !self->jobs.empty(); });
                if (self->stopping)
                    break;
                job = std::move(self->jobs.front());
                self->jobs.pop_front();
            }
            job(*self);
        }
        // The connection closes on the thread that used it.
        self->calls.reset();
        self->connection.reset();
    }
};

namespace {

// Posts work to the server's thread; its result is set in the pending state
// and then delivered to the window thread, where onWindowThread takes it
// unless the caller took it already.
template <typename T>
std::shared_ptr<Pending<T>> submit(const std::shared_ptr<ServerSitting::Worker> &worker,
                                   std::function<Expected<T>(ServerSitting::Worker &)> work,
                                   std::function<void(Expected<T>)> onWindowThread)
{
    auto pending = std::make_shared<Pending<T>>();
    worker->post([pending, work = std::move(work),
                  onWindowThread = std::move(onWindowThread)](ServerSitting::Worker &self) {
        Expected<T> result = work(self);
        {
            const std::lock_guard lock(pending->mutex);
            pending->result.emplace(std::move(result));
            pending->done.notify_all();
        }
        self.deliver([pending, onWindowThread] {
            if (pending->loop)
                pending->loop->quit();
            if (pending->taken)
                return;
            pending->taken = true;
            if (onWindowThread)
                onWindowThread(std::move(*pending->result));
        });
    });
    return pending;
}

// Waits for the pending result on the window thread: quietly first, then
// serving events. Nothing when the program ended every loop meanwhile.
template <typename T> std::optional<Expected<T>> await(const std::shared_ptr<Pending<T>> &pending)
{
    {
        std::unique_lock lock(pending->mutex);
        if (pending->done.wait_for(lock, kServerQuietWait,
                                   [&] { return pending->result.has_value(); })) {
            pending->taken = true;
            return std::move(pending->result);
        }
    }
    QEventLoop loop;
    pending->loop = &loop;
    loop.exec();
    pending->loop = nullptr;
    const std::lock_guard lock(pending->mutex);
    if (!pending->result)
        return std::nullopt;
    pending->taken = true;
    return std::move(pending->result);
}

} // namespace

QString seatMessage(const QString &reason)
{
    return server::seatSentence(reason);
}

QString withReason(const QString &lead, const QString &reason)
{
    if (server::failureKind(reason) == server::FailureKind::Decision &&
        (reason.endsWith(u'.') || reason.endsWith(u'!') || reason.endsWith(u'?')))
        return lead + u". "_s + reason;
    return lead + u": "_s + reason + u'.';
}

QString seatHost()
{
    return QSysInfo::machineHostName();
}

QString seatAccount()
{
    if (const passwd *entry = ::getpwuid(::geteuid()))
        return QString::fromLocal8Bit(entry->pw_name);
    return QString::number(::geteuid());
}

void ServerSitting::useGrant(QByteArray grant)
{
    if (m_grant)
        m_grant->fill('\0');
    m_grant = std::move(grant);
}

ServerSitting::ServerSitting(Seat seat, std::optional<QByteArray> grant)
    : m_seat(std::move(seat))
    , m_grant(std::move(grant))
    , m_worker(std::make_shared<Worker>())
    , m_receiver(std::make_unique<QObject>())
{
    m_worker->receiver = m_receiver.get();
    m_worker->conninfo = m_seat.conninfo;
    m_worker->limits = m_seat.limits;
    std::thread([worker = m_worker] { Worker::run(worker); }).detach();
}

ServerSitting::~ServerSitting()
{
    if (m_grant)
        m_grant->fill('\0');
    const std::lock_guard lock(m_worker->mutex);
    m_worker->receiver = nullptr;
    m_worker->stopping = true;
    m_worker->wake.notify_all();
}

void ServerSitting::begin()
{
    if (m_clock)
        return;
    // Shown until the first press brings the server's own time left.
    const qint32 limit =
        m_grant ? readTimeLimit(timeLimitText()).value_or(kDefaultTimeLimit) : kDefaultTimeLimit;
    m_clock = std::make_unique<CountdownClock>(limit, *m_time);
}

void ServerSitting::press(const Press &press, const Reply<PressStep> &done)
{
    begin();
    if (m_ended) {
        PressStep step;
        step.testEnded = true;
        done(std::move(step));
        return;
    }
    std::optional<int> selected;
    if (press.selected)
        selected = static_cast<int>(*press.selected);
    const int number = m_pressNumber;
    // The settings count only with the administrator's grant; without it
    // the server takes the exam's own.
    const std::optional<QByteArray> grant = m_token.isEmpty() ? m_grant : std::nullopt;
    const double count = grant ? readQuestionCount(questionCountText()).value_or(0.0) : 0.0;
    const qint32 limit = grant ? readTimeLimit(timeLimitText()).value_or(kDefaultTimeLimit) : 0;
    const QString name = surname();
    const QString host = m_seat.host;
    const QString account = m_seat.account;

    const std::shared_ptr<Pending<FirstPress>> pending = submit<FirstPress>(
        m_worker,
        [=](Worker &worker) -> Expected<FirstPress> {
            Expected<server::SeatCalls *> calls = worker.seatCalls();
            if (!calls)
                return Failure{calls.error()};
            if (worker.token.isEmpty()) {
                const Expected<QByteArray> token =
                    calls.value()->begin(name, host, account, grant, count, limit);
                if (!token)
                    return Failure{token.error()};
                worker.token = token.value();
            }
            Expected<server::ServerPress> pressed =
                calls.value()->press(worker.token, number, selected);
            if (!pressed)
                return Failure{pressed.error()};
            return FirstPress{worker.token, std::move(pressed.value())};
        },
        [this, done](Expected<FirstPress> replied) { pressReplied(std::move(replied), done); });

    // A quick answer reads as a plain call; a slow one comes by the queued
    // delivery, and the window serves its events meanwhile.
    std::unique_lock lock(pending->mutex);
    if (pending->done.wait_for(lock, kServerQuietWait,
                               [&] { return pending->result.has_value(); })) {
        pending->taken = true;
        Expected<FirstPress> result = std::move(*pending->result);
        lock.unlock();
        pressReplied(std::move(result), done);
    }
}

void ServerSitting::pressReplied(Expected<FirstPress> replied, const Reply<PressStep> &done)
{
    if (!replied) {
        // Nothing counted: the same press is made again at the next OK.
        done(Failure{seatMessage(replied.error())});
        return;
    }
    const int number = m_pressNumber++;
    const server::ServerPress &pressed = replied.value().press;
    m_token = replied.value().token;
    if (m_grant)
        m_grant->fill('\0');
    m_grant.reset();

    PressStep step;
    step.caption = pressed.caption;
    if (pressed.testEnded) {
        m_ended = true;
        if (m_clock)
            m_clock->switchOff();
        step.testEnded = true;
        done(std::move(step));
        return;
    }
    if (pressed.question)
        step.shown = ShownQuestion{*pressed.question, pressed.options, number,
                                   readQuestionCount(questionCountText())};
    step.selectOptionA = pressed.selectOptionA;
    step.switchClockOn = pressed.switchClockOn;
    // The clock counts down what the server leaves until its deadline, to
    // the nearest second. The server's deadline is the limit and the one
    // second the clock shows 00:00, so the first press shows the whole
    // limit and the clock's time runs out when the server's does.
    if (!m_clock || !m_clock->isOn())
        m_clock = std::make_unique<CountdownClock>(
            static_cast<qint32>((std::max<qint64>(pressed.msLeft - 1000, 0) + 500) / 1000),
            *m_time);
    done(std::move(step));
}

bool ServerSitting::startClock()
{
    if (!m_clock || m_clock->isOn())
        return false;
    m_clock->switchOn();
    return true;
}

TickOutcome ServerSitting::tick()
{
    TickOutcome ticked = m_clock->tick();
    if (ticked.timeUp && !m_ended) {
        m_ended = true;
        m_clock->switchOff();
        // The server ends it by its own deadline anyway; this only tells it
        // now. The outcome asked for next runs after it.
        if (!m_token.isEmpty())
            submit<bool>(m_worker,
                         [](Worker &worker) -> Expected<bool> {
                             Expected<server::SeatCalls *> calls = worker.seatCalls();
                             if (!calls)
                                 return Failure{calls.error()};
                             const Expected<> ended = calls.value()->endByTime(worker.token);
                             if (!ended)
                                 return Failure{ended.error()};
                             return true;
                         },
                         {});
    }
    return ticked;
}

std::optional<int> ServerSitting::scoreSoFar() const
{
    return m_outcome ? m_outcome->score : std::nullopt;
}

SittingOutcome ServerSitting::outcome()
{
    if (m_outcome)
        return *m_outcome;
    if (m_token.isEmpty()) {
        m_outcome = SittingOutcome{};
        return *m_outcome;
    }
    const bool stillGoing = !m_ended;
    QString reason;
    // A lost connection is made again by the next call: a few tries.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::optional<Expected<std::optional<server::ServerOutcome>>> asked =
            await(submit<std::optional<server::ServerOutcome>>(
                m_worker,
                [stillGoing](Worker &worker) -> Expected<std::optional<server::ServerOutcome>> {
                    Expected<server::SeatCalls *> calls = worker.seatCalls();
                    if (!calls)
                        return Failure{calls.error()};
                    if (stillGoing) {
                        const Expected<> ended = calls.value()->interrupt(worker.token);
                        if (!ended)
                            return Failure{ended.error()};
                    }
                    return calls.value()->outcome(worker.token);
                },
                {}));
        if (!asked) {
            reason = u"программа завершается"_s;
            break;
        }
        if (asked->hasValue() && asked->value()) {
            const server::ServerOutcome &got = *asked->value();
            m_ended = true;
            m_outcome = SittingOutcome{got.score, got.grade};
            return *m_outcome;
        }
        reason = asked->hasValue() ? u"попытка на сервере ещё идёт"_s : asked->error();
    }
    m_problem = withReason(u"Результат не получен от сервера"_s, reason);
    return SittingOutcome{};
}

Expected<QString> ServerSitting::keepResult()
{
    const SittingOutcome result = outcome();
    if (!m_outcome)
        return Failure{m_problem};
    return writeResultsFile(m_seat.resultsFolder, surname(), scoreText(result.score),
                            QString::number(result.grade));
}

Expected<QString> ServerSitting::keepResultInStateFolder()
{
    const SittingOutcome result = outcome();
    if (!m_outcome)
        return Failure{m_problem};
    return keepInStateFolder(surname(), result);
}

QString ServerSitting::recordProblem() const
{
    return m_problem;
}

void ServerSitting::interrupt()
{
    if (!running())
        return;
    m_ended = true;
    const std::shared_ptr<Pending<bool>> pending = submit<bool>(
        m_worker,
        [](Worker &worker) -> Expected<bool> {
            // A connection found lost is made anew by the next call: a
            // server restarted meanwhile still hears of the end.
            Expected<> done = Failure{};
            for (int attempt = 0; attempt < 2; ++attempt) {
                Expected<server::SeatCalls *> calls = worker.seatCalls();
                done = calls ? calls.value()->interrupt(worker.token) : Failure{calls.error()};
                if (done || server::failureKind(done.error()) != server::FailureKind::Unreachable)
                    break;
            }
            if (!done)
                return Failure{done.error()};
            return true;
        },
        {});
    const QString lead = u"Попытка не отмечена на сервере как прерванная"_s;
    std::unique_lock lock(pending->mutex);
    pending->taken = true;
    if (!pending->done.wait_for(lock, kInterruptWait, [&] { return pending->result.has_value(); }))
        sayOnStandardError(withReason(lead, u"сервер не ответил за %1 с"_s.arg(
                                                std::chrono::seconds(kInterruptWait).count())));
    else if (!pending->result->hasValue())
        sayOnStandardError(withReason(lead, pending->result->error()));
}

} // namespace zant
