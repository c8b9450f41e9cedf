#include "ui/shell/toast_queue.h"

#include "ui/shell/app_bridge.h"

#include <QQmlEngine>

namespace varnel {

ToastQueue::ToastQueue(QObject *parent)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
    // A coarse timer may fire up to 5 % early; a toast stays at least the time it was given.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &ToastQueue::hideCurrent);
}

ToastQueue *ToastQueue::create(QQmlEngine *qmlEngine, QJSEngine *)
{
    if (AppBridge *bridge = AppBridge::of(qmlEngine)) {
        QQmlEngine::setObjectOwnership(bridge->toasts(), QQmlEngine::CppOwnership);
        return bridge->toasts();
    }
    return new ToastQueue(nullptr);
}

void ToastQueue::show(const QString &text, int durationMs)
{
    m_waiting.push_front({text, durationMs});
    m_showing = false;
    showNext();
}

void ToastQueue::enqueue(const QString &text, int durationMs)
{
    m_waiting.push_back({text, durationMs});
    if (!m_showing)
        showNext();
}

void ToastQueue::hideCurrent()
{
    if (!m_showing)
        return;
    m_showing = false;
    showNext();
}

void ToastQueue::clear()
{
    m_waiting.clear();
    m_timer.stop();
    if (m_showing) {
        m_showing = false;
        Q_EMIT currentChanged();
    }
}

void ToastQueue::showNext()
{
    m_timer.stop();
    if (m_waiting.empty()) {
        // The text stays while the toast fades out; only showing changes.
        Q_EMIT currentChanged();
        return;
    }
    const Toast next = m_waiting.front();
    m_waiting.pop_front();
    m_current = next.text;
    m_currentDuration = qMax(1, next.durationMs);
    m_showing = true;
    m_timer.start(m_currentDuration);
    Q_EMIT currentChanged();
}

} // namespace varnel
