// The message list inside a page under test: its view, its model and the row made for a message.

#pragma once

#include "ui/chat/message_list_model.h"
#include "ui/view_items.h"

#include <QQuickItem>

namespace view_testing {

[[nodiscard]] inline QQuickItem *messageListView(QQuickItem *root)
{
    return qvariant_cast<QQuickItem *>(findItem(root, QStringLiteral("messageList"))->property("view"));
}

[[nodiscard]] inline varnel::MessageListModel *messageListModel(QQuickItem *root)
{
    return qvariant_cast<varnel::MessageListModel *>(root->property("messages"));
}

// The row's item, or null while the list has none made for it (out of sight).
[[nodiscard]] inline QQuickItem *messageRowItem(QQuickItem *root, const QString &messageId)
{
    QQuickItem *item = nullptr;
    QMetaObject::invokeMethod(messageListView(root), "itemAtIndex", Q_RETURN_ARG(QQuickItem *, item),
        Q_ARG(int, messageListModel(root)->indexOfId(messageId)));
    return item;
}

} // namespace view_testing
