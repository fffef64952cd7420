#include "password_record.h"

#include <sodium.h>

namespace zant {

static_assert(kInteractiveCost.opsLimit == crypto_pwhash_argon2id_OPSLIMIT_INTERACTIVE);
static_assert(kInteractiveCost.memLimit == crypto_pwhash_argon2id_MEMLIMIT_INTERACTIVE);
static_assert(kMinimumCost.opsLimit == crypto_pwhash_argon2id_OPSLIMIT_MIN);
static_assert(kMinimumCost.memLimit == crypto_pwhash_argon2id_MEMLIMIT_MIN);

namespace {

// The shape crypto_pwhash_str writes: a 16-byte salt and a 32-byte hash in
// unpadded Base64. libsodium alone would also take a record cut short by a
// few characters (a shorter hash is valid Argon2), which then matches
// nothing; such a record is damaged, and is told as damaged. Read by hand
// rather than by a regular expression, which would compile (and page in)
// PCRE2's JIT at every start for one line of fixed shape.
struct RecordShape
{
    quint64 memoryKiB = 0;
    quint64 passes = 0;
    quint64 lanes = 0;
};

bool takeText(QByteArrayView &rest, QByteArrayView text)
{
    if (!rest.startsWith(text))
        return false;
    rest = rest.sliced(text.size());
    return true;
}

// One to mostDigits decimal digits.
std::optional<quint64> takeNumber(QByteArrayView &rest, qsizetype mostDigits)
{
    quint64 value = 0;
    qsizetype digits = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') {
        if (++digits > mostDigits)
            return std::nullopt;
        value = value * 10 + static_cast<quint64>(rest[digits - 1] - '0');
    }
    if (digits == 0)
        return std::nullopt;
    rest = rest.sliced(digits);
    return value;
}

// Exactly count characters of Base64's alphabet, without padding.
bool takeBase64(QByteArrayView &rest, qsizetype count)
{
    if (rest.size() < count)
        return false;
    for (const char c : rest.first(count)) {
        const bool inAlphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                (c >= '0' && c <= '9') || c == '+' || c == '/';
        if (!inAlphabet)
            return false;
    }
    rest = rest.sliced(count);
    return true;
}

std::optional<RecordShape> shapeOf(QByteArrayView record)
{
    // At most ten digits each: no overflow in 64 bits.
    QByteArrayView rest = record;
    std::optional<quint64> memoryKiB;
    std::optional<quint64> passes;
    std::optional<quint64> lanes;
    if (!takeText(rest, "$argon2id$v=19$m=") || !(memoryKiB = takeNumber(rest, 10)) ||
        !takeText(rest, ",t=") || !(passes = takeNumber(rest, 10)) || !takeText(rest, ",p=") ||
        !(lanes = takeNumber(rest, 3)) || !takeText(rest, "$") || !takeBase64(rest, 22) ||
        !takeText(rest, "$") || !takeBase64(rest, 43) || !rest.isEmpty())
        return std::nullopt;
    return RecordShape{*memoryKiB, *passes, *lanes};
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
    const std::optional<RecordShape> shape = shapeOf(record);
    if (!shape)
        return false;
    const auto [memoryKiB, passes, lanes] = *shape;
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
