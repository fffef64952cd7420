/*
 * Builds or updates a test server in two stages and returns the connection string for the seats.
 * The first connection does the cluster-wide work: roles, the seat password, the teachers' logins
 * and the database itself. These steps take effect one by one, and a repeated run finds what
 * already exists and goes on from there. The second connection, to the test database, puts schema,
 * bank, records and settings into one transaction, so they change together or not at all. Names
 * and inputs are checked before the first connection, and the string is returned only after the
 * commit.
 */
#include "server_setup.h"

#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <array>

using namespace Qt::StringLiterals;

namespace zant::server {

namespace {

// The schema runs with bcrypt at cost 12 three times; a slow server may take
// a while for each.
constexpr Limits kSetupLimits{10, 120000};

// Reads the script from the program's own Qt resources, so opening fails only when the resource
// was not built in.
Expected<QByteArray> schemaScript()
{
    QFile file(u":/zant/server/schema.sql"_s);
    if (!file.open(QIODevice::ReadOnly))
        return Failure{u"схема базы данных не встроена в программу"_s};
    return file.readAll();
}

// Answers by whether a row came back, not by what is in it. A query that gives a row in any case,
// such as a count, would make this true every time.
Expected<bool> exists(Connection &connection, const char *query, const QString &name)
{
    const Expected<QList<Row>> rows = connection.run(query, {name.toUtf8()});
    if (!rows)
        return Failure{rows.error()};
    return !rows.value().isEmpty();
}

// Runs DDL whose one name the server itself quotes (format's %I): the name
// is a parameter of the statement that makes the text.
Expected<> runWithName(Connection &connection, const char *pattern, const QString &name)
{
    // CREATE ROLE and its like take no parameters, so the text is made in one round trip and run
    // in a second. "CREATE ROLE %I LOGIN" with the name user gives CREATE ROLE "user" LOGIN,
    // quoted because user is a reserved word.
    const Expected<QList<Row>> text =
        connection.run("SELECT format($1::text, $2::text)", {QByteArray(pattern), name.toUtf8()});
    if (!text)
        return Failure{text.error()};
    const QByteArray statement = text.value().value(0).value(0).value_or(QString()).toUtf8();
    const Expected<QList<Row>> done = connection.run(statement.constData());
    if (!done)
        return Failure{done.error()};
    return {};
}

Expected<> makeRole(Connection &connection, const char *name, bool login)
{
    const Expected<bool> found =
        exists(connection, "SELECT 1 FROM pg_roles WHERE rolname = $1", QString::fromLatin1(name));
    // An Expected<bool> tests as "the query worked"; whether the role exists is in value(). Mixing
    // the two would try to alter a role that is not there.
    if (!found)
        return Failure{found.error()};
    // An existing role only has its LOGIN attribute set; its password and memberships stay as they
    // were.
    if (found.value())
        return runWithName(connection, login ? "ALTER ROLE %I LOGIN" : "ALTER ROLE %I NOLOGIN",
                           QString::fromLatin1(name));
    return runWithName(connection, login ? "CREATE ROLE %I LOGIN" : "CREATE ROLE %I NOLOGIN",
                       QString::fromLatin1(name));
}

QString randomPassword()
{
    // Six 32-bit words from the system's generator make 24 bytes, written as 48 hex digits. Hex
    // keeps quotes and backslashes out of the password.
    std::array<quint32, 6> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    QByteArray bytes(reinterpret_cast<const char *>(words.data()),
                     static_cast<qsizetype>(sizeof(words)));
    return QString::fromLatin1(bytes.toHex());
}

// The seat role's password travels as a parameter; the server quotes it
// into the statement (format's %L) and forgets the setting.
Expected<> setSeatPassword(Connection &connection, const QString &password)
{
    // The last argument, false, keeps the setting for the session. With true it would end with
    // this statement's own transaction, before the next statement could read it.
    if (const Expected<QList<Row>> set = connection.run(
            "SELECT set_config('zant.seat_password', $1::text, false)", {password.toUtf8()});
        !set)
        return Failure{set.error()};
    // A DO block takes no parameters, which is why the password comes to it through the setting.
    const Expected<QList<Row>> done =
        connection.run("DO $$ BEGIN EXECUTE format('ALTER ROLE zant_seat PASSWORD %L', "
                       "current_setting('zant.seat_password')); "
                       "PERFORM set_config('zant.seat_password', '', false); END $$");
    if (!done)
        return Failure{done.error()};
    return {};
}

Expected<> loadBank(Connection &db, const QList<BankEntry> &bank)
{
    // Replaces the whole bank. The caller's transaction hides the emptied table from other
    // sessions until the commit and restores the old entries if an insert fails.
    if (const Expected<QList<Row>> cleared = db.run("DELETE FROM zant.bank_entry"); !cleared)
        return Failure{cleared.error()};
    for (qsizetype i = 0; i < bank.size(); ++i) {
        const BankEntry &entry = bank[i];
        // The idx column is the position in the list, from 0 and without gaps, and
        // TeacherCalls::bank reads the entries back by it.
        const Expected<QList<Row>> added =
            db.run("INSERT INTO zant.bank_entry (idx, question, option_a, option_b, option_c, "
                   "option_d, answer) VALUES ($1, $2, $3, $4, $5, $6, $7)",
                   {QByteArray::number(i), entry.question.toUtf8(), entry.optionA.toUtf8(),
                    entry.optionB.toUtf8(), entry.optionC.toUtf8(), entry.optionD.toUtf8(),
                    entry.answer.toUtf8()});
        if (!added)
            return Failure{added.error()};
    }
    return {};
}

Expected<> storeRecords(Connection &db, const ServerSetup &setup)
{
    const std::array<std::pair<const char *, QByteArrayView>, 3> records = {
        std::pair{"admin", setup.adminPassword}, std::pair{"code", setup.codeDigits},
        std::pair{"fallback", setup.fallbackDigits}};
    for (const auto &[name, secret] : records) {
        // A copy of its own, so that the wipe after the statement leaves the caller's secret
        // untouched, which the caller wipes itself.
        QByteArray value = secret.toByteArray();
        // The server does the hashing, with a new salt on each run; a record that already exists
        // under the name gets the new hash.
        const Expected<QList<Row>> stored =
            db.run("INSERT INTO zant.record (name, hash) "
                   "VALUES ($1, zant_crypto.crypt($2, zant_crypto.gen_salt('bf', 12))) "
                   "ON CONFLICT (name) DO UPDATE SET hash = EXCLUDED.hash",
                   {QByteArray(name), value});
        value.fill('\0');
        if (!stored)
            return Failure{stored.error()};
    }
    return {};
}

Expected<> storeSettings(Connection &db, const ServerSetup &setup)
{
    // createServer has refused banks of fewer than two entries, so this is at least 1. A bank of
    // 15 gives a default count of 14, a bank of 300 gives 20; a count set by the administrator is
    // used as given.
    const qsizetype largest = setup.bank.size() - 1;
    const double count =
        setup.questionCount.value_or(static_cast<double>(std::min<qsizetype>(20, largest)));
    const qint32 limit = setup.timeLimit.value_or(900);
    // An UPDATE without WHERE writes to whatever rows zant.exam holds. With no row there it would
    // succeed and store nothing, so the row has to exist beforehand.
    const Expected<QList<Row>> stored =
        db.run("UPDATE zant.exam SET question_count = $1, time_limit = $2",
               {QByteArray::number(count, 'g', 17), QByteArray::number(limit)});
    if (!stored)
        return Failure{stored.error()};
    return {};
}

Expected<> inTransaction(Connection &db, const ServerSetup &setup, const QByteArray &schema)
{
    // The schema goes first because the next query already uses its table and its ending_now
    // function.
    if (const Expected<> schemaDone = db.runScript(schema); !schemaDone)
        return Failure{u"схема не создана: "_s + schemaDone.error()};
    // Asked before the bank is deleted. An attempt begun but still without its first press is not
    // counted and does not hold up the setup.
    const Expected<QList<Row>> going =
        db.run("SELECT count(*) FROM zant.attempt "
               "WHERE first_press IS NOT NULL AND zant.ending_now(ending, deadline) = 'идёт'");
    if (!going)
        return Failure{going.error()};
    // The count arrives as text, so it is compared with "0" and put into the message as it came.
    if (going.value().value(0).value(0).value_or(QString()) != u"0")
        return Failure{
            u"на сервере идут попытки (%1): закройте тест (zant-test-results "
            u"--server … --close) и дождитесь их конца"_s.arg(*going.value().value(0).value(0))};
    if (const Expected<> bank = loadBank(db, setup.bank); !bank)
        return Failure{u"банк вопросов не загружен: "_s + bank.error()};
    if (const Expected<> records = storeRecords(db, setup); !records)
        return Failure{u"записи паролей не сохранены: "_s + records.error()};
    return storeSettings(db, setup);
}

} // namespace

bool isPlainName(const QString &name)
{
    // One leading character and up to 62 more make 63, the longest identifier a standard
    // PostgreSQL keeps. "zant_test" passes; "Zant" and "1test" do not. Being static, the
    // expression is built once.
    static const QRegularExpression plain(u"^[a-z_][a-z0-9_]{0,62}$"_s);
    return plain.match(name).hasMatch();
}

QString conninfoValue(const QString &value)
{
    QString quoted = value;
    // Backslashes are doubled first; the other way round, the ones added before quotes would be
    // doubled too. The value a'b\c becomes 'a\'b\\c', and an empty value becomes '', which libpq
    // needs to see it as a value.
    quoted.replace(u'\\', u"\\\\"_s).replace(u'\'', u"\\'"_s);
    return u'\'' + quoted + u'\'';
}

Expected<QString> createServer(const ServerSetup &setup)
{
    if (!isPlainName(setup.database))
        return Failure{u"имя базы данных «%1» не годится: только строчные латинские буквы, "
                       u"цифры и «_»"_s.arg(setup.database)};
    for (const QString &teacher : setup.teachers) {
        if (!isPlainName(teacher))
            return Failure{u"имя учётной записи преподавателя «%1» не годится: только строчные "
                           u"латинские буквы, цифры и «_»"_s.arg(teacher)};
    }
    // With one entry the largest question count, the bank's size less one, would be 0.
    if (setup.bank.size() < 2)
        return Failure{u"в банке вопросов меньше двух записей"_s};
    const Expected<QByteArray> schema = schemaScript();
    if (!schema)
        return Failure{schema.error()};

    Expected<std::unique_ptr<Connection>> admin = Connection::open(setup.conninfo, kSetupLimits);
    if (!admin)
        return Failure{admin.error()};
    Connection &cluster = *admin.value();
    // The roles come before the steps that name them: the seat password needs zant_seat, the
    // grants need zant_teacher. Only the seat role may log in itself; teachers get their rights as
    // members.
    for (const auto &[role, login] : {std::pair{kOwnerRole, false}, std::pair{kTeacherRole, false},
                                      std::pair{kSeatRole, true}}) {
        if (const Expected<> made = makeRole(cluster, role, login); !made)
            return Failure{
                u"роль %1 не создана: %2"_s.arg(QString::fromLatin1(role), made.error())};
    }
    // A new password on each run, so connection strings given out by an earlier run hold an
    // outdated one and the seats need the new string.
    const QString password = randomPassword();
    if (const Expected<> set = setSeatPassword(cluster, password); !set)
        return Failure{u"пароль роли zant_seat не задан: "_s + set.error()};
    for (const QString &teacher : setup.teachers) {
        const Expected<bool> found =
            exists(cluster, "SELECT 1 FROM pg_roles WHERE rolname = $1", teacher);
        if (!found)
            return Failure{found.error()};
        // A login that exists is left as it is and only gains the membership; one created here has
        // no password yet. Granting a membership again is no error in PostgreSQL.
        if (!found.value()) {
            if (const Expected<> made = runWithName(cluster, "CREATE ROLE %I LOGIN", teacher);
                !made)
                return Failure{made.error()};
        }
        if (const Expected<> granted = runWithName(cluster, "GRANT zant_teacher TO %I", teacher);
            !granted)
            return Failure{granted.error()};
    }
    // CREATE DATABASE has no IF NOT EXISTS and cannot run inside a transaction block, hence the
    // separate question and its place outside the transaction below.
    const Expected<bool> haveDatabase =
        exists(cluster, "SELECT 1 FROM pg_database WHERE datname = $1", setup.database);
    if (!haveDatabase)
        return Failure{haveDatabase.error()};
    if (!haveDatabase.value()) {
        if (const Expected<> made = runWithName(cluster, "CREATE DATABASE %I", setup.database);
            !made)
            return Failure{u"база данных не создана: "_s + made.error()};
    }
    // Taken from the live connection, because conninfo may leave both to libpq's defaults.
    const QString host = cluster.host();
    const QString port = cluster.port();

    // A PostgreSQL session stays with one database, so working in the new one takes a second
    // connection.
    Expected<std::unique_ptr<Connection>> opened =
        Connection::open(setup.conninfo, kSetupLimits, setup.database);
    if (!opened)
        return Failure{opened.error()};
    Connection &db = *opened.value();
    if (const Expected<> begun = db.runScript("BEGIN"); !begun)
        return Failure{begun.error()};
    // The result of the ROLLBACK is dropped on purpose: the caller should learn what stopped the
    // setup, not how the undoing went.
    if (const Expected<> done = inTransaction(db, setup, schema.value()); !done) {
        (void)db.runScript("ROLLBACK");
        return Failure{done.error()};
    }
    if (const Expected<> committed = db.runScript("COMMIT"); !committed)
        return Failure{committed.error()};

    // Both values go in through one arg call, so a "%1" inside the first is not taken for a
    // placeholder. With host and port known, the result reads host='…' dbname='…' user=zant_seat
    // password='…' port='…'.
    QString seat = u"dbname=%1 user=zant_seat password=%2"_s.arg(conninfoValue(setup.database),
                                                                 conninfoValue(password));
    // Left out when empty, so that libpq on the seat chooses its own default.
    if (!host.isEmpty())
        seat = u"host=%1 "_s.arg(conninfoValue(host)) + seat;
    if (!port.isEmpty())
        seat += u" port=%1"_s.arg(conninfoValue(port));
    return seat;
}

} // namespace zant::server
