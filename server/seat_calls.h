#pragma once

#include "connection.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <optional>

namespace zant::server {

// What a press gives the seat, in the order the question window acts on it:
// the caption; the end of the test, or the question and its four options
// (and, after the first press, option A selected); last the clock. The
// time the server leaves until its deadline, for the clock's display.
struct ServerPress
{
    QString caption;
    bool testEnded = true;
    std::optional<QString> question;
    std::array<QString, 4> options;
    bool selectOptionA = false;
    bool switchClockOn = false;
    qint64 msLeft = 0;
};

// The settings an attempt runs with when the administrator set none.
struct ServerDefaults
{
    double questionCount = 20;
    qint32 timeLimit = 900;
    int largestQuestionCount = 0;
};

struct ServerOutcome
{
    // Nothing when the attempt ended before its first press.
    std::optional<int> score;
    int grade = 2;
    QString ending;
};

// The calls a sitting makes, each one round trip that may fail (the server
// gone, the exam closed): the failure is a Russian sentence and changed
// nothing on the server, so the same call may be made again. Made on one
// thread at a time; a window keeps it off its own thread.
class SeatCalls
{
public:
    explicit SeatCalls(Connection &connection)
        : m_connection(connection)
    {}

    // The administrator's password: a grant that lets one attempt take the
    // administrator's settings, or nothing when the password is wrong.
    Expected<std::optional<QByteArray>> checkPassword(QStringView password);
    // The password change after the administrator's password: the code's
    // plain digits, nothing when the entry does not read as a whole number.
    // Gives the record the password file receives.
    Expected<QString> changePassword(const QByteArray &grant, QStringView newPassword,
                                     const std::optional<QString> &codeDigits);
    Expected<ServerDefaults> defaults();
    // Whether attempts may begin now (the teacher opened the exam, and the
    // time it was opened until has not passed).
    Expected<bool> examOpen();
    // Begins an attempt; gives its token. The host and account are the
    // seat's own claim; the server records what it sees beside them.
    Expected<QByteArray> begin(const QString &surname, const QString &host, const QString &account,
                               const std::optional<QByteArray> &grant, double questionCount,
                               qint32 timeLimit);
    // number: the press's own, 1 for the first; made again with the same
    // number after a failure, it gives what the first try gave and counts
    // once. selected: 0 for A to 3 for D, nothing when none is selected.
    Expected<ServerPress> press(const QByteArray &token, int number, std::optional<int> selected);
    Expected<> endByTime(const QByteArray &token);
    Expected<> interrupt(const QByteArray &token);
    // Nothing while the attempt is still going.
    Expected<std::optional<ServerOutcome>> outcome(const QByteArray &token);

private:
    Connection &m_connection;
};

// What a seat says when the exam is closed, as the server says it when an
// attempt would begin.
QString examClosedMessage();

} // namespace zant::server
