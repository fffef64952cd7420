#include "password_record.h"

#include <QRegularExpression>
#include <sodium.h>

using namespace Qt::StringLiterals;

namespace zant {

static_assert(kInteractiveCost.opsLimit == crypto_pwhash_argon2id_OPSLIMIT_INTERACTIVE);
static_assert(kInteractiveCost.memLimit == crypto_pwhash_argon2id_MEMLIMIT_INTERACTIVE);
static_assert(kMinimumCost.opsLimit == crypto_pwhash_argon2id_OPSLIMIT_MIN);
static_assert(kMinimumCost.memLimit == crypto_pwhash_argon2id_MEMLIMIT_MIN);

namespace {

// The shape crypto_pwhash_str writes: a 16-byte salt and a 32-byte hash in
// unpadded Base64. libsodium alone would also take a record cut short by a
// few characters (a shorter hash is valid Argon2), which then matches
// nothing; such a record is damaged, and is told as damaged.
const QRegularExpression &recordShape()
{
    static const QRegularExpression shape(
        uR"(\A\$argon2id\$v=19\$m=([0-9]{1,10}),t=([0-9]{1,10}),p=([0-9]{1,3})\$[A-Za-z0-9+/]{22}\$[A-Za-z0-9+/]{43}\z)"_s);
    return shape;
}

// libsodium wants a pointer even for no bytes.
const char *bytesOf(QByteArrayView utf8)
{
    return utf8.isEmpty() ? "" : utf8.data();
}

} // namespace

bool sodiumReady()
{
    // 0 the first time, 1 afterwards, -1 when the library cannot work.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

std::optional<QByteArray> makePasswordRecord(QByteArrayView utf8, PasswordCost cost)
{
    if (!sodiumReady())
        return std::nullopt;
    char out[crypto_pwhash_STRBYTES] = {};
    // Argon2id by name, whatever libsodium's default becomes.
    if (crypto_pwhash_str_alg(out, bytesOf(utf8), static_cast<unsigned long long>(utf8.size()),
                              cost.opsLimit, cost.memLimit, crypto_pwhash_ALG_ARGON2ID13) != 0)
        return std::nullopt;
    return QByteArray(out);
}

bool verifyPasswordRecord(const QByteArray &record, QByteArrayView utf8)
{
    if (!isPasswordRecord(record))
        return false;
    return crypto_pwhash_str_verify(record.constData(), bytesOf(utf8),
                                    static_cast<unsigned long long>(utf8.size())) == 0;
}

bool isPasswordRecord(const QByteArray &record)
{
    // libsodium reads records up to their terminating zero: the length bound
    // and the shape keep an embedded zero or a runaway line out.
    if (record.size() >= static_cast<qsizetype>(crypto_pwhash_STRBYTES))
        return false;
    if (!record.startsWith(crypto_pwhash_argon2id_STRPREFIX))
        return false;
    const QRegularExpressionMatch match = recordShape().match(QString::fromLatin1(record));
    if (!match.hasMatch())
        return false;
    // At most ten digits each: no overflow in 64 bits.
    const quint64 memoryKiB = match.capturedView(1).toULongLong();
    const quint64 passes = match.capturedView(2).toULongLong();
    const quint64 lanes = match.capturedView(3).toULongLong();
    if (passes < 1 || passes > kMostPasses || lanes < 1 || lanes > kMostLanes ||
        memoryKiB < 8 * lanes || memoryKiB > kMostMemoryKiB)
        return false;
    if (!sodiumReady())
        return false;
    // -1 means the record does not decode; 0 or 1 only compare its cost.
    return crypto_pwhash_argon2id_str_needs_rehash(record.constData(), kMinimumCost.opsLimit,
                                                   kMinimumCost.memLimit) != -1;
}

} // namespace zant
