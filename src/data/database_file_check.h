#pragma once
// What makes an existing database file unusable before SQLite is let near it: a folder or file
// that cannot be written to (nothing could be saved), bytes that are not a database, or a file
// cut short. Every check only reads, so a file that fails one is left exactly as it was.

#include <QString>

#include <optional>

namespace varnel {

class DbError;

// Why the existing, non-empty file cannot serve as the database, or none when it may be opened.
[[nodiscard]] std::optional<QString> databaseFileProblem(const QString &file);

// The reason the user reads for a failure of SQLite's while it opened or read an existing file.
[[nodiscard]] QString databaseFailureReason(const DbError &error);

} // namespace varnel
