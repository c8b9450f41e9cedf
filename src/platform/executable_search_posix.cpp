#include "platform/executable_search.h"

#include <QFileInfo>

namespace varnel::platform {

PathStyle nativePathStyle()
{
    return PathStyle::posix;
}

// git and the like are looked up by the system when they start; no interpreter comes in between.
std::optional<QString> programWithoutShell(const QString &name)
{
    return name;
}

FileProbe nativeProbe()
{
    return [](const QString &path) {
        const QFileInfo info(path);
        return info.isFile() && info.isExecutable();
    };
}

} // namespace varnel::platform
