#pragma once
// The main window's fixed layout and the arithmetic that turns logical pixels into physical ones.
// Platform-free: the Linux window and the Win32 window both take their numbers from here.

#include <string_view>

namespace varnel::host {

inline constexpr std::u16string_view kWindowTitle = u"Varnel";
inline constexpr int kWindowX = 80;
inline constexpr int kWindowY = 60;
inline constexpr int kWindowWidth = 1280;
inline constexpr int kWindowHeight = 820;
inline constexpr int kMinimumWidth = 900;
inline constexpr int kMinimumHeight = 600;

// Windows' reference density: 96 dots per inch is a scale of 1.
inline constexpr unsigned kBaseDpi = 96;

struct PhysicalPoint {
    int x = 0;
    int y = 0;
    friend bool operator==(const PhysicalPoint &, const PhysicalPoint &) = default;
};

struct PhysicalRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const PhysicalRect &, const PhysicalRect &) = default;
};

[[nodiscard]] constexpr double scaleForDpi(unsigned dpi)
{
    return static_cast<double>(dpi) / kBaseDpi;
}

// Each product is truncated (towards zero), never rounded: 1280 at 110 dpi is 1466, not 1467.
[[nodiscard]] constexpr int toPhysical(int logical, double scale)
{
    return static_cast<int>(logical * scale);
}

// Where a window asked for at a logical origin and size lands on a monitor of the given density.
[[nodiscard]] constexpr PhysicalRect scaledWindowRect(int x, int y, int width, int height, unsigned dpi)
{
    const double scale = scaleForDpi(dpi);
    return {toPhysical(x, scale), toPhysical(y, scale), toPhysical(width, scale), toPhysical(height, scale)};
}

// The smallest the user may make the window on a monitor of the given density.
[[nodiscard]] constexpr PhysicalPoint minimumTrackSize(unsigned dpi)
{
    const double scale = scaleForDpi(dpi);
    return {toPhysical(kMinimumWidth, scale), toPhysical(kMinimumHeight, scale)};
}

} // namespace varnel::host
