#include "platform/executable_search.h"

#include <QFileInfo>

namespace varnel::platform {

PathStyle nativePathStyle()
{
    return PathStyle::windows;
}

// Only name.exe: the system's own lookup would also take a ".cmd" or ".bat" and run it through the
// command interpreter.
std::optional<QString> programWithoutShell(const QString &name)
{
    const EnvironmentMap own = processEnvironment();
    return findProgramOnPath(PathStyle::windows, name, searchPathFor(PathStyle::windows, {}, own), nativeProbe());
}

// Windows has no executable bit: any regular file can be started.
FileProbe nativeProbe()
{
    return [](const QString &path) {
        return QFileInfo(path).isFile();
    };
}

} // namespace varnel::platform
