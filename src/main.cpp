// The application library's entry point: the host hands over its engine and window; the app makes
// the run's one AppScope, bridges it to QML and puts its root view into the window.

#include "app/analytics_controller.h"
#include "app/scope/app_scope.h"
#include "host/app_interface.h"
#include "platform/child_process.h"
#include "ui/shell/app_bridge.h"
#include "ui/shell/view_setup.h"
#include "ui/shell/window_close.h"

#include <QDebug>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace {

void onCloseRequested(void *appData)
{
    static_cast<varnel::WindowClose *>(appData)->request();
}

} // namespace

extern "C" Q_DECL_EXPORT int varnel_app_main(const VarnelHostContext *context, VarnelAppHooks *hooks)
{
    if (!context || context->abiVersion != VARNEL_APP_ABI_VERSION || !context->engine || !context->window) {
        qWarning("varnel: the host speaks an interface this app does not know");
        return 1;
    }
    if (hooks) {
        hooks->appData = nullptr;
        hooks->closeRequested = nullptr;
    }

    QQmlEngine *engine = context->engine;
    // The scope lives as long as the engine: the bridge, a child of the engine, owns it, and the
    // views, children of the window, are gone before the engine is.
    auto *scope = new varnel::AppScope;
    varnel::AppBridge *bridge = varnel::installViews(*engine, *scope);
    scope->setParent(bridge);

    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Varnel/Main.qml")));
    if (component.isError()) {
        qWarning().noquote() << "varnel: the root view failed to load:" << component.errorString();
        return 1;
    }
    QObject *root = component.create();
    auto *item = qobject_cast<QQuickItem *>(root);
    if (!item) {
        delete root;
        qWarning("varnel: the root view is not an item");
        return 1;
    }
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    item->setParent(context->window);
    item->setParentItem(context->window->contentItem());

    // Analytics start with the application, whatever screen is shown: made now, the controller reads
    // its settings and sends its start event, and it stays for the run.
    scope->read(varnel::analyticsProvider);

    if (hooks && context->answerClose) {
        // Lives as long as the engine, which the host keeps until its event loop has ended: the
        // host may ask to close at any time until then.
        auto *close = new varnel::WindowClose(
            *scope, context->window, item,
            [hostData = context->hostData, answer = context->answerClose] { answer(hostData, true); }, bridge);
        hooks->appData = close;
        hooks->closeRequested = &onCloseRequested;
    }
    return 0;
}
