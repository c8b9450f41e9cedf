#pragma once
// Lexical path rules for both path styles: normalising, joining and the inside test, all without
// asking the file system, so a path can be judged before anything is opened.

#include "platform/executable_search.h"

#include <QString>

namespace varnel::platform {

// Whether the path names a place by itself: "/x" on POSIX; "C:\x", "C:/x" or a UNC or device
// path on Windows ("\x" and "C:x" depend on the current drive or folder and are not absolute).
[[nodiscard]] bool isAbsolutePath(PathStyle style, const QString &path);

// UNC shares ("\\server\share"), device namespaces ("\\.\", "\\?\") and reserved device names
// (CON, NUL, COM1...) in any component: places on Windows that are not plain files of a folder.
[[nodiscard]] bool isWindowsDevicePath(const QString &path);

// The path with "." and ".." resolved and repeated separators folded, in the style's separator
// ("\" on Windows); ".." never climbs above the root of an absolute path.
[[nodiscard]] QString normalisePath(PathStyle style, const QString &path);

// The relative path taken from the base folder (an absolute path stays as it is), normalised.
[[nodiscard]] QString joinPath(PathStyle style, const QString &base, const QString &path);

// Whether the normalised path is the root or lies below it, compared by whole components
// ("/p/proj2" is not inside "/p/proj"); without regard to case on Windows.
[[nodiscard]] bool isInside(PathStyle style, const QString &root, const QString &path);

} // namespace varnel::platform
