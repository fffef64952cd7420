#pragma once

#include "bank/question_bank.h"
#include "connection.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace zant::server {

// The fixed names of the roles: cluster-wide, one test database a cluster.
inline constexpr char kOwnerRole[] = "zant_owner";
inline constexpr char kSeatRole[] = "zant_seat";
inline constexpr char kTeacherRole[] = "zant_teacher";
inline constexpr QStringView kDefaultDatabase = u"zant_test";

// What --create-server is given. The secrets are views the caller owns and
// wipes: the administrator's password as UTF-8, the code's and the fallback
// password's plain decimal digits.
struct ServerSetup
{
    // libpq's connection string of a superuser; empty for libpq's defaults.
    QString conninfo;
    QString database = kDefaultDatabase.toString();
    QList<BankEntry> bank;
    QByteArrayView adminPassword;
    QByteArrayView codeDigits;
    QByteArrayView fallbackDigits;
    // The settings of an attempt the administrator set nothing for; without
    // them 20 questions (or the bank's size less one when that is fewer) and
    // 900 s.
    std::optional<double> questionCount;
    std::optional<qint32> timeLimit;
    // Logins made members of the teacher's role (created when missing).
    QStringList teachers;
};

// Whether a name may be a database's or a login's: small Latin letters,
// digits and "_", not starting with a digit, at most 63 characters.
bool isPlainName(const QString &name);

// Creates (or brings up to date) the database, the roles, the schema, the
// bank, the records and the settings, and keeps every attempt. Gives the
// seats' connection string, with the seat role's new password. Refused
// while an attempt is still going (the bank may change under it).
Expected<QString> createServer(const ServerSetup &setup);

// A value in a libpq connection string, quoted: 'it''s' becomes 'it\'s'.
QString conninfoValue(const QString &value);

} // namespace zant::server
