#include "app/exit_stop.h"

#include "app/chat/chat_controller.h"
#include "app/chat/streaming_sessions.h"
#include "support/kept_tasks.h"

#include <memory>
#include <vector>

namespace varnel {

namespace {

// Parameters, not captures: the frame keeps its own copy for as long as the stop runs.
QCoro::Task<> stopOne(std::shared_ptr<ChatController> controller)
{
    try {
        if (controller)
            co_await controller->stopStreaming();
    } catch (...) {
        // A chat that fails to stop must not keep the others or the window waiting.
    }
}

// Parameters, not captures: the frame holds the set for as long as its stops run.
QCoro::Task<> untilStopped(KeptTasks stops)
{
    co_await stops.finish(KeptTasks::noLimit);
}

} // namespace

QCoro::Task<> stopAgentsOnExit(
    AppScope &scope, std::chrono::milliseconds limit, std::function<QCoro::Task<>()> endLeftovers)
{
    try {
        const QSet<QString> running = scope.read(streamingSessionsProvider)->state();
        std::vector<std::shared_ptr<ChatController>> controllers;
        for (const QString &chatId : running)
            controllers.push_back(scope.read(chatControllerProvider, chatId));
        const KeptTasks stops;
        for (auto &controller : controllers)
            stops.keep(stopOne(std::move(controller)));
        // A stop still under way at the limit goes on once the agents' processes are ended, and
        // settles its chat then: the wait for the rest of the work counts it too.
        scope.keep(untilStopped(stops));
        co_await stops.finish(limit);
    } catch (...) {
        // Nothing here may keep the window open.
    }
    try {
        if (endLeftovers)
            co_await endLeftovers();
    } catch (...) { }
}

QCoro::Task<> settleOnExit(AppScope &scope, std::chrono::milliseconds limit)
{
    try {
        co_await scope.finishKept(limit);
    } catch (...) {
        // Nothing here may keep the window open.
    }
}

} // namespace varnel
