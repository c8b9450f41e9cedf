#include "platform/app_folders.h"

#include <QCoreApplication>
#include <QStandardPaths>

namespace varnel::platform {

void applyApplicationIdentity()
{
    QCoreApplication::setOrganizationName(QString::fromUtf16(organisationName));
    QCoreApplication::setApplicationName(QString::fromUtf16(applicationName));
}

QString applicationSupportDir()
{
    // AppDataLocation is the roaming folder on Windows, followed by the organisation and application names.
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString nobraDir()
{
    return applicationSupportDir() + QStringLiteral("/nobra");
}

} // namespace varnel::platform
