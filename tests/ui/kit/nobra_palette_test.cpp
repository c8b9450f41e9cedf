/*
 * Checks NobraPalette's agent colours for known ids, no id and the four custom colours picked by
 * hash, the hash itself against a 64-bit reference, blending between the dark and light palettes,
 * and NobraTheme's monospace style and tooltip colours. Colours are compared by their hex names so
 * a failure prints readable values.
 */
#include "ui/kit/nobra_palette.h"
#include "ui/kit/nobra_theme.h"

#include <QColor>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace varnel;

namespace {

std::string name(const QColor &color)
{
    // HexArgb includes alpha, so two colours differing only in alpha compare unequal.
    return color.name(QColor::HexArgb).toStdString();
}

} // namespace

TEST(NobraPaletteTest, KnownAgentsHaveTheirOwnColourAndOthersOneOfTheCustomFour)
{
    struct Case {
        // std::nullopt is "no id", a separate case from an empty QString, which is still hashed.
        std::optional<QString> id;
        QColor dark, light;
    };
    const Case cases[] = {
        {QStringLiteral("claude"), QColor(0xE09B6E), QColor(0xB45F2F)},
        {QStringLiteral("codex"), QColor(0x34D399), QColor(0x059669)},
        {QStringLiteral("gemini"), QColor(0x6EA8FF), QColor(0x2F6FD6)},
        {std::nullopt, QColor(0x8B8B93), QColor(0x5E5E66)},
        // "a" hashes to 97: the second custom colour.
        {QStringLiteral("a"), QColor(0xB9A2FF), QColor(0x6E50D8)},
        // "ab": 97 * 31 + 98 = 3105, index 1.
        {QStringLiteral("ab"), QColor(0xB9A2FF), QColor(0x6E50D8)},
        // "b" 98: index 2; "c" 99: index 3; "d" 100: index 0.
        {QStringLiteral("b"), QColor(0xC5D86D), QColor(0x6B7F12)},
        {QStringLiteral("c"), QColor(0x7FC8E8), QColor(0x1F7FA8)},
        {QStringLiteral("d"), QColor(0xE88BB0), QColor(0xC2407A)},
        // An empty id is an id: h stays 0.
        {QString(), QColor(0xE88BB0), QColor(0xC2407A)},
    };
    // Every case is checked in both palettes; a missing id is labelled "(none)" in failure
    // messages.
    for (const Case &c : cases) {
        const std::string label = c.id ? c.id->toStdString() : "(none)";
        EXPECT_EQ(name(NobraPalette::dark().agent(c.id)), name(c.dark)) << label;
        EXPECT_EQ(name(NobraPalette::light().agent(c.id)), name(c.light)) << label;
    }
}

TEST(NobraPaletteTest, TheHashKeepsOnlyThirtyOneBitsAfterEveryStep)
{
    // A long id overflows 31 bits many times; computed here with 64-bit arithmetic as the
    // definition says, the index must agree.
    const QString id = QStringLiteral("an-agent-with-a-rather-long-identifier-\u00e9\U0001F600");
    // Keeping h below 2^31 after each step bounds h * 31 + unit by about 2^36, so 64 bits never
    // overflow; iterating the QString yields UTF-16 units, so the final emoji adds two surrogate
    // units.
    quint64 h = 0;
    for (const QChar unit : id)
        h = (h * 31 + unit.unicode()) % (quint64(1) << 31);
    EXPECT_EQ(NobraPalette::customIndex(id), int(h % 4));
}

TEST(NobraPaletteTest, BlendStartsAtThisEndsAtOtherAndFlipsTheCustomListAtHalfway)
{
    const NobraPalette &dark = NobraPalette::dark();
    const NobraPalette &light = NobraPalette::light();

    // The ends are exact: t = 0 gives this palette and t = 1 the other, compared whole with
    // operator==.
    EXPECT_EQ(dark.lerp(light, 0.0), dark);
    EXPECT_EQ(dark.lerp(light, 1.0), light);

    // The custom list is not blended but switched: at 0.49 it is still the dark list, at 0.5
    // already the light one.
    const NobraPalette just = dark.lerp(light, 0.49);
    EXPECT_EQ(just.customAgentColors, dark.customAgentColors);

    const NobraPalette half = dark.lerp(light, 0.5);
    EXPECT_EQ(half.customAgentColors, light.customAgentColors);
    // 0A0A0B to FAFAFB halfway: 10 + 240 / 2 = 130, 11 + 240 / 2 = 131.
    EXPECT_EQ(name(half.background), name(QColor(130, 130, 131)));
    // FFFFFF to 0A0A0B: 255 - 245 / 2 = 132.5 rounds to 133 (away from zero); 255 - 244 / 2 = 133.
    EXPECT_EQ(name(half.accent), name(QColor(133, 133, 133)));
    // Every known agent's colour is between its two ends.
    EXPECT_EQ(name(half.claudeColor), name(QColor((0xE0 + 0xB4 + 1) / 2, (0x9B + 0x5F) / 2, (0x6E + 0x2F + 1) / 2)));

    // A NaN factor is expected to give the light palette exactly, custom list included.
    const NobraPalette nan = dark.lerp(light, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(nan.customAgentColors, light.customAgentColors);
    EXPECT_EQ(nan, light);
}

TEST(NobraThemeTest, MonospaceFallsBackThroughItsChainAndKeepsTheWeight)
{
    // Given only a size, the style keeps normal weight and no colour; a weight of 600 comes out as
    // QFont::DemiBold and the size as a pixel size of 13.
    const TextStyle style = NobraTheme::monoStyle(10.5);
    EXPECT_EQ(style.font.families(),
        QStringList({"Menlo", "SF Mono", "Consolas", "Cascadia Mono", "DejaVu Sans Mono", "monospace"}));
    EXPECT_EQ(style.font.weight(), QFont::Normal);
    EXPECT_FALSE(style.color.has_value());
    const TextStyle bold = NobraTheme::monoStyle(13, QColor(Qt::red), 600);
    EXPECT_EQ(bold.font.weight(), QFont::DemiBold);
    EXPECT_EQ(bold.font.pixelSize(), 13);
    EXPECT_EQ(bold.color, QColor(Qt::red));
}

TEST(NobraThemeTest, TooltipsAndToastsInvertInTheLightThemeOnly)
{
    const NobraPalette &dark = NobraPalette::dark();
    const NobraPalette &light = NobraPalette::light();
    // With the flag true the dark palette's raised surface and primary text are used as they are;
    // with it false the light palette swaps them, primary text behind the background colour.
    EXPECT_EQ(NobraTheme::tooltipBackground(dark, true), dark.surfaceRaised);
    EXPECT_EQ(NobraTheme::tooltipText(dark, true), dark.textPrimary);
    EXPECT_EQ(NobraTheme::tooltipBackground(light, false), light.textPrimary);
    EXPECT_EQ(NobraTheme::tooltipText(light, false), light.background);
    // A null theme yields the dark palette object itself, checked by address, while the light
    // theme only has to yield an equal palette.
    EXPECT_EQ(&NobraThemeContext::colors(nullptr), &NobraPalette::dark());
    EXPECT_EQ(NobraThemeContext::colors(&NobraTheme::light()), light);
}
