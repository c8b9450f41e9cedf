// The start-up benchmark's baseline: an app library that puts an empty QML item into the host's
// window, so that a start of the host with it costs the process, Qt, the engine and one frame.

#include "first_frame_probe.h"
#include "host/app_interface.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

extern "C" Q_DECL_EXPORT int varnel_app_main(const VarnelHostContext *context, VarnelAppHooks *hooks)
{
    if (!context || context->abiVersion != VARNEL_APP_ABI_VERSION)
        return 1;
    if (hooks) {
        hooks->appData = nullptr;
        hooks->closeRequested = nullptr;
    }
    QQmlComponent component(context->engine);
    component.setData("import QtQuick\nRectangle { anchors.fill: parent; color: \"#202020\" }\n", QUrl());
    auto *item = qobject_cast<QQuickItem *>(component.create());
    if (!item)
        return 1;
    item->setParent(context->window);
    item->setParentItem(context->window->contentItem());
    reportFirstFrame(context->window, [] { return true; });
    return 0;
}
