/*
 * Builds the two themes once each from the matching palettes and maps each text role to a pixel
 * size and weight on the shared typeface. It derives the kit's extra colours from whatever palette
 * is passed, so an intermediate palette during a theme change gives intermediate derived colours.
 * All sizes become whole pixel sizes with a floor of one.
 */
#include "ui/kit/nobra_theme.h"

namespace varnel {

namespace {

QFont sized(double pixels, int weight)
{
    QFont font(NobraTheme::fontFamily());
    // A fractional size rounds to the nearest pixel (14.4 becomes 14). Anything under 0.5,
    // including negatives, becomes 1, since a pixel size must be positive.
    font.setPixelSize(qMax(1, qRound(pixels)));
    // The weight is cast directly: 400 is QFont::Normal and 500 is QFont::Medium.
    font.setWeight(QFont::Weight(weight));
    return font;
}

QColor withAlpha(QColor color, double alpha)
{
    // setAlphaF replaces the colour's alpha rather than scaling it, so the result has exactly this
    // opacity whatever the palette colour had.
    color.setAlphaF(float(alpha));
    return color;
}

} // namespace

const NobraTheme &NobraTheme::dark()
{
    static const NobraTheme theme {true, NobraPalette::dark()};
    return theme;
}

const NobraTheme &NobraTheme::light()
{
    static const NobraTheme theme {false, NobraPalette::light()};
    return theme;
}

QString NobraTheme::fontFamily()
{
    return QStringLiteral("Google Sans Flex");
}

QStringList NobraTheme::monoFamilies()
{
    return {QStringLiteral("Menlo"), QStringLiteral("SF Mono"), QStringLiteral("Consolas"),
        QStringLiteral("Cascadia Mono"), QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")};
}

QFont NobraTheme::textFont(TextRole role)
{
    switch (role) {
    case TextRole::displayLarge:
        return sized(57, 400);
    case TextRole::displayMedium:
        return sized(45, 400);
    case TextRole::displaySmall:
        return sized(36, 400);
    case TextRole::headlineLarge:
        return sized(32, 400);
    case TextRole::headlineMedium:
        return sized(28, 400);
    case TextRole::headlineSmall:
        return sized(24, 400);
    case TextRole::titleLarge:
        return sized(22, 400);
    case TextRole::titleMedium:
        return sized(16, 500);
    case TextRole::titleSmall:
        return sized(14, 500);
    case TextRole::bodyLarge:
        return sized(16, 400);
    case TextRole::bodyMedium:
        return sized(14, 400);
    case TextRole::bodySmall:
        return sized(12, 400);
    case TextRole::labelLarge:
        return sized(14, 500);
    case TextRole::labelMedium:
        return sized(12, 500);
    case TextRole::labelSmall:
        return sized(11, 500);
    }
    // Reached only by a value outside the enumerators, such as a cast integer; it falls back to
    // the bodyMedium size and weight.
    return sized(14, 400);
}

TextStyle NobraTheme::monoStyle(double size, std::optional<QColor> color, int fontWeight)
{
    QFont font;
    font.setFamilies(monoFamilies());
    font.setStyleHint(QFont::Monospace);
    // Pixel sizes like every other text style, so the monospace lines up with the layout on any
    // screen; a half pixel rounds to the nearest whole one.
    font.setPixelSize(qMax(1, qRound(size)));
    font.setWeight(QFont::Weight(fontWeight));
    return {font, color};
}

QColor NobraTheme::tooltipBackground(const NobraPalette &palette, bool dark)
{
    // In the dark theme a tooltip is a raised surface with primary text. In the light theme it
    // inverts: primary-text colour behind background-coloured text.
    return dark ? palette.surfaceRaised : palette.textPrimary;
}

QColor NobraTheme::tooltipText(const NobraPalette &palette, bool dark)
{
    return dark ? palette.textPrimary : palette.background;
}

QColor NobraTheme::hover(const NobraPalette &palette)
{
    return withAlpha(palette.surfaceRaised, 0.7);
}

QColor NobraTheme::selection(const NobraPalette &palette)
{
    return withAlpha(palette.accent, 0.3);
}

QColor NobraTheme::menuShadow(bool dark)
{
    // The shadow is black in both themes; only its opacity differs, stronger on dark backgrounds
    // where a faint shadow would not show.
    return withAlpha(QColor(Qt::black), dark ? 0.45 : 0.12);
}

} // namespace varnel
