#pragma once
// The files the application keeps in folders of the user's (NOBRA.md, skill files) are read and
// written where they really are, links followed, and only while that place lies inside the folder
// they belong to: a link in a cloned repository must never lead a read or a write elsewhere.

#include <QByteArray>
#include <QString>

#include <optional>

namespace varnel {

// The real place of a path under the root, every link on the way followed (also a link to a place
// that does not exist yet: the place a write would create); none when that place is outside the
// real root. A path that does not exist yet is placed in its real folder. Under a root that does
// not exist nothing can be a link, and the path is answered as it is.
[[nodiscard]] std::optional<QString> resolveInside(const QString &root, const QString &path);

// Writes the bytes to a temporary file beside the path and renames it over the path, so a failed
// write leaves the old content, and an existing file's permissions are kept. The path is expected
// to be resolved (resolveInside). Answers the system's reason when it failed.
[[nodiscard]] std::optional<QString> replaceFile(const QString &path, const QByteArray &bytes);

} // namespace varnel
