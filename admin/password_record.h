#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstddef>
#include <optional>

namespace zant {

// Secrets are kept only as Argon2id records made by libsodium's
// crypto_pwhash_str family: one ASCII line such as
// "$argon2id$v=19$m=65536,t=2,p=1$<salt>$<hash>" that carries its own salt
// and cost, so checking a typed text needs nothing else.

// Argon2id's cost: passes over memory and memory in bytes.
struct PasswordCost
{
    unsigned long long opsLimit;
    std::size_t memLimit;
};

// libsodium's INTERACTIVE cost (t=2, 64 MiB, about 80 ms): the least the
// program stores.
inline constexpr PasswordCost kInteractiveCost{2, std::size_t{64} * 1024 * 1024};

// The cheapest cost libsodium allows (t=1, 8 KiB). Only for records whose
// strength does not matter, such as test fixtures.
inline constexpr PasswordCost kMinimumCost{1, 8192};

// The most a record may ask for; a record beyond them is damaged (a typo in
// the installation), never worked through. libsodium's SENSITIVE cost, the
// highest it names, is t=4 and 1 GiB (a few seconds here); MODERATE is t=3
// and 256 MiB. t=10 at 1 GiB is the worst a record can make the program
// spend, some seconds, off the window thread.
inline constexpr quint64 kMostPasses = 10;
inline constexpr quint64 kMostMemoryKiB = quint64{1024} * 1024;
inline constexpr quint64 kMostLanes = 4;

// Whether libsodium is initialised; initialises it on the first call. Every
// function here calls it, and all of them fail closed when it is false.
bool sodiumReady();

// The record of a text given as UTF-8 bytes; nothing when libsodium fails
// (memory short). Two records of the same text differ by their salt.
std::optional<QByteArray> makePasswordRecord(QByteArrayView utf8,
                                             PasswordCost cost = kInteractiveCost);

// Whether the text checks against the record. False for a record that is not
// a well-formed Argon2id record.
bool verifyPasswordRecord(const QByteArray &record, QByteArrayView utf8);

// Whether the bytes are a well-formed Argon2id record: the "$argon2id$"
// prefix, the record alphabet only, parameters libsodium can decode, and
// t, m and p within the limits above.
bool isPasswordRecord(const QByteArray &record);

} // namespace zant
