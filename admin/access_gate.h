#pragma once

#include "secret.h"

#include <QByteArray>
#include <QString>

namespace zant {

enum class GateOutcome
{
    Refused,
    Examinee,
    Administrator
};

// Decides who is at the keyboard from the password entry. The administrator's
// password is known only by its record; without a usable record every
// non-empty entry is refused, and the examinee's way stays open.
class AccessGate
{
public:
    explicit AccessGate(QByteArray adminRecord);

    // The entry exactly as typed: no trimming, no change of case. The empty
    // entry is the examinee; an entry that checks against the record is the
    // administrator; anything else is refused. Every call judges afresh.
    GateOutcome judge(const QString &entry) const;
    // The same for an entry held as a secret; its copies are wiped.
    GateOutcome judge(const SecretText &entry) const;

private:
    QByteArray m_adminRecord;
};

} // namespace zant
