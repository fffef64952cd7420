#pragma once

#include "secret.h"

#include <QByteArray>
#include <QString>

namespace zant {

// Why the administrator's way cannot be trusted in this process, or empty:
// inside a user namespace whose uid map is not the identity, an ordinary
// account appears as root and may mount a root-owned installation file of
// its own over the system-wide one. uidMap is /proc/self/uid_map's text.
QString userNamespaceProblem(const QByteArray &uidMap);
// The same for this process; a /proc that cannot be read counts as a
// namespace, since nothing then shows there is none.
QString userNamespaceProblem();

enum class GateOutcome
{
    Refused,
    Examinee,
    Administrator
};

// Decides who is at the keyboard from the password entry. The administrator's
// password is known only by its record; without a usable record every
// non-empty entry is refused, and the examinee's way stays open. Inside a
// user namespace (userNamespaceProblem()) no record is usable.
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
