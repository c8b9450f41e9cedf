#pragma once
// How the title bar follows the user's app theme. Platform-free: the registry read and the window
// attribute live in title_bar_theme.cpp.

#include <cstdint>
#include <optional>

namespace varnel::host {

enum class TitleBarMode { systemDefault, dark, light };

// appsUseLightTheme is the DWORD "AppsUseLightTheme", absent when it is missing or not a DWORD.
// Only 0 means dark; any other number is light; absent leaves the window as the system drew it.
[[nodiscard]] constexpr TitleBarMode titleBarModeFor(std::optional<std::uint32_t> appsUseLightTheme)
{
    if (!appsUseLightTheme)
        return TitleBarMode::systemDefault;
    return *appsUseLightTheme == 0 ? TitleBarMode::dark : TitleBarMode::light;
}

} // namespace varnel::host
