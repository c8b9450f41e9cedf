#pragma once
// What an imported skill file or downloaded link becomes before the user reads it in the editor:
// the prefilled skill, the name to fall back on, and the source named in the editor's banner.

#include "conversation/skill.h"

#include <QString>

namespace varnel {

// The skill the text describes, with the fallback name when its front matter has none. A text
// without a usable name or body still opens: an empty name and description, the whole text
// (trimmed) as the instructions. Always global and without a file.
[[nodiscard]] Skill importedSkill(const QString &text, const QString &fallbackName);

// The file's name after its last folder separator ("/" or "\").
[[nodiscard]] QString importSourceName(const QString &path);

// The file's name without its last extension: "review.md" is "review".
[[nodiscard]] QString fileFallbackName(const QString &path);

// The last path segment of a typed web address without its extension; empty when the text is
// not an address or its path has no segments.
[[nodiscard]] QString linkFallbackName(const QString &typed);

// Reads a chosen file as UTF-8 (malformed bytes replaced). Throws FileError when it cannot be
// read or is larger than a skill file can be.
[[nodiscard]] QString readImportFile(const QString &path);

} // namespace varnel
