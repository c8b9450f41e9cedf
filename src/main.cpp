// The application library's entry point: the host hands over its engine and window,
// and the app puts its root view into the window.

#include "host/app_interface.h"
#include "platform/child_process.h"

#include <QDebug>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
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

    // Material is the base look; the control kit restyles on top of it.
    QQuickStyle::setStyle(QStringLiteral("Material"));

    QQmlEngine *engine = context->engine;
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));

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
