#pragma once
// For the start-up benchmark: the app libraries it starts through the real host write one line,
// "first-frame", to standard output once a frame showing what the benchmark waits for has been
// drawn, then end the run.

#include <QQuickWindow>

#include <functional>

// ready() is asked on the GUI thread before each frame is prepared; the line follows the swap of
// the first frame for which it said yes.
void reportFirstFrame(QQuickWindow *window, std::function<bool()> ready);
