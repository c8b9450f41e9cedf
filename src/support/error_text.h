#pragma once
// The user-facing text of a caught failure.

#include <QString>

#include <exception>

namespace varnel {

// A command failure's own message, any other exception's what(), or "unknown error".
[[nodiscard]] QString errorText(const std::exception_ptr &error);

} // namespace varnel
