/*
 * Holds the two fixed palettes, each built once on first use and returned by reference. It also
 * holds the operations on any palette: picking an agent's colour and blending one palette toward
 * another. Custom agent colours come from a hash of the id taken modulo the four slots. The blend
 * rounds each channel and keeps it within 0 to 255.
 */
#include "ui/kit/nobra_palette.h"

#include <algorithm>
#include <cmath>

namespace varnel {

namespace {

QColor rgb(QRgb value)
{
    // fromRgb ignores the alpha byte of a QRgb and sets alpha to 255, so the six-digit values
    // below give opaque colours.
    return QColor::fromRgb(value);
}

QColor blend(const QColor &from, const QColor &to, double t)
{
    // Each channel moves linearly and rounds to the nearest integer, and the clamp keeps a t
    // outside 0..1 within the byte range. A channel going from 10 to 250 gives 130 at t = 0.5; at
    // t = 1.5 it would be 370, which clamps to 255.
    const auto channel = [t](int a, int b) {
        return std::clamp(int(std::lround(a + (b - a) * t)), 0, 255);
    };
    // Alpha blends like the colour channels, so translucent roles fade their opacity too.
    return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()), channel(from.blue(), to.blue()),
        channel(from.alpha(), to.alpha()));
}

} // namespace

const NobraPalette &NobraPalette::dark()
{
    // A function-local static is built on the first call and is the same object for the rest of
    // the run, so callers may keep the reference.
    static const NobraPalette palette {
        .background = rgb(0x0A0A0B),
        .sidebarBackground = rgb(0x070708),
        .surface = rgb(0x111113),
        .surfaceRaised = rgb(0x19191D),
        .userBubble = rgb(0x17171B),
        .border = rgb(0x222226),
        .textPrimary = rgb(0xF4F4F5),
        .textMuted = rgb(0x8B8B93),
        .textFaint = rgb(0x5A5A62),
        .accent = rgb(0xFFFFFF),
        .onAccent = rgb(0x0A0A0B),
        .warning = rgb(0xFBBF24),
        .danger = rgb(0xF87171),
        .success = rgb(0x34D399),
        .claudeColor = rgb(0xE09B6E),
        .codexColor = rgb(0x34D399),
        .geminiColor = rgb(0x6EA8FF),
        .customAgentColors = {rgb(0xE88BB0), rgb(0xB9A2FF), rgb(0xC5D86D), rgb(0x7FC8E8)},
    };
    return palette;
}

const NobraPalette &NobraPalette::light()
{
    static const NobraPalette palette {
        .background = rgb(0xFAFAFB),
        .sidebarBackground = rgb(0xF2F2F5),
        .surface = rgb(0xFFFFFF),
        .surfaceRaised = rgb(0xE9E9EE),
        .userBubble = rgb(0xEEEEF2),
        .border = rgb(0xE2E2E7),
        .textPrimary = rgb(0x0A0A0B),
        .textMuted = rgb(0x5E5E66),
        .textFaint = rgb(0x9898A1),
        .accent = rgb(0x0A0A0B),
        .onAccent = rgb(0xFFFFFF),
        .warning = rgb(0xB45309),
        .danger = rgb(0xDC2626),
        .success = rgb(0x059669),
        .claudeColor = rgb(0xB45F2F),
        .codexColor = rgb(0x059669),
        .geminiColor = rgb(0x2F6FD6),
        .customAgentColors = {rgb(0xC2407A), rgb(0x6E50D8), rgb(0x6B7F12), rgb(0x1F7FA8)},
    };
    return palette;
}

int NobraPalette::customIndex(const QString &agentId)
{
    quint32 h = 0;
    // Multiplies by 31 per UTF-16 unit and masks to 31 bits at each step, so the value stays
    // non-negative. For "ab" (97, 98) the hash is 97*31+98 = 3105, and 3105 % 4 = 1.
    for (const QChar unit : agentId)
        h = (h * 31u + unit.unicode()) & 0x7FFFFFFFu;
    // Always in 0..3, the four slots of customAgentColors, so the indexing in agent() stays in
    // range.
    return int(h % 4u);
}

QColor NobraPalette::agent(const std::optional<QString> &agentId) const
{
    if (!agentId)
        return textMuted;
    // The known ids match exactly and case-sensitively; any other spelling falls to a custom slot.
    if (*agentId == QLatin1String("claude"))
        return claudeColor;
    if (*agentId == QLatin1String("codex"))
        return codexColor;
    if (*agentId == QLatin1String("gemini"))
        return geminiColor;
    return customAgentColors[std::size_t(customIndex(*agentId))];
}

NobraPalette NobraPalette::lerp(const NobraPalette &other, double t) const
{
    // A fraction that is not a number counts as the end of the change.
    const bool atOther = std::isnan(t) || t >= 0.5;
    // Forcing t to 1 makes a NaN blend land fully on other, consistent with atOther above.
    if (std::isnan(t))
        t = 1.0;
    NobraPalette result;
    // At t = 0 every role equals this palette's and at t = 1 the other's; values in between round
    // each channel.
    result.background = blend(background, other.background, t);
    result.sidebarBackground = blend(sidebarBackground, other.sidebarBackground, t);
    result.surface = blend(surface, other.surface, t);
    result.surfaceRaised = blend(surfaceRaised, other.surfaceRaised, t);
    result.userBubble = blend(userBubble, other.userBubble, t);
    result.border = blend(border, other.border, t);
    result.textPrimary = blend(textPrimary, other.textPrimary, t);
    result.textMuted = blend(textMuted, other.textMuted, t);
    result.textFaint = blend(textFaint, other.textFaint, t);
    result.accent = blend(accent, other.accent, t);
    result.onAccent = blend(onAccent, other.onAccent, t);
    result.warning = blend(warning, other.warning, t);
    result.danger = blend(danger, other.danger, t);
    result.success = blend(success, other.success, t);
    result.claudeColor = blend(claudeColor, other.claudeColor, t);
    result.codexColor = blend(codexColor, other.codexColor, t);
    result.geminiColor = blend(geminiColor, other.geminiColor, t);
    // The four custom colours do not blend; they switch all at once at t = 0.5, and a NaN t counts
    // as past it.
    result.customAgentColors = atOther ? other.customAgentColors : customAgentColors;
    return result;
}

} // namespace varnel
