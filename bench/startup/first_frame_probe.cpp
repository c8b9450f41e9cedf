#include "first_frame_probe.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <cstdio>
#include <memory>

void reportFirstFrame(QQuickWindow *window, std::function<bool()> ready)
{
    // The frame is prepared on the GUI thread and may be swapped on the render thread: the flag
    // carries "this frame shows it" from one to the other.
    auto armed = std::make_shared<std::atomic<bool>>(false);
    auto reported = std::make_shared<std::atomic<bool>>(false);
    QObject::connect(window, &QQuickWindow::afterAnimating, window, [armed, ready = std::move(ready)] {
        if (!armed->load() && ready())
            armed->store(true);
    });
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [armed, reported] {
            if (!armed->load() || reported->exchange(true))
                return;
            std::fputs("first-frame\n", stdout);
            std::fflush(stdout);
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
        },
        Qt::DirectConnection);
    // A frame only comes when something asks for one; the benchmark's condition may turn true
    // between frames.
    QObject::connect(
        window, &QQuickWindow::afterAnimating, window,
        [window, armed] {
            if (!armed->load())
                window->update();
        },
        Qt::QueuedConnection);
}
