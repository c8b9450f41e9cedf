#pragma once
// The two themes built on the palettes: the typeface and text styles, and the colours the control
// kit derives from the palette roles (tooltips, toasts, hover, selection, shadows).

#include "ui/kit/nobra_palette.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

#include <optional>

namespace varnel {

// A font with, optionally, the colour to draw it in (none: the surrounding text's colour).
struct TextStyle {
    QFont font;
    std::optional<QColor> color;
};

// The sizes of the text scale, in logical pixels, with their weights.
enum class TextRole {
    displayLarge,
    displayMedium,
    displaySmall,
    headlineLarge,
    headlineMedium,
    headlineSmall,
    titleLarge,
    titleMedium,
    titleSmall,
    bodyLarge,
    bodyMedium,
    bodySmall,
    labelLarge,
    labelMedium,
    labelSmall,
};

struct NobraTheme {
    bool isDark = true;
    NobraPalette palette;

    [[nodiscard]] static const NobraTheme &dark();
    [[nodiscard]] static const NobraTheme &light();
    [[nodiscard]] static const NobraTheme &forBrightness(bool dark) { return dark ? NobraTheme::dark() : light(); }

    // The typeface of all text.
    [[nodiscard]] static QString fontFamily();
    // The monospace families, the first one found wins.
    [[nodiscard]] static QStringList monoFamilies();
    [[nodiscard]] static QFont textFont(TextRole role);
    // Code and model names: monospace at the size in logical pixels.
    [[nodiscard]] static TextStyle monoStyle(double size, std::optional<QColor> color = {}, int fontWeight = 400);

    // The colours the kit derives for this theme; from any palette (the blend between the two
    // themes passes its intermediate palette).
    [[nodiscard]] static QColor tooltipBackground(const NobraPalette &palette, bool dark);
    [[nodiscard]] static QColor tooltipText(const NobraPalette &palette, bool dark);
    [[nodiscard]] static QColor hover(const NobraPalette &palette);
    [[nodiscard]] static QColor selection(const NobraPalette &palette);
    [[nodiscard]] static QColor menuShadow(bool dark);
};

// The palette a view finds: the theme's, or the dark one where no theme is installed.
struct NobraThemeContext {
    [[nodiscard]] static const NobraPalette &colors(const NobraTheme *theme)
    {
        return theme ? theme->palette : NobraPalette::dark();
    }
};

} // namespace varnel
