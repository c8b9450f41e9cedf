/*
 * Swaps in a handler that appends every Qt message to one mutex-guarded list. The list is cleared
 * when a capture is constructed, and the handler that was there before is put back when the
 * capture is destroyed.
 */
#include "harness/debug_capture.h"

#include <QMutex>
#include <QtGlobal>

namespace testing_support {

namespace {

QMutex g_lock;
QStringList g_messages;
QtMessageHandler g_previous = nullptr;

void capture(QtMsgType, const QMessageLogContext &, const QString &message)
{
    const QMutexLocker lock(&g_lock);
    g_messages.append(message);
}

} // namespace

DebugCapture::DebugCapture()
{
    {
        const QMutexLocker lock(&g_lock);
        g_messages.clear();
    }
    g_previous = qInstallMessageHandler(capture);
}

DebugCapture::~DebugCapture()
{
    qInstallMessageHandler(g_previous);
}

QStringList DebugCapture::messages() const
{
    const QMutexLocker lock(&g_lock);
    return g_messages;
}

} // namespace testing_support
