// The message list inside a page under test: its view, its model and the row made for a message;
// and the messages it shows, put into the chat's transcript.

#pragma once

#include "app/data_providers.h"
#include "data/transcript_repository.h"
#include "harness/async_helpers.h"
#include "support/random_id.h"
#include "ui/chat/message_list_model.h"
#include "ui/view_items.h"
#include "ui/view_world.h"

#include <QQuickItem>

#include <optional>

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

// A message of the chat, stored in its transcript as the list will read it.
inline varnel::ChatMessage addChatMessage(ViewWorld &world, const QString &chatId, varnel::MessageRole role,
    const QString &content, std::optional<QString> agent = std::nullopt, std::optional<QString> model = std::nullopt)
{
    const auto transcript = world.scope().read(varnel::transcriptRepositoryProvider);
    return testing_support::runTask(transcript->insertMessage({.content = content,
        .id = varnel::newRandomId(),
        .role = role,
        .sessionId = chatId,
        .providerId = std::move(agent),
        .model = std::move(model)}));
}

} // namespace view_testing
