#pragma once
// Checks on a grabbed picture of a window, shared by the screenshot harness and the walk.

#include <QImage>

namespace view_testing {

// Whether the picture holds one colour only (or nothing): a screen that rendered empty.
[[nodiscard]] bool isBlank(const QImage &image);

} // namespace view_testing
