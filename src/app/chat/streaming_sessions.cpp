/*
 * Keeps the shared set of chat ids whose turn is streaming. Each add or remove copies the current
 * state, changes the copy and publishes it whole.
 */
#include "app/chat/streaming_sessions.h"

namespace varnel {

QSet<QString> StreamingSessions::add(const QString &chatId)
{
    // A copy, so the published set is replaced rather than changed in place.
    auto next = state();
    next.insert(chatId);
    setState(next);
    return next;
}

QSet<QString> StreamingSessions::remove(const QString &chatId)
{
    auto next = state();
    next.remove(chatId);
    setState(next);
    return next;
}

const Provider<StreamingSessions> streamingSessionsProvider {"streamingSessionsProvider", [](const Ref &) {
                                                                 return std::make_shared<StreamingSessions>();
                                                             }};

} // namespace varnel
