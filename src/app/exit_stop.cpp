#include "app/exit_stop.h"

#include "app/chat/chat_controller.h"
#include "app/chat/streaming_sessions.h"
#include "support/spawn.h"

#include <QCoro/QCoroSignal>
#include <QObject>

#include <memory>

namespace varnel {

namespace {

// Counts the stops still running and says when the last one ended.
class StopGate : public QObject
{
    Q_OBJECT
public:
    int pending = 0;

    void oneEnded()
    {
        if (--pending == 0)
            Q_EMIT allEnded();
    }

Q_SIGNALS:
    void allEnded();
};

// Parameters, not captures: the frame keeps its own copies for as long as the stop runs.
QCoro::Task<> stopOne(std::shared_ptr<StopGate> gate, std::shared_ptr<ChatController> controller)
{
    try {
        if (controller)
            co_await controller->stopStreaming();
    } catch (...) {
        // A chat that fails to stop must not keep the others or the window waiting.
    }
    gate->oneEnded();
}

} // namespace

QCoro::Task<> stopAgentsOnExit(
    AppScope &scope, std::chrono::milliseconds limit, std::function<QCoro::Task<>()> endLeftovers)
{
    auto gate = std::make_shared<StopGate>();
    try {
        const QSet<QString> running = scope.read(streamingSessionsProvider)->state();
        std::vector<std::shared_ptr<ChatController>> controllers;
        for (const QString &chatId : running)
            controllers.push_back(scope.read(chatControllerProvider, chatId));
        gate->pending = static_cast<int>(controllers.size()) + 1;
        for (auto &controller : controllers)
            spawn(stopOne(gate, std::move(controller)));
        // The extra count keeps the gate shut until every stop has been started.
        gate->oneEnded();
        if (gate->pending > 0)
            co_await qCoro(gate.get(), &StopGate::allEnded, limit);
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

#include "exit_stop.moc"
