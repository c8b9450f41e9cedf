// The application library's entry point: the host hands over its engine and window; the app makes
// the run's one AppScope, bridges it to QML and puts its root view into the window.

#include "host/app_interface.h"
#include "platform/child_process.h"
#include "ui/state/app_scope.h"
#include "ui/views/app_bridge.h"
#include "ui/views/view_setup.h"

#include <QDebug>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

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

    // Orphans of the agents' processes come to us, so that none outlives its turn.
    varnel::platform::adoptOrphanedDescendants();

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
    return 0;
}
