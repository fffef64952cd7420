#include "connection.h"

#include <libpq-fe.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace zant::server {

namespace {

// The server's notices go nowhere.
void ignoreNotice(void *, const char *) {}

PGconn *handleOf(void *handle)
{
    return static_cast<PGconn *>(handle);
}

// libpq's message without its trailing newline; its language is libpq's.
QString libpqMessage(const char *message)
{
    return QString::fromUtf8(message).trimmed();
}

} // namespace

QString unreachableMessage(const QString &reason)
{
    return u"Сервер теста недоступен: %1. Обратитесь к преподавателю."_s.arg(reason);
}

Expected<std::unique_ptr<Connection>>
Connection::open(const QString &conninfo, const Limits &limits, const QString &database)
{
    const QByteArray timeout = QByteArray::number(limits.connectTimeoutSeconds);
    const QByteArray options =
        "-c statement_timeout=" + QByteArray::number(limits.statementTimeoutMs) +
        " -c lock_timeout=" + QByteArray::number(limits.statementTimeoutMs) +
        " -c client_min_messages=warning";
    const QByteArray given = conninfo.toUtf8();
    const QByteArray databaseName = database.toUtf8();
    // The defaults first: what the connection string names wins over them.
    const std::vector<const char *> keys = {"connect_timeout",
                                            "keepalives",
                                            "keepalives_idle",
                                            "keepalives_interval",
                                            "keepalives_count",
                                            "options",
                                            "application_name",
                                            "client_encoding",
                                            "dbname",
                                            "dbname",
                                            nullptr};
    const std::vector<const char *> values = {timeout.constData(),
                                              "1",
                                              "10",
                                              "3",
                                              "3",
                                              options.constData(),
                                              "zant-test",
                                              "UTF8",
                                              given.isEmpty() ? nullptr : given.constData(),
                                              databaseName.isEmpty() ? nullptr
                                                                     : databaseName.constData(),
                                              nullptr};
    PGconn *connection = PQconnectdbParams(keys.data(), values.data(), 1);
    if (connection == nullptr)
        return Failure{u"не хватает памяти для соединения с сервером"_s};
    if (PQstatus(connection) != CONNECTION_OK) {
        const QString reason = libpqMessage(PQerrorMessage(connection));
        PQfinish(connection);
        return Failure{u"нет соединения с сервером (%1)"_s.arg(reason)};
    }
    // The server's notices (a shutdown's warning) are no concern of the
    // person at the screen; failures come back from each call.
    PQsetNoticeProcessor(connection, ignoreNotice, nullptr);
    // Whatever the string said, the text goes both ways as UTF-8.
    PQsetClientEncoding(connection, "UTF8");
    return std::unique_ptr<Connection>(new Connection(connection));
}

Connection::Connection(void *handle)
    : m_handle(handle)
{}

Connection::~Connection()
{
    PQfinish(handleOf(m_handle));
}

Expected<QList<Row>> Connection::run(const char *statement, const QList<Parameter> &parameters)
{
    // A connection lost at an earlier call is made again first: a server
    // restarted meanwhile is found again.
    if (m_lost || PQstatus(handleOf(m_handle)) != CONNECTION_OK) {
        PQreset(handleOf(m_handle));
        m_lost = PQstatus(handleOf(m_handle)) != CONNECTION_OK;
        if (m_lost)
            return Failure{u"нет соединения с сервером (%1)"_s.arg(
                libpqMessage(PQerrorMessage(handleOf(m_handle))))};
    }
    std::vector<const char *> values;
    values.reserve(static_cast<std::size_t>(parameters.size()));
    for (const Parameter &parameter : parameters)
        values.push_back(parameter ? parameter->constData() : nullptr);
    PGresult *result =
        PQexecParams(handleOf(m_handle), statement, static_cast<int>(parameters.size()), nullptr,
                     values.data(), nullptr, nullptr, 0);
    if (result == nullptr)
        return Failure{
            u"сервер не ответил (%1)"_s.arg(libpqMessage(PQerrorMessage(handleOf(m_handle))))};
    const ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        // The server's own sentences (the exam closed, a surname missing)
        // are Russian already; libpq's and others are given in brackets.
        const char *state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
        const QString primary =
            libpqMessage(PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) != nullptr
                             ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY)
                             : PQresultErrorMessage(result));
        const bool ours = state != nullptr && state[0] == 'Z' && state[1] == 'A';
        // No state is libpq's own failure (the connection broke); class 08
        // is a connection's, 57P0x the server shutting down.
        const QByteArray code = state != nullptr ? QByteArray(state) : QByteArray();
        m_lost = code.isEmpty() || code.startsWith("08") || code.startsWith("57P0") ||
                 PQstatus(handleOf(m_handle)) != CONNECTION_OK;
        PQclear(result);
        if (ours)
            return Failure{primary};
        if (m_lost)
            return Failure{u"соединение с сервером потеряно (%1)"_s.arg(primary)};
        return Failure{u"сервер отказал (%1)"_s.arg(primary)};
    }
    QList<Row> rows;
    const int count = PQntuples(result);
    const int columns = PQnfields(result);
    rows.reserve(count);
    for (int r = 0; r < count; ++r) {
        Row row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c) {
            if (PQgetisnull(result, r, c))
                row.append(std::nullopt);
            else
                row.append(QString::fromUtf8(PQgetvalue(result, r, c), PQgetlength(result, r, c)));
        }
        rows.append(row);
    }
    PQclear(result);
    return rows;
}

Expected<> Connection::runScript(const QByteArray &script)
{
    PGresult *result = PQexec(handleOf(m_handle), script.constData());
    const bool done = result != nullptr && (PQresultStatus(result) == PGRES_COMMAND_OK ||
                                            PQresultStatus(result) == PGRES_TUPLES_OK);
    const QString reason = libpqMessage(result != nullptr ? PQresultErrorMessage(result)
                                                          : PQerrorMessage(handleOf(m_handle)));
    PQclear(result);
    if (!done)
        return Failure{u"сервер отказал (%1)"_s.arg(reason)};
    return {};
}

int Connection::serverVersion() const
{
    return PQserverVersion(handleOf(m_handle));
}

QString Connection::user() const
{
    return QString::fromUtf8(PQuser(handleOf(m_handle)));
}

QString Connection::database() const
{
    return QString::fromUtf8(PQdb(handleOf(m_handle)));
}

QString Connection::host() const
{
    return QString::fromUtf8(PQhost(handleOf(m_handle)));
}

QString Connection::port() const
{
    return QString::fromUtf8(PQport(handleOf(m_handle)));
}

QByteArray byteaParameter(const QByteArray &bytes)
{
    return "\\x" + bytes.toHex();
}

std::optional<QByteArray> byteaValue(const std::optional<QString> &text)
{
    if (!text || !text->startsWith(u"\\x"))
        return std::nullopt;
    return QByteArray::fromHex(text->mid(2).toLatin1());
}

} // namespace zant::server
