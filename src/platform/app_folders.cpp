#include "platform/app_folders.h"

#include <QStandardPaths>

namespace varnel::platform {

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
