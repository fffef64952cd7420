#include "access_gate.h"

#include "password_record.h"
#include "secret.h"

#include <utility>

namespace zant {

AccessGate::AccessGate(QByteArray adminRecord)
    : m_adminRecord(std::move(adminRecord))
{}

GateOutcome AccessGate::judge(const QString &entry) const
{
    // The empty entry never reaches the hash: a record of the empty text
    // must not turn the examinee into the administrator.
    if (entry.isEmpty())
        return GateOutcome::Examinee;
    const SecretBytes utf8 = SecretBytes::fromText(entry);
    const bool equal = verifyPasswordRecord(m_adminRecord, utf8.view());
    return equal ? GateOutcome::Administrator : GateOutcome::Refused;
}

GateOutcome AccessGate::judge(const SecretText &entry) const
{
    if (entry.isEmpty())
        return GateOutcome::Examinee;
    const SecretBytes utf8 = entry.toUtf8();
    return verifyPasswordRecord(m_adminRecord, utf8.view()) ? GateOutcome::Administrator
                                                            : GateOutcome::Refused;
}

} // namespace zant
