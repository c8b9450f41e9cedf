#pragma once
// The chats whose turn is running. A turn queued for a reset leaves the set and enters it again
// when it resumes. Read by the sidebar, the exit handler and the workspace.

#include "app/scope/app_scope.h"
#include "app/scope/state_notifier.h"

#include <QSet>
#include <QString>

namespace varnel {

class StreamingSessions : public StateHolder<QSet<QString>>
{
    Q_OBJECT
public:
    StreamingSessions() = default;

    // Each publishes a new set and answers it.
    QSet<QString> add(const QString &chatId);
    QSet<QString> remove(const QString &chatId);

    [[nodiscard]] bool contains(const QString &chatId) const { return state().contains(chatId); }
};

extern const Provider<StreamingSessions> streamingSessionsProvider;

} // namespace varnel
