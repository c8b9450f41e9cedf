// The start-up benchmark's app library: the real app (its entry point built under another name)
// with a probe that reports the first frame drawn of the workspace, the chat screen with the
// sidebar listing every stored project.

#include "first_frame_probe.h"
#include "host/app_interface.h"

#include <QQuickItem>

#include <algorithm>

extern "C" int varnel_real_app_main(const VarnelHostContext *context, VarnelAppHooks *hooks);

namespace {

QQuickItem *itemNamed(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    const auto children = root->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = itemNamed(child, name))
            return found;
    }
    return nullptr;
}

// A chat of the first project is on screen, not only the project rows.
bool hasChatTile(QQuickItem *item)
{
    if (QByteArray(item->metaObject()->className()).startsWith("ChatTile"))
        return true;
    const auto children = item->childItems();
    return std::any_of(children.begin(), children.end(), hasChatTile);
}

} // namespace

extern "C" Q_DECL_EXPORT int varnel_app_main(const VarnelHostContext *context, VarnelAppHooks *hooks)
{
    const int started = varnel_real_app_main(context, hooks);
    if (started != 0)
        return started;
    const int projects = qEnvironmentVariableIntValue("VARNEL_BENCH_PROJECTS");
    QQuickWindow *window = context->window;
    reportFirstFrame(window, [window, projects] {
        // The root view, beside the overlay of the dialogs.
        QQuickItem *home = nullptr;
        for (QQuickItem *child : window->contentItem()->childItems()) {
            if (!home)
                home = child->property("homeItem").value<QQuickItem *>();
        }
        if (qEnvironmentVariableIsSet("VARNEL_BENCH_TRACE"))
            qInfo("home: %s", home ? home->metaObject()->className() : "none");
        if (!home || !QByteArray(home->metaObject()->className()).startsWith("ChatScreen"))
            return false;
        QQuickItem *list = itemNamed(home, QStringLiteral("projectList"));
        if (qEnvironmentVariableIsSet("VARNEL_BENCH_TRACE"))
            qInfo("projects shown: %d", list ? list->property("count").toInt() : -1);
        return list && list->property("count").toInt() >= projects && hasChatTile(list);
    });
    return 0;
}
