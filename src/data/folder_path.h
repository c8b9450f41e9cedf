#pragma once
// Lexical normalisation of a project folder path, so one folder written two ways is one
// project. Letter case is kept, links are not followed and the folder need not exist.

#include "platform/executable_search.h"

#include <QString>

namespace varnel::folder_path {

// Windows: "/" and "\" both become "\", repeated separators collapse, "." segments go, ".."
// takes the segment before it, a trailing separator goes; drive roots ("C:\") and UNC
// prefixes ("\\server\share") stay. POSIX: the same with "/".
[[nodiscard]] QString normalize(platform::PathStyle style, const QString &path);
// The last segment of a normalised path; the whole path for a bare root.
[[nodiscard]] QString baseName(platform::PathStyle style, const QString &normalized);

} // namespace varnel::folder_path
