#pragma once
// Records the usage an agent reports in a chat: the turn's own share of it as a usage row and, for
// an agent billed by API key, a notice in the chat when its budget passes 80 % or runs out.
// Reports are recorded one after another, so two close together cannot both post the same budget
// notice; what was reported is recorded even when the chat goes away meanwhile.

#include "models/provider_config.h"
#include "runtime/adapter_event.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace varnel {

class ChatStatusBoard;
class SettingsRepository;
class UsageRepository;

class UsageRecorder
{
public:
    struct Services {
        // The chat the reports come from.
        QString sessionId {};
        std::shared_ptr<SettingsRepository> settings {};
        std::shared_ptr<UsageRepository> usage {};
        std::shared_ptr<ChatStatusBoard> statusBoard {};
        // Whether the chat is still there to be told of budgets.
        std::function<bool()> chatAlive {};
        // Stores a notice in the chat.
        std::function<QCoro::Task<>(QString)> notice {};
    };

    explicit UsageRecorder(Services services);
    // What was reported is still recorded; the chat is not told of budgets any more.
    ~UsageRecorder();
    UsageRecorder(const UsageRecorder &) = delete;
    UsageRecorder &operator=(const UsageRecorder &) = delete;

    // A report of an attempt of the agent that ran `model` (absent: not known) and resumed the
    // agent session `resumed` (absent: a new session).
    void record(
        ProviderConfigPtr config, UsageEvent usage, std::optional<QString> model, std::optional<QString> resumed);

private:
    struct Report {
        ProviderConfigPtr config {};
        UsageEvent usage {};
        std::optional<QString> model {};
        std::optional<QString> resumed {};
    };
    // Held by the recording as well as by the recorder, so it outlasts the chat.
    struct Queue {
        Services services {};
        std::deque<Report> reports {};
        bool recording = false;
        [[nodiscard]] bool chatThere() const { return services.chatAlive && services.chatAlive(); }
    };

    static QCoro::Task<> recordAll(std::shared_ptr<Queue> queue);
    static QCoro::Task<> recordOne(std::shared_ptr<Queue> queue, Report report);
    static QCoro::Task<std::optional<UsageEvent>> turnShare(
        std::shared_ptr<Queue> queue, QString agentId, UsageEvent usage, std::optional<QString> resumed);

    std::shared_ptr<Queue> m_queue;
};

} // namespace varnel
