#pragma once
// The fonts and palette colours a finished agent reply is rendered with.

#include <QColor>
#include <QFont>

namespace varnel {

struct MarkdownStyle {
    // Paragraphs, list items, quotes and table cells.
    QFont body;
    // Proportional line height of body text (1.6 is 160 %).
    qreal lineHeight = 1.6;
    // The monospace family chain; its size is set where it is used.
    QFont mono;
    qreal inlineCodeSize = 12.5;
    QFont heading1;
    QFont heading2;
    QFont heading3;
    QColor text;
    QColor muted;
    QColor accent;
    QColor surfaceRaised;
    QColor border;
};

// A font of the given size in logical pixels, rounded as the theme rounds its text styles.
[[nodiscard]] QFont fontOfPixelSize(QFont font, qreal pixels);

} // namespace varnel
