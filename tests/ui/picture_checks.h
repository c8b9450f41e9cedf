#pragma once
// Checks on a grabbed picture of a window, shared by the screenshot harness and the walk.

#include <QColor>
#include <QImage>

class QQuickItem;

namespace view_testing {

// Whether the picture holds one colour only (or nothing): a screen that rendered empty.
[[nodiscard]] bool isBlank(const QImage &image);

// Whether the window's picture shows the box (a Rectangle) with the text of its Text child drawn
// on it, both in their own colours: mostly the box's colour, and glyphs in the text's colour, so
// nothing covers or dims them.
[[nodiscard]] bool showsTextBox(const QImage &picture, QQuickItem *box);

// The colour most of the item's area shows in the window's picture: what its text, icons and
// outlines are drawn on.
[[nodiscard]] QColor drawnGround(const QImage &picture, QQuickItem *item);

// The contrast between two colours, as accessibility guides count it: 1 (the same light) to 21
// (black and white).
[[nodiscard]] double contrastRatio(const QColor &a, const QColor &b);

// The contrast of a text as the window's picture draws it: the ratio (1 to 21, as accessibility
// guides count it) between the colour most of the text item's area shows, what it is drawn on,
// and the pixel of that area that differs most from it, its glyphs. 4.5 and more reads well; text
// in nearly its background's colour gives about 1.
[[nodiscard]] double drawnTextContrast(const QImage &picture, QQuickItem *text);
// The same over an area of the scene (a selection, one line of a text).
[[nodiscard]] double drawnTextContrast(const QImage &picture, const QRectF &sceneArea);

} // namespace view_testing
