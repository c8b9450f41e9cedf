#pragma once
// How much an agent may do on its own during a run. Stored by its wire value (also the stored form
// of the permission-mode preference).

#include <QString>

#include <array>

namespace varnel {

enum class PermissionMode { ask, autoEdit, fullAuto, plan };

inline constexpr std::array<PermissionMode, 4> allPermissionModes {
    PermissionMode::ask, PermissionMode::autoEdit, PermissionMode::fullAuto, PermissionMode::plan};

// "ask", "auto-edit", "full-auto" or "plan".
[[nodiscard]] QString permissionModeWireValue(PermissionMode mode);
// The mode whose wire value is exactly the text (case-sensitive); `ask` for any other text.
[[nodiscard]] PermissionMode permissionModeFromWireValue(const QString &text);

} // namespace varnel
