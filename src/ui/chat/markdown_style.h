#pragma once
// The fonts and palette colours a finished agent reply is rendered with.

#include <QColor>
#include <QFont>

namespace varnel {

struct MarkdownStyle {
    // The document is laid out at this many times the size it is drawn at: the fonts below are
    // given at that size, and every length of the layout (spacing, padding, indents, lines) is
    // multiplied by it. A view that draws the document at half scale keeps a size of 14.5 whole.
    qreal scale = 1;
    // Paragraphs, list items, quotes and table cells.
    QFont body;
    // Proportional line height of body text (1.6 is 160 %).
    qreal lineHeight = 1.6;
    // The monospace family chain; its size is set where it is used.
    QFont mono;
    // Code's size, at the scale of the layout.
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
