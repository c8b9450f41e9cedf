/*
 * Reads the AppsUseLightTheme DWORD from the registry and, when it is present, sets the window's
 * immersive dark mode attribute to match. A missing or non-DWORD value leaves the window as the
 * system drew it.
 */
#include "title_bar_theme.h"

#include <dwmapi.h>

namespace varnel::win32 {

namespace {
// The immersive dark mode attribute; older SDK headers do not name it.
constexpr DWORD kUseImmersiveDarkModeAttribute = 20;
} // namespace

std::optional<std::uint32_t> readAppsUseLightTheme(HKEY root)
{
    DWORD value = 0;
    DWORD size = sizeof value;
    if (RegGetValueW(root, kPersonalizeKey, kAppsUseLightThemeValue, RRF_RT_REG_DWORD, nullptr, &value, &size)
        != ERROR_SUCCESS)
        return std::nullopt;
    return value;
}

host::TitleBarMode applyTitleBarTheme(HWND window, HKEY root)
{
    const host::TitleBarMode mode = host::titleBarModeFor(readAppsUseLightTheme(root));
    if (mode != host::TitleBarMode::systemDefault) {
        const BOOL dark = mode == host::TitleBarMode::dark ? TRUE : FALSE;
        // The returned mode reflects the setting whatever this call returns.
        DwmSetWindowAttribute(window, kUseImmersiveDarkModeAttribute, &dark, sizeof dark);
    }
    return mode;
}

} // namespace varnel::win32
