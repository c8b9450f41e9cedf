/*
 * Looks up a bare program name on a search path under Windows or POSIX rules, as pure functions of
 * an environment map and a file probe. resolveExecutable returns path-like names unchanged.
 * Otherwise searchPathFor builds the path: the extra environment's PATH, else the process's own,
 * followed by the npm and user folders. findOnPath then picks the suffixes to try, and
 * findWithSuffixes walks each absolute folder and each suffix in order. findProgramOnPath does the
 * same walk but tries only ".exe" on Windows. Windows rules match variable names in any case;
 * POSIX rules match them exactly.
 */
#include "platform/executable_search.h"

// The rules of both styles; what this machine uses is in executable_search_posix.cpp and
// executable_search_win.cpp.

#include <QProcessEnvironment>
#include <QRegularExpression>

namespace varnel::platform {

namespace {

QChar listSeparatorOf(PathStyle style)
{
    return style == PathStyle::windows ? QLatin1Char(';') : QLatin1Char(':');
}

bool isAbsoluteFolder(PathStyle style, const QString &folder)
{
    if (style == PathStyle::posix)
        return folder.startsWith(QLatin1Char('/'));
    // "C:\bin" or "C:/bin", or a UNC share. "\bin" and "C:bin" depend on the current drive or folder.
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:[\\\\/]"));
    // A UNC share such as "\\server\share" or "//server/share" counts as absolute, like a
    // drive-rooted folder.
    return drive.match(folder).hasMatch() || folder.startsWith(QStringLiteral("\\\\"))
        || folder.startsWith(QStringLiteral("//"));
}

// Windows variable names are matched without regard to case: the first name that upper-cases to
// the wanted one wins.
std::optional<QString> windowsVariable(const EnvironmentMap &environment, const QString &upperName)
{
    for (auto it = environment.cbegin(); it != environment.cend(); ++it) {
        // QMap iterates in key order, so with both "PATH" and "Path" present, "PATH" sorts first
        // and wins.
        if (it.key().toUpper() == upperName)
            return it.value();
    }
    return std::nullopt;
}

std::optional<QString> variable(PathStyle style, const EnvironmentMap &environment, const QString &name)
{
    if (style == PathStyle::windows)
        return windowsVariable(environment, name.toUpper());
    const auto it = environment.constFind(name);
    if (it == environment.cend())
        return std::nullopt;
    return it.value();
}

// The first folder + name + suffix that the probe accepts, folders outermost.
std::optional<QString> findWithSuffixes(PathStyle style, const QString &name, const QStringList &suffixes,
    const QString &searchPath, const FileProbe &probe)
{
    if (name.isEmpty())
        return std::nullopt;
    const QString slash = style == PathStyle::windows ? QStringLiteral("\\") : QStringLiteral("/");
    // Empty entries vanish here: "C:\a;;bin" gives "C:\a" and "bin", and "bin" is then skipped as
    // relative.
    const QStringList folders = searchPath.split(listSeparatorOf(style), Qt::SkipEmptyParts);
    for (const QString &folder : folders) {
        if (!isAbsoluteFolder(style, folder))
            continue;
        const QString base = folder.endsWith(slash) ? folder : folder + slash;
        // Every suffix is tried in one folder before the next folder, so an earlier folder's
        // ".cmd" beats a later folder's ".exe".
        for (const QString &suffix : suffixes) {
            const QString candidate = base + name + suffix;
            if (probe(candidate))
                return candidate;
        }
    }
    return std::nullopt;
}

} // namespace

bool isPathLike(const QString &name)
{
    return name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'));
}

std::optional<QString> findOnPath(
    PathStyle style, const QString &name, const QString &searchPath, const FileProbe &probe)
{
    // Under POSIX rules the only suffix is the empty string, so the name is probed as it is.
    QStringList suffixes {QString()};
    if (style == PathStyle::windows) {
        suffixes = {QStringLiteral(".exe"), QStringLiteral(".cmd"), QStringLiteral(".bat")};
        // A name with a dot, such as "tool.py", tries "tool.py.exe", ".cmd" and ".bat" first, then
        // "tool.py" itself; a name without a dot is never probed bare.
        if (name.contains(QLatin1Char('.')))
            suffixes << QString();
    }
    return findWithSuffixes(style, name, suffixes, searchPath, probe);
}

QStringList extraSearchDirs(PathStyle style, const EnvironmentMap &environment)
{
    QStringList dirs;
    auto addUnder = [&dirs](const std::optional<QString> &root, const QString &tail) {
        // An unset or empty root adds no folder, rather than a relative one like "\npm".
        if (root && !root->isEmpty())
            dirs << *root + tail;
    };
    if (style == PathStyle::windows) {
        addUnder(windowsVariable(environment, QStringLiteral("APPDATA")), QStringLiteral("\\npm"));
        addUnder(windowsVariable(environment, QStringLiteral("USERPROFILE")), QStringLiteral("\\.local\\bin"));
        return dirs;
    }
    addUnder(variable(style, environment, QStringLiteral("NPM_CONFIG_PREFIX")), QStringLiteral("/bin"));
    const auto home = variable(style, environment, QStringLiteral("HOME"));
    addUnder(home, QStringLiteral("/.npm-global/bin"));
    addUnder(home, QStringLiteral("/.local/bin"));
    return dirs;
}

QString searchPathFor(PathStyle style, const EnvironmentMap &extra, const EnvironmentMap &own)
{
    // The extra environment's PATH is used whenever it is present, even if empty; in that case
    // only the extra folders are searched.
    const QString path = variable(style, extra, QStringLiteral("PATH"))
                             .value_or(variable(style, own, QStringLiteral("PATH")).value_or(QString()));
    QStringList parts {path};
    // The extra folders always come from the process's own environment, never from the extra one.
    parts << extraSearchDirs(style, own);
    return parts.join(listSeparatorOf(style));
}

QString resolveExecutable(PathStyle style, const QString &name, const EnvironmentMap &extra, const EnvironmentMap &own,
    const FileProbe &probe)
{
    if (isPathLike(name))
        return name;
    // When nothing is found, the name comes back unchanged.
    return findOnPath(style, name, searchPathFor(style, extra, own), probe).value_or(name);
}

std::optional<QString> findProgramOnPath(
    PathStyle style, const QString &name, const QString &searchPath, const FileProbe &probe)
{
    // Windows probes only "name.exe", even for a name with a dot, so scripts are never returned.
    const QStringList suffixes {style == PathStyle::windows ? QStringLiteral(".exe") : QString()};
    return findWithSuffixes(style, name, suffixes, searchPath, probe);
}

EnvironmentMap processEnvironment()
{
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    EnvironmentMap map;
    const QStringList keys = system.keys();
    for (const QString &key : keys)
        map.insert(key, system.value(key));
    return map;
}

} // namespace varnel::platform
