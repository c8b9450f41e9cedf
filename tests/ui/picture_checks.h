#pragma once
// Checks on a grabbed picture of a window, shared by the screenshot harness and the walk.

#include <QImage>

class QQuickItem;

namespace view_testing {

// Whether the picture holds one colour only (or nothing): a screen that rendered empty.
[[nodiscard]] bool isBlank(const QImage &image);

// Whether the window's picture shows the box (a Rectangle) with the text of its Text child drawn
// on it, both in their own colours: mostly the box's colour, and glyphs in the text's colour, so
// nothing covers or dims them.
[[nodiscard]] bool showsTextBox(const QImage &picture, QQuickItem *box);

} // namespace view_testing
