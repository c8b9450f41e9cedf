#pragma once
// The title bar follows the user's app theme: dark exactly when "AppsUseLightTheme" is 0.

#include "title_bar_mode.h"

#include <windows.h>

#include <cstdint>
#include <optional>

namespace varnel::win32 {

inline constexpr wchar_t kPersonalizeKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
inline constexpr wchar_t kAppsUseLightThemeValue[] = L"AppsUseLightTheme";

// The value under root\kPersonalizeKey; absent when it is missing or not a DWORD.
[[nodiscard]] std::optional<std::uint32_t> readAppsUseLightTheme(HKEY root = HKEY_CURRENT_USER);

// Sets the window's dark-mode attribute from the current setting and says what it chose; a setting
// that cannot be read leaves the window alone.
host::TitleBarMode applyTitleBarTheme(HWND window, HKEY root = HKEY_CURRENT_USER);

} // namespace varnel::win32
