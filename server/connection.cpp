/*
 * Opens a libpq connection, runs statements on it and turns failures into Russian texts.
 * Connection::open and Connection::run gather what libpq and the server said into FailureFacts,
 * and failureText picks one phrase for it. The text alone then carries the failure: failureKind
 * reads the kind back from how it begins, and both seatSentence and run depend on that. The one
 * state kept between calls is the handle and m_lost, which makes the next run reconnect before it
 * sends its statement.
 */
#include "connection.h"

#include <array>
#include <clocale>
#include <libpq-fe.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace zant::server {

namespace {

// The server's notices go nowhere.
void ignoreNotice(void *, const char *) {}

// The header keeps the handle as void *, so its includers need no libpq header; the real type
// comes back here.
PGconn *handleOf(void *handle)
{
    return static_cast<PGconn *>(handle);
}

// While it lives, libpq's messages and the system's error texts come in the
// C locale on this thread: their words are then known, and read into
// Russian reasons, whichever language the account has.
class EnglishMessages
{
public:
    // uselocale changes the locale of the calling thread alone, so other threads keep formatting
    // as the account wants.
    EnglishMessages()
    {
        // Made once and kept for the life of the process, since an object of this class is made
        // for each call.
        static const locale_t c = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        // If the C locale can't be made, m_earlier stays null and the destructor leaves the
        // thread's locale alone; messages then come in the account's language and may match no
        // clue.
        if (c != static_cast<locale_t>(nullptr))
            m_earlier = ::uselocale(c);
    }
    ~EnglishMessages()
    {
        if (m_earlier != static_cast<locale_t>(nullptr))
            ::uselocale(m_earlier);
    }
    // A copy would put the earlier locale back twice, the second time perhaps over somebody else's
    // change.
    EnglishMessages(const EnglishMessages &) = delete;
    EnglishMessages &operator=(const EnglishMessages &) = delete;

private:
    locale_t m_earlier = static_cast<locale_t>(nullptr);
};

// The reasons, each a phrase of its kind. Every failure's text begins with
// one of them, so its kind is read back from it.
struct Reason
{
    FailureKind kind;
    // Compared as a prefix by failureKind, so a phrase must not begin with a phrase of another
    // kind. It is also set in the middle of a sentence, hence the small first letter.
    QStringView phrase;
};

constexpr Reason kNotRunning{FailureKind::Unreachable,
                             u"сервер не запущен или не принимает соединения"};
constexpr Reason kUnknownHost{FailureKind::Unreachable, u"имя сервера не найдено"};
constexpr Reason kNoRoute{FailureKind::Unreachable, u"сеть до сервера недоступна"};
constexpr Reason kTimedOut{FailureKind::Unreachable, u"сервер не ответил вовремя"};
constexpr Reason kSeatPassword{FailureKind::Unreachable,
                               u"сервер не принял пароль этого компьютера"};
constexpr Reason kNotAdmitted{FailureKind::Unreachable, u"сервер не пускает этот компьютер"};
constexpr Reason kNoDatabase{FailureKind::Unreachable, u"на сервере нет базы данных теста"};
constexpr Reason kNoRole{FailureKind::Unreachable, u"на сервере нет учётной записи для входа"};
constexpr Reason kStarting{FailureKind::Unreachable, u"сервер запускается или останавливается"};
constexpr Reason kTooMany{FailureKind::Unreachable, u"сервер занят: слишком много подключений"};
constexpr Reason kTls{FailureKind::Unreachable,
                      u"не удалось установить защищённое соединение с сервером"};
constexpr Reason kBadString{FailureKind::Unreachable,
                            u"строка соединения с сервером в настройках неверна"};
constexpr Reason kNoMemory{FailureKind::Unreachable,
                           u"не хватает памяти для соединения с сервером"};
constexpr Reason kLost{FailureKind::Unreachable, u"соединение с сервером потеряно"};
constexpr Reason kNoConnection{FailureKind::Unreachable, u"нет соединения с сервером"};
// From here on the server was reached but could not serve the call. These don't make run
// reconnect, as the Unreachable ones above do.
constexpr Reason kNoRights{FailureKind::Fault, u"сервер отказал: нет прав на это действие"};
constexpr Reason kOldDatabase{FailureKind::Fault,
                              u"сервер отказал: база данных теста на сервере устарела или не "
                              u"создана"};
constexpr Reason kNoResources{FailureKind::Fault, u"сервер отказал: ему не хватает ресурсов"};
constexpr Reason kRefused{FailureKind::Fault, u"сервер отказал"};
constexpr Reason kMalformed{FailureKind::Fault, u"сервер ответил не так, как ожидалось"};

// A new reason must be added here too: failureKind takes a phrase it doesn't find for the server's
// own decision, so seatSentence would show it bare and run would not mark the connection lost.
constexpr std::array kReasons = {kNotRunning,  kUnknownHost, kNoRoute,     kTimedOut, kSeatPassword,
                                 kNotAdmitted, kNoDatabase,  kNoRole,      kStarting, kTooMany,
                                 kTls,         kBadString,   kNoMemory,    kLost,     kNoConnection,
                                 kNoRights,    kOldDatabase, kNoResources, kRefused,  kMalformed};

// What libpq says while connecting, in its C locale words, and the server's
// own refusal in English or Russian, the first match winning.
struct Clue
{
    const char *words;
    const Reason *reason;
};

// Order decides when a message holds several clues: "permission denied for database "exam"" also
// contains "database "", and gives kNotAdmitted because that clue stands earlier. The search minds
// case, so the server's "permission denied" and the system's "Permission denied" each have an
// entry.
constexpr std::array kConnectClues = {
    Clue{"out of memory", &kNoMemory},
    Clue{"invalid connection option", &kBadString},
    Clue{"in connection info string", &kBadString},
    Clue{"invalid URI", &kBadString},
    Clue{"invalid integer value", &kBadString},
    Clue{"invalid percent-encoded", &kBadString},
    Clue{"value: \"", &kBadString},
    Clue{"SSL", &kTls},
    Clue{"certificate", &kTls},
    Clue{"GSSAPI", &kTls},
    Clue{"password authentication failed", &kSeatPassword},
    Clue{"authentication failed", &kSeatPassword},
    Clue{"no password supplied", &kSeatPassword},
    Clue{"SCRAM", &kSeatPassword},
    Clue{"no pg_hba.conf entry", &kNotAdmitted},
    Clue{"CONNECT privilege", &kNotAdmitted},
    Clue{"permission denied", &kNotAdmitted},
    Clue{"Permission denied", &kNotAdmitted},
    Clue{"pg_hba.conf rejects", &kNotAdmitted},
    Clue{"database \"", &kNoDatabase},
    Clue{"role \"", &kNoRole},
    Clue{"the database system is", &kStarting},
    Clue{"too many clients", &kTooMany},
    Clue{"connection slots are reserved", &kTooMany},
    Clue{"timeout expired", &kTimedOut},
    Clue{"Connection timed out", &kTimedOut},
    Clue{"could not translate host name", &kUnknownHost},
    Clue{"Name or service not known", &kUnknownHost},
    Clue{"Temporary failure in name resolution", &kUnknownHost},
    Clue{"No route to host", &kNoRoute},
    Clue{"Network is unreachable", &kNoRoute},
    Clue{"Host is unreachable", &kNoRoute},
    Clue{"Connection refused", &kNotRunning},
    Clue{"No such file or directory", &kNotRunning},
    Clue{"server closed the connection unexpectedly", &kLost},
    // A server whose lc_messages is Russian words its refusals so.
    Clue{"не прошёл проверку подлинности", &kSeatPassword},
    Clue{"в pg_hba.conf нет записи", &kNotAdmitted},
    Clue{"привилегии CONNECT", &kNotAdmitted},
    Clue{"доступ к базе", &kNotAdmitted},
    Clue{"база данных \"", &kNoDatabase},
    Clue{"роль \"", &kNoRole},
    Clue{"система баз данных", &kStarting},
    Clue{"система БД", &kStarting},
    Clue{"слишком много клиентов", &kTooMany},
};

// A failed statement's facts; result may be null (libpq gave none).
FailureFacts factsOf(const PGresult *result, const PGconn *connection)
{
    // Everything is copied out of the result, so the caller may clear it as soon as this returns.
    FailureFacts facts;
    if (result != nullptr) {
        if (const char *state = PQresultErrorField(result, PG_DIAG_SQLSTATE))
            facts.state = state;
        if (const char *primary = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY))
            facts.serverMessage = QString::fromUtf8(primary).trimmed();
        facts.libpqMessage = PQresultErrorMessage(result);
    } else {
        facts.libpqMessage = PQerrorMessage(connection);
    }
    // Read from the connection whether or not there is a result, since the server can send an
    // error with a state and then hang up.
    facts.broken = PQstatus(connection) != CONNECTION_OK;
    return facts;
}

QString withCode(const Reason &reason, const QByteArray &state)
{
    // The code goes after the phrase, never before it, so that failureKind still finds the phrase
    // at the start: state 23505 with kRefused gives "сервер отказал (код 23505)".
    return reason.phrase.toString() + u" (код %1)"_s.arg(QString::fromLatin1(state));
}

} // namespace

QString failureText(const FailureFacts &facts)
{
    // The tests run from the most particular to the most general. A decision of class ZA comes
    // first and so wins even when the connection broke as well; one without a message falls
    // through to the tests below.
    const QByteArray &state = facts.state;
    // The sitting's own decisions, worded by the server.
    if (state.startsWith("ZA") && !facts.serverMessage.isEmpty())
        return facts.serverMessage;
    // Failures to connect are told apart by words, because the callers that set this flag fill in
    // no state.
    if (facts.connecting) {
        for (const Clue &clue : kConnectClues) {
            if (facts.libpqMessage.contains(clue.words))
                return clue.reason->phrase.toString();
        }
        // Words that match no clue still give an Unreachable reason, so run tries to connect again
        // next time.
        return kNoConnection.phrase.toString();
    }
    // Class 08 is a connection's failure, 57P01 to 57P03 the server going
    // down; no state at all is libpq's own (the connection broke).
    if (state.isEmpty() || facts.broken || state.startsWith("08") || state.startsWith("57P0"))
        return kLost.phrase.toString();
    // The statement timeout, the lock timeout.
    if (state == "57014" || state == "55P03")
        return kTimedOut.phrase.toString();
    if (state == "42501")
        return withCode(kNoRights, state);
    // A function, schema, table or column the database lacks.
    if (state == "42883" || state == "3F000" || state == "42P01" || state == "42703")
        return withCode(kOldDatabase, state);
    // The whole class 53 is a shortage on the server, such as 53100 for a full disk or 53200 for
    // memory.
    if (state.startsWith("53"))
        return withCode(kNoResources, state);
    // Any other state lands here, and its code is the only trace of the cause, since the server's
    // message is dropped.
    return withCode(kRefused, state);
}

FailureKind failureKind(QStringView text)
{
    // A prefix is enough, as a code may follow the phrase. kRefused also begins the three longer
    // "сервер отказал: …" phrases, which does no harm because all four are of kind Fault.
    for (const Reason &reason : kReasons) {
        if (text.startsWith(reason.phrase))
            return reason.kind;
    }
    // The server words its decisions freely, so they can't be listed; whatever matches no phrase,
    // an empty text included, counts as one.
    return FailureKind::Decision;
}

QString seatSentence(const QString &failure)
{
    // A sentence already made here comes back unchanged if passed again: it begins with a capital
    // "Сервер", matches no phrase and so reads as a Decision.
    switch (failureKind(failure)) {
    case FailureKind::Decision:
        return failure;
    case FailureKind::Unreachable:
        return unreachableMessage(failure);
    case FailureKind::Fault:
        break;
    }
    return u"Сервер теста не может провести тест: %1. Обратитесь к преподавателю."_s.arg(failure);
}

QString unreachableMessage(const QString &reason)
{
    return u"Сервер теста недоступен: %1. Обратитесь к преподавателю."_s.arg(reason);
}

QString malformedReply()
{
    // Being listed in kReasons, it reads back as a Fault.
    return kMalformed.phrase.toString();
}

Expected<std::unique_ptr<Connection>>
Connection::open(const QString &conninfo, const Limits &limits, const QString &database)
{
    // The byte arrays down to databaseName must stay alive until PQconnectdbParams returns, for
    // the list of values holds bare pointers into them.
    const QByteArray timeout = QByteArray::number(limits.connectTimeoutSeconds);
    // A connection string with an "options" of its own replaces this text whole, both timeouts
    // included; the two are not merged.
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
    // Paired with keys by position, so the lists must change together. A null value makes libpq
    // skip its key. With these keepalives a peer that falls silent is given up after about 10 + 3
    // × 3 = 19 seconds.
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
    // Must stand before the connection attempt, because libpq words its error while connecting,
    // not when the message is read.
    const EnglishMessages english;
    // The final 1 lets libpq expand the first dbname as a connection string; the second is taken
    // as a plain name and, coming later, wins.
    PGconn *connection = PQconnectdbParams(keys.data(), values.data(), 1);
    // Null means libpq could not even allocate the handle. Every other failure gives a handle with
    // a bad status, which must still be finished.
    if (connection == nullptr)
        return Failure{kNoMemory.phrase.toString()};
    if (PQstatus(connection) != CONNECTION_OK) {
        FailureFacts facts;
        // Copied before PQfinish, which frees libpq's own text.
        facts.libpqMessage = PQerrorMessage(connection);
        facts.connecting = true;
        PQfinish(connection);
        return Failure{failureText(facts)};
    }
    // The server's notices (a shutdown's warning) are no concern of the
    // person at the screen; failures come back from each call.
    PQsetNoticeProcessor(connection, ignoreNotice, nullptr);
    // Whatever the string said, the text goes both ways as UTF-8.
    PQsetClientEncoding(connection, "UTF8");
    // The constructor is private, so std::make_unique can't reach it. From here the object owns
    // the handle.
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
    const EnglishMessages english;
    // A connection lost at an earlier call is made again first: a server
    // restarted meanwhile is found again.
    if (m_lost || PQstatus(handleOf(m_handle)) != CONNECTION_OK) {
        // Reconnects with the parameters given to open, in the same PGconn, so m_handle stays
        // valid and the timeouts apply again.
        PQreset(handleOf(m_handle));
        m_lost = PQstatus(handleOf(m_handle)) != CONNECTION_OK;
        // The statement has not been sent at this point. m_lost stays true, so each later call
        // tries again.
        if (m_lost) {
            FailureFacts facts;
            facts.libpqMessage = PQerrorMessage(handleOf(m_handle));
            facts.connecting = true;
            return Failure{failureText(facts)};
        }
    }
    // Points into the caller's parameters, which outlive the call. An absent value becomes a null
    // pointer, SQL NULL, while an empty one stays an empty string.
    std::vector<const char *> values;
    values.reserve(static_cast<std::size_t>(parameters.size()));
    for (const Parameter &parameter : parameters)
        values.push_back(parameter ? parameter->constData() : nullptr);
    // The null types leave the server to infer each parameter's type; the null formats and the
    // last 0 mean text both ways. This protocol takes a single statement, so a script goes through
    // runScript.
    PGresult *result =
        PQexecParams(handleOf(m_handle), statement, static_cast<int>(parameters.size()), nullptr,
                     values.data(), nullptr, nullptr, 0);
    // libpq may give no result at all; counting that as a fatal error sends it down the failure
    // path, where factsOf and PQclear both accept null.
    const ExecStatusType status = result != nullptr ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        // Taken before PQclear. A statement stopped by its timeout (57014) reads as Unreachable
        // too, so the next call reconnects even though this connection may still be up.
        const FailureFacts facts = factsOf(result, handleOf(m_handle));
        // A failure without a state is libpq's own (the connection broke):
        // the next call connects anew.
        m_lost = failureKind(failureText(facts)) == FailureKind::Unreachable;
        PQclear(result);
        return Failure{failureText(facts)};
    }
    // A statement that returns no rows ends with PGRES_COMMAND_OK and gives an empty list, which
    // is a success.
    QList<Row> rows;
    const int count = PQntuples(result);
    const int columns = PQnfields(result);
    rows.reserve(count);
    for (int r = 0; r < count; ++r) {
        Row row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c) {
            // PQgetvalue gives an empty string for NULL as well, so only this test keeps the two
            // apart.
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
    const EnglishMessages english;
    // PQexec returns the last statement's result, and an error stops the statements after it.
    // Without transaction commands of its own the script is one transaction, so a failure undoes
    // it all. Unlike run, this doesn't reconnect first or set m_lost.
    PGresult *result = PQexec(handleOf(m_handle), script.constData());
    const bool done = result != nullptr && (PQresultStatus(result) == PGRES_COMMAND_OK ||
                                            PQresultStatus(result) == PGRES_TUPLES_OK);
    // Read before the result is cleared, and worded only afterwards.
    const FailureFacts facts = done ? FailureFacts{} : factsOf(result, handleOf(m_handle));
    PQclear(result);
    if (!done)
        return Failure{failureText(facts)};
    return {};
}

int Connection::serverVersion() const
{
    // libpq gives 0 here when the connection is bad.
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
    // For a local socket this is the socket's directory, a path that begins with a slash, not a
    // machine's name.
    return QString::fromUtf8(PQhost(handleOf(m_handle)));
}

QString Connection::port() const
{
    return QString::fromUtf8(PQport(handleOf(m_handle)));
}

QByteArray byteaParameter(const QByteArray &bytes)
{
    // Hex text because run sends parameters as text: the bytes 01 AB become "\x01ab", and no bytes
    // become "\x".
    return "\\x" + bytes.toHex();
}

std::optional<QByteArray> byteaValue(const std::optional<QString> &text)
{
    // SQL NULL and text in another form both give nullopt, while "\x" alone gives an empty value
    // that is present.
    if (!text || !text->startsWith(u"\\x"))
        return std::nullopt;
    // Skips the two characters of the prefix, so "\x01ab" gives back the bytes 01 AB.
    return QByteArray::fromHex(text->mid(2).toLatin1());
}

} // namespace zant::server
