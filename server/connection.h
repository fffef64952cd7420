#pragma once

#include "base/expected.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace zant::server {

// A statement's parameter: its text, or SQL NULL.
using Parameter = std::optional<QByteArray>;
// One row of a result: each column's text, or NULL.
using Row = QList<std::optional<QString>>;

// How long a call may take before it is given up, in milliseconds: the
// server cancels a statement that runs longer, and a connection is given up
// after the connect timeout (in seconds, libpq's unit).
struct Limits
{
    int connectTimeoutSeconds = 5;
    int statementTimeoutMs = 5000;
};

// One connection to the classroom server (libpq). Every value goes to the
// server as a parameter of its statement, never inside the statement's
// text. Not shared between threads: each thread opens its own.
class Connection
{
public:
    // conninfo is libpq's connection string or URI; empty for libpq's
    // defaults and the PG* variables. TCP keepalives, the connect timeout
    // and the statement timeout are set unless the string sets them.
    // A database named here wins over the string's own.
    static Expected<std::unique_ptr<Connection>>
    open(const QString &conninfo, const Limits &limits = {}, const QString &database = {});
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Runs one statement with its parameters and gives its rows; a failure
    // is a Russian sentence with the server's reason. A call that finds the
    // connection lost fails, and the next one connects again first.
    Expected<QList<Row>> run(const char *statement, const QList<Parameter> &parameters = {});
    // Runs statements without parameters, several at once (the schema).
    Expected<> runScript(const QByteArray &script);

    // The server's version as libpq gives it (150004 for 15.4).
    int serverVersion() const;
    // The connection string's parts as used: the user and the database.
    QString user() const;
    QString database() const;
    QString host() const;
    QString port() const;

private:
    explicit Connection(void *handle);
    void *m_handle;
    // The last call found the connection broken: the next makes it again.
    bool m_lost = false;
};

// bytea as the server writes it in text ("\x…") and back.
QByteArray byteaParameter(const QByteArray &bytes);
std::optional<QByteArray> byteaValue(const std::optional<QString> &text);

// What libpq and the server say about a failed call or connection.
struct FailureFacts
{
    // The server's SQLSTATE; empty when the failure is libpq's own (no
    // connection made, the connection broken).
    QByteArray state;
    // The server's primary message. The sitting's own decisions (class ZA:
    // the exam closed, the password checks locked out) are Russian already.
    QString serverMessage;
    // libpq's message, read in the C locale so that its words are known
    // whatever the account's language.
    QByteArray libpqMessage;
    // While connecting, not during a call on an open connection.
    bool connecting = false;
    // libpq found the connection broken.
    bool broken = false;
};

// A failure's text is one of three kinds: the server's own decision, a
// whole sentence as the server worded it; or why the server cannot be
// reached; or why the server reached could not serve the call (a database
// set up wrong or too old). The last two are Russian phrases with no full
// stop, never libpq's or the server's English; the error code, when there
// is one, stands in brackets.
enum class FailureKind
{
    Decision,
    Unreachable,
    Fault
};

QString failureText(const FailureFacts &facts);
FailureKind failureKind(QStringView text);

// A failure as the examinee reads it in a box: the server's decision as it
// stands; an unreachable server as «Сервер теста недоступен: REASON.
// Обратитесь к преподавателю.»; a server that cannot serve the test in a
// sentence of its own.
QString seatSentence(const QString &failure);

// The sentence for a server that cannot be reached, around its reason.
QString unreachableMessage(const QString &reason);
// The reason for a reply that is not the one the call expects.
QString malformedReply();

} // namespace zant::server
