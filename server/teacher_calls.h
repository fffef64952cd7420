#pragma once

#include "bank/question_bank.h"
#include "connection.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace zant::server {

// One attempt as the teacher's role reads it. The seat's host and account
// as the seat claims them, and beside them what the server saw: the client
// address over TCP (empty on a local socket) and the authenticated identity
// (empty before PostgreSQL 16).
struct ServerAttempt
{
    qint64 id = 0;
    QString surname;
    QString claimedHost;
    QString claimedAccount;
    QString seenAddress;
    QString seenIdentity;
    double questionCount = 0;
    qint32 timeLimit = 0;
    QDateTime begun;
    QDateTime firstPress;
    QDateTime deadline;
    QDateTime ended;
    // «последний вопрос», «время истекло», «прервана» or «идёт», as it
    // stands now (a deadline passed unnoticed counts as run out).
    QString ending;
    // The question on display (0 before the first press).
    int questionShown = 0;
    int answered = 0;
    int score = 0;
    int grade = 2;
    // Milliseconds to the deadline by the server's clock; 0 when past.
    qint64 msLeft = 0;
};

// A confirmed answer: the attempt, the entry (its bank index), the letter
// chosen (nothing when none was) and whether it was right.
struct ServerAnswer
{
    qint64 attempt = 0;
    int entry = 0;
    std::optional<QChar> chosen;
    bool right = false;
};

struct ExamState
{
    bool open = false;
    QDateTime until;
};

class TeacherCalls
{
public:
    explicit TeacherCalls(Connection &connection)
        : m_connection(connection)
    {}

    // Until a time, or until closed when until is invalid.
    Expected<> openExam(const QDateTime &until);
    Expected<> closeExam();
    Expected<ExamState> examState();
    // Every attempt, oldest first.
    Expected<QList<ServerAttempt>> attempts();
    // Every confirmed answer, by attempt and number.
    Expected<QList<ServerAnswer>> answers();
    // The bank the server asks, in its order.
    Expected<QList<BankEntry>> bank();

private:
    Connection &m_connection;
};

} // namespace zant::server
