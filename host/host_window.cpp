#include "host_window.h"

#include "window_layout.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QTimer>

using namespace varnel::host;
using namespace std::chrono_literals;

namespace {
constexpr auto kFirstFrameWait = 5s;
} // namespace

HostWindow::HostWindow()
{
    setTitle(QString::fromUtf16(kWindowTitle.data(), static_cast<qsizetype>(kWindowTitle.size())));
    // Qt scales logical pixels to the screen itself.
    setGeometry(kWindowX, kWindowY, kWindowWidth, kWindowHeight);
    setMinimumSize(QSize(kMinimumWidth, kMinimumHeight));
    connect(this, &QQuickWindow::sceneGraphError, this,
        [this](QQuickWindow::SceneGraphError, const QString &message) { Q_EMIT cannotDraw(message); });
}

void HostWindow::setCloseRequestHandler(std::function<void()> handler)
{
    m_closeRequestHandler = std::move(handler);
}

void HostWindow::allowClose()
{
    m_closeAllowed = true;
    // The app may answer while its close request is still being handled, inside this window's
    // closeEvent, where a nested close() is dropped: close from the event loop instead. The window
    // is hidden by then, and closing a hidden window does not end the application by itself.
    QTimer::singleShot(0, this, [this] {
        close();
        QCoreApplication::quit();
    });
}

void HostWindow::showOnFirstFrame()
{
    // A Qt Quick window draws only once it is mapped, so it is mapped invisible: where the window
    // system honours opacity, nothing shows before the app's first frame does.
    setOpacity(0.0);
    connect(
        this, &QQuickWindow::frameSwapped, this,
        [this] {
            if (m_firstFrameDrawn)
                return;
            m_firstFrameDrawn = true;
            setOpacity(1.0);
        },
        Qt::QueuedConnection);
    // A window that never draws must not linger as an invisible process: past this, it shows
    // whatever it has.
    QTimer::singleShot(kFirstFrameWait, this, [this] {
        if (!m_firstFrameDrawn)
            setOpacity(1.0);
    });
    show();
}

void HostWindow::closeEvent(QCloseEvent *event)
{
    if (m_closeAllowed || !m_closeRequestHandler) {
        QQuickWindow::closeEvent(event);
        return;
    }
    event->ignore();
    // The window goes the moment the user asks; the app cleans up behind it and then answers.
    hide();
    m_closeRequestHandler();
}
