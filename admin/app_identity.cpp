#include "app_identity.h"

#include <QCoreApplication>

namespace zant {

void setApplicationIdentity()
{
    QCoreApplication::setApplicationName(kApplicationName.toString());
    // An organisation would add a folder level and move the installation file.
    QCoreApplication::setOrganizationName(QString());
    QCoreApplication::setOrganizationDomain(QString());
}

} // namespace zant
