#pragma once

#include "engine/time_source.h"
#include "server/seat_calls.h"
#include "sitting/sitting.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace zant {

// How long the window thread waits for a call to the server before it
// serves events again. An ordinary press over a local socket takes about a
// millisecond and reads as a plain call; a slow or lost server leaves the
// windows painting and the timers running.
inline constexpr std::chrono::milliseconds kServerQuietWait{300};

// The sitting kept on the classroom server. The server draws each press's
// question, scores it by text, keeps the deadline and gives the score and
// the grade; the seat holds no key. Every call runs on a thread of its own
// that owns the connection, one after another in the order made; the
// window thread waits quietly for kServerQuietWait and then returns to its
// events, and the press's reply comes to it by a queued call.
//
// A press that failed changed nothing: its number stays, so the next press
// is the same one again and the server counts it once.
class ServerSitting final : public Sitting
{
public:
    struct Seat
    {
        // libpq's connection string, as the installation names it.
        QString conninfo;
        // The seat's own claim of where it runs, recorded beside what the
        // server sees.
        QString host;
        QString account;
        // The results file's folder.
        QString resultsFolder;
        server::Limits limits;
    };

    // grant: the server's answer to the administrator's password, when it
    // was accepted; the settings boxes then count for this sitting.
    ServerSitting(Seat seat, std::optional<QByteArray> grant = std::nullopt);
    ~ServerSitting() override;

    // The administrator's password was accepted by the server after the
    // sitting was made: its grant, taken before the first press.
    void useGrant(QByteArray grant);

    // The countdown's time source, the machine's steady clock unless another
    // is given before the first press. It must outlive the sitting.
    void useTimeSource(const TimeSource &time) { m_time = &time; }

    void begin() override;
    void press(const Press &press, const Reply<PressStep> &done) override;
    bool startClock() override;
    TickOutcome tick() override;
    std::optional<int> scoreSoFar() const override;
    SittingOutcome outcome() override;
    Expected<QString> keepResult() override;
    Expected<QString> keepResultInStateFolder() override;
    QString recordProblem() const override;
    void interrupt() override;

    // Whether the attempt began on the server and has not ended.
    bool running() const { return !m_token.isEmpty() && !m_ended; }

    // The server's thread and what it holds (the connection, the token),
    // and what a press brings back.
    struct Worker;
    struct FirstPress
    {
        QByteArray token;
        server::ServerPress press;
    };

private:
    void pressReplied(Expected<FirstPress> replied, const Reply<PressStep> &done);

    Seat m_seat;
    std::optional<QByteArray> m_grant;
    const TimeSource *m_time = &bootTimeSource();
    std::shared_ptr<Worker> m_worker;
    std::unique_ptr<QObject> m_receiver;
    std::unique_ptr<CountdownClock> m_clock;
    QByteArray m_token;
    int m_pressNumber = 1;
    int m_shownNumber = 0;
    bool m_ended = false;
    std::optional<SittingOutcome> m_outcome;
    QString m_problem;
};

// This seat's claim of where it runs: the machine's host name and the
// account the program runs as.
QString seatHost();
QString seatAccount();

// What the examinee reads when a call to the server failed: the server's
// own decisions (the exam closed) as they stand; a server that cannot be
// reached inside «Сервер теста недоступен: …» (see server::seatSentence).
QString seatMessage(const QString &reason);
// A sentence that names what went wrong and the failure's reason: "LEAD:
// reason." for a phrase, "LEAD. Sentence." for the server's own sentence.
QString withReason(const QString &lead, const QString &reason);

} // namespace zant
