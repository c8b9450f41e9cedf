/*
 * Records the token usage and cost of agent replies one report at a time. It posts a budget notice
 * when an API-key agent crosses 80 % of its budget or reaches it. record() queues each report on a
 * queue that the recorder and its running task share. recordAll drains the queue in order. For
 * each report, turnShare first narrows the usage to this turn's share using the session totals
 * saved in settings, and recordOne then stores it and compares the budget before and after.
 */
#include "app/chat/usage_recorder.h"

#include "app/chat/chat_status_board.h"
#include "app/chat/chat_texts.h"
#include "conversation/usage_share.h"
#include "data/settings_keys.h"
#include "data/settings_repository.h"
#include "data/usage_repository.h"
#include "support/spawn.h"

#include <cmath>

namespace varnel {

UsageRecorder::UsageRecorder(Services services)
    : m_queue(std::make_shared<Queue>(Queue {.services = std::move(services)}))
{ }

UsageRecorder::~UsageRecorder()
{
    // A running recordAll task still holds the queue after the recorder is gone, so the callbacks
    // into the chat are cleared.
    m_queue->services.chatAlive = nullptr;
    m_queue->services.notice = nullptr;
}

void UsageRecorder::record(
    ProviderConfigPtr config, UsageEvent usage, std::optional<QString> model, std::optional<QString> resumed)
{
    m_queue->reports.push_back({std::move(config), std::move(usage), std::move(model), std::move(resumed)});
    // Only one drain runs at a time; a report that comes while one runs joins its queue and is
    // recorded in order.
    if (!m_queue->recording)
        spawn(recordAll(m_queue));
}

QCoro::Task<> UsageRecorder::recordAll(std::shared_ptr<Queue> queue)
{
    // Set at the start so that reports arriving while a report is awaited are queued instead of
    // starting a second drain.
    queue->recording = true;
    while (!queue->reports.empty()) {
        auto next = std::move(queue->reports.front());
        queue->reports.pop_front();
        co_await recordOne(queue, std::move(next));
    }
    queue->recording = false;
}

QCoro::Task<std::optional<UsageEvent>> UsageRecorder::turnShare(
    std::shared_ptr<Queue> queue, QString agentId, UsageEvent usage, std::optional<QString> resumed)
{
    const auto &services = queue->services;
    // One stored entry for each session and agent pair.
    const QString key = settings_keys::agentSessionUsageKey(services.sessionId, agentId);
    std::optional<SessionUsage> last;
    // Saved totals matter only when the report carries session totals; otherwise last stays
    // absent.
    if (usage.sessionTotals) {
        try {
            const auto stored = co_await services.settings->getString(key);
            if (stored)
                last = SessionUsage::decode(*stored);
        } catch (...) {
            // Nothing known of the session: the report counts whole.
        }
    }
    const UsageShare share = usageShare(usage, resumed, last);
    // Written only when the seen totals changed, which saves a settings write for a repeated
    // report.
    if (share.seen && share.seen != last) {
        try {
            co_await services.settings->setString(key, share.seen->encode());
        } catch (...) {
            // The next report of the session then counts whole.
        }
    }
    co_return share.share;
}

QCoro::Task<> UsageRecorder::recordOne(std::shared_ptr<Queue> queue, Report report)
{
    const auto &services = queue->services;
    const ProviderConfigPtr config = report.config;
    try {
        const auto share = co_await turnShare(queue, config->id, report.usage, report.resumed);
        // No share means nothing new to count for this turn.
        if (!share)
            co_return;
        const UsageEvent &usage = *share;
        const auto &board = services.statusBoard;
        std::optional<ProviderStatus> status;
        if (board) {
            const auto statuses = board->statuses();
            if (const auto it = statuses.constFind(config->id); it != statuses.constEnd())
                status = *it;
        }
        // Only an agent billed by API key has budget checks and notices.
        const bool apiKey = status && status->billing == Billing::apiKey;
        std::optional<BudgetStatus> before;
        if (apiKey && board) {
            // Taken before the add, so that crossing a threshold can be told apart from having
            // been past it already.
            before = co_await board->budgetStatus(config->id);
        }
        co_await services.usage->add({.apiKey = apiKey,
            .cachedInputTokens = usage.cachedInputTokens,
            .costUsd = usage.costUsd,
            .inputTokens = usage.inputTokens,
            .model = report.model,
            .outputTokens = usage.outputTokens,
            .providerId = config->id});
        // The chat may have gone during the awaits above, so this is checked again before each
        // notice.
        if (!apiKey || !queue->chatThere() || !board)
            co_return;
        const auto after = co_await board->recheckBudget(config->id);
        if (!after || !after->known || !queue->chatThere())
            co_return;
        // Example: limit 10 with 7 used before gives a share of 0.7, which is not past 80 %. After
        // 8.5 used, the near notice says 85 %. After 10 used, the reached notice is posted
        // instead.
        const bool wasOver = before && before->known && before->used >= before->budget.limit;
        const double beforeShare = before && before->budget.limit > 0 ? before->used / before->budget.limit : 0.0;
        const bool wasPast80 = beforeShare >= 0.8;
        const double limit = after->budget.limit;
        if (after->used >= limit && !wasOver) {
            co_await services.notice(budgetReachedNotice(config->name, after->describe()));
        } else if (after->used < limit && limit > 0 && after->used / limit >= 0.8 && !wasPast80) {
            // Rounded down, so 0.899 of the limit reads as 89 %.
            const int percent = static_cast<int>(std::floor(after->used / limit * 100));
            co_await services.notice(budgetNearNotice(config->name, percent, after->describe()));
        }
    } catch (...) {
        // Usage that cannot be recorded does not disturb the reply.
    }
}

} // namespace varnel
