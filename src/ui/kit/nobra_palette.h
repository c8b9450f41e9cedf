#pragma once
// The colours every view draws with: 17 roles and the four colours of agents without a colour of
// their own, in a dark and a light variant, and the blend between them while the theme changes.

#include <QColor>
#include <QString>

#include <array>
#include <optional>

namespace varnel {

struct NobraPalette {
    QColor background;
    QColor sidebarBackground;
    QColor surface;
    QColor surfaceRaised;
    QColor userBubble;
    QColor border;
    QColor textPrimary;
    QColor textMuted;
    QColor textFaint;
    QColor accent;
    QColor onAccent;
    QColor warning;
    QColor danger;
    QColor success;
    QColor claudeColor;
    QColor codexColor;
    QColor geminiColor;
    std::array<QColor, 4> customAgentColors;

    [[nodiscard]] static const NobraPalette &dark();
    [[nodiscard]] static const NobraPalette &light();

    // The agent's colour: its own for the three known agents, textMuted without an id, and for
    // any other id one of the custom colours picked by a hash of its UTF-16 units, so an agent
    // keeps its colour across runs and themes.
    [[nodiscard]] QColor agent(const std::optional<QString> &agentId) const;
    // The index into customAgentColors that an id without a colour of its own gets.
    [[nodiscard]] static int customIndex(const QString &agentId);

    // The palette a fraction t of the way to other: every colour blends, while the custom list
    // flips to other's at once when t reaches one half.
    [[nodiscard]] NobraPalette lerp(const NobraPalette &other, double t) const;

    friend bool operator==(const NobraPalette &, const NobraPalette &) = default;
};

} // namespace varnel
