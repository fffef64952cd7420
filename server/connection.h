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

// The reason a call failed as the examinee or the teacher reads it.
QString unreachableMessage(const QString &reason);

} // namespace zant::server
