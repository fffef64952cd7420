#include "access_gate.h"

#include "password_record.h"
#include "secret.h"

#include <QFile>
#include <QList>
#include <utility>

using namespace Qt::StringLiterals;

namespace zant {

QString userNamespaceProblem(const QByteArray &uidMap)
{
    // The initial namespace maps every uid onto itself: one line
    // "0 0 4294967295".
    const QList<QByteArray> fields = uidMap.simplified().split(' ');
    if (fields == QList<QByteArray>{"0", "0", "4294967295"})
        return {};
    const QString shown =
        uidMap.isEmpty() ? u"не прочитано"_s : QString::fromLatin1(uidMap.simplified());
    return u"Программа запущена в пространстве имён пользователей (отображение uid «%1», а не "
           u"тождественное): учётная запись там выглядит как root, поэтому вход администратора "
           u"закрыт"_s.arg(shown);
}

QString userNamespaceProblem()
{
    QFile map(u"/proc/self/uid_map"_s);
    if (!map.open(QIODevice::ReadOnly))
        return userNamespaceProblem(QByteArray());
    return userNamespaceProblem(map.read(4096));
}

AccessGate::AccessGate(QByteArray adminRecord)
    : m_adminRecord(userNamespaceProblem().isEmpty() ? std::move(adminRecord) : QByteArray())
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
