// Stands in for the app library: writes down what the host handed it to the file named by
// VARNEL_TEST_RECORD, then behaves as VARNEL_TEST_APP_MODE says:
//   fail        the entry point reports that the views could not be made
//   hold-close  a close request is answered only a moment later, as the real app does while it
//               stops its agents; it writes down whether the window was still shown when the
//               request came, and the time of the answer (milliseconds since 1970)
//   close-at-once  a close request is answered inside the request itself, as the real app does when
//               no agent is running

#include "app_interface.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QQuickWindow>
#include <QTimer>

namespace {

const VarnelHostContext *g_context = nullptr;

void record(const QByteArray &line)
{
    QFile file(QString::fromLocal8Bit(qgetenv("VARNEL_TEST_RECORD")));
    if (file.open(QIODevice::Append))
        file.write(line + '\n');
}

void onCloseRequested(void *)
{
    record("close requested");
    record(QByteArray("window shown at the request: ") + (g_context->window->isVisible() ? "yes" : "no"));
    QTimer::singleShot(100, [] {
        record("answered at " + QByteArray::number(QDateTime::currentMSecsSinceEpoch()));
        g_context->answerClose(g_context->hostData, true);
    });
}

void onCloseRequestedAnswerAtOnce(void *)
{
    record("close requested");
    g_context->answerClose(g_context->hostData, true);
}

} // namespace

extern "C" Q_DECL_EXPORT int varnel_app_main(const VarnelHostContext *context, VarnelAppHooks *hooks)
{
    g_context = context;
    record("abi " + QByteArray::number(context->abiVersion));
    record(
        "names " + QCoreApplication::organizationName().toUtf8() + "/" + QCoreApplication::applicationName().toUtf8());
    record("data " + QByteArray(context->dataDir));
    for (int i = 0; i < context->argc; ++i)
        record("arg [" + QByteArray(context->argv[i]).toHex() + "]");
    const QByteArray mode = qgetenv("VARNEL_TEST_APP_MODE");
    if (mode == "fail")
        return 1;
    if (mode == "hold-close")
        hooks->closeRequested = &onCloseRequested;
    if (mode == "close-at-once")
        hooks->closeRequested = &onCloseRequestedAnswerAtOnce;
    QTimer::singleShot(0, [] { record("running"); });
    return 0;
}
