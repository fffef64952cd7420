#pragma once

// Reads the cost out of an Argon2id record by its text, independently of the
// library that wrote it.

#include <QByteArray>
#include <QRegularExpression>
#include <optional>

using namespace Qt::StringLiterals;

struct RecordCost
{
    qint64 memoryKiB = 0;
    qint64 passes = 0;
};

inline std::optional<RecordCost> costOf(const QByteArray &record)
{
    static const QRegularExpression pattern(uR"(^\$argon2id\$v=19\$m=(\d+),t=(\d+),p=\d+\$)"_s);
    const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(record));
    if (!match.hasMatch())
        return std::nullopt;
    return RecordCost{match.captured(1).toLongLong(), match.captured(2).toLongLong()};
}

// libsodium's INTERACTIVE preset, t=2 and 64 MiB, or anything stronger.
inline bool atLeastInteractive(const QByteArray &record)
{
    const std::optional<RecordCost> cost = costOf(record);
    return cost && cost->memoryKiB >= 65536 && cost->passes >= 2;
}
