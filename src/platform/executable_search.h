#pragma once
// Finding a bare program name on the search path. Both rule sets (Windows and POSIX) are pure
// functions of an environment map and a file probe, so either can be checked on any machine.

#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace varnel {

// Environment variables by name, as a child process would see them.
using EnvironmentMap = QMap<QString, QString>;

namespace platform {

// Answers whether a candidate path is a program that could be started.
using FileProbe = std::function<bool(const QString &path)>;

enum class PathStyle {
    windows, // ";" between folders, "\" inside paths, ".exe"/".cmd"/".bat" tried in turn
    posix, // ":" between folders, "/" inside paths, the name as it is
};

// The style of the machine we run on.
[[nodiscard]] PathStyle nativePathStyle();

// Whether the program is a path (it holds a "/" or a "\") rather than a bare name to look up.
[[nodiscard]] bool isPathLike(const QString &name);

// The first candidate for the name in the folders of the search path, in order. Empty and relative
// folders are skipped: they would resolve against whatever the current folder happens to be.
[[nodiscard]] std::optional<QString> findOnPath(
    PathStyle style, const QString &name, const QString &searchPath, const FileProbe &probe);

// The folders searched after the search path, where npm and user-level installers put programs.
// Windows: %APPDATA%\npm, %USERPROFILE%\.local\bin (names matched in any case).
// POSIX: $NPM_CONFIG_PREFIX/bin when set, ~/.npm-global/bin, ~/.local/bin.
[[nodiscard]] QStringList extraSearchDirs(PathStyle style, const EnvironmentMap &environment);

// The full search path for a lookup: the extra environment's PATH, else the process's own, then the
// extra folders taken from the process's own environment, joined with the style's separator.
[[nodiscard]] QString searchPathFor(PathStyle style, const EnvironmentMap &extra, const EnvironmentMap &own);

// The program to start for a name: a path as it is, else the first hit on the search path, else the
// name unchanged (the operating system's own lookup then applies).
[[nodiscard]] QString resolveExecutable(PathStyle style, const QString &name, const EnvironmentMap &extra,
    const EnvironmentMap &own, const FileProbe &probe);

// The first real program for the name on the search path, never a script: on Windows only
// folder\name.exe (a ".cmd" would run through the command interpreter), on POSIX as findOnPath.
[[nodiscard]] std::optional<QString> findProgramOnPath(
    PathStyle style, const QString &name, const QString &searchPath, const FileProbe &probe);

// What to start for a tool that must never run through the command interpreter (git): on Windows
// the full path of name.exe from the search path, absent when there is none; on POSIX the name,
// looked up as usual when it is started.
[[nodiscard]] std::optional<QString> programWithoutShell(const QString &name);

// The probe of this machine: a regular file on Windows, an executable regular file on POSIX.
[[nodiscard]] FileProbe nativeProbe();

// The process's own environment as a map.
[[nodiscard]] EnvironmentMap processEnvironment();

} // namespace platform
} // namespace varnel
