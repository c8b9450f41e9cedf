// The handoff prompt's inputs: what an agent that cannot resume its own session needs to take
// the chat over.

#include "app/chat/chat_controller.h"

#include "app/chat/chat_controller_support.h"
#include "conversation/git_helper.h"
#include "data/project_repository.h"
#include "data/transcript_repository.h"
#include "support/guard.h"

namespace varnel {

namespace {

// At most this many messages before the turn are read. Of those that pass the filters, only the
// last recentKept are quoted in full.
constexpr int recentLimit = 30;
constexpr int recentKept = 10;

} // namespace

// Collects the summary, recent messages, earlier requests, git snapshot and chat title, and hands
// them to HandoffBuilder. The services are copied into locals, and after each await a gone
// controller gets the plain request.
QCoro::Task<QString> ChatController::_buildHandoffPrompt(ChatTurnPtr turn, ProviderConfigPtr config)
{
    const Guard guard(this);
    const auto transcript = m_services.transcript;
    const auto git = m_services.git;
    const auto projects = m_services.projects;
    // Any failure while gathering, including a missing folder, makes the attempt fall back to the
    // plain request.
    try {
        const auto summary = co_await transcript->loadSummary(m_sessionId);
        if (!guard)
            co_return turn->request;
        const auto before = co_await transcript->loadBefore(m_sessionId, turn->message.seq, recentLimit);
        if (!guard)
            co_return turn->request;
        QList<ChatMessage> recent;
        // Only user and assistant rows with real content count. Rows the summary already covers
        // are skipped.
        for (const auto &message : before) {
            if (message.role != MessageRole::user && message.role != MessageRole::assistant)
                continue;
            if (message.content.trimmed().isEmpty() || isPlaceholder(message.content))
                continue;
            if (summary && message.seq <= summary->upToSeq)
                continue;
            recent.append(message);
        }
        // With 14 rows left, the first 4 are dropped and the latest 10 kept.
        if (recent.size() > recentKept)
            recent = recent.mid(recent.size() - recentKept);

        // Earlier requests are the user messages older than the oldest kept row, or older than the
        // turn when no row was kept. Each is shortened to 160 characters.
        const qint64 earlierBound = recent.isEmpty() ? turn->message.seq : recent.first().seq;
        const auto users = co_await transcript->loadUserMessagesBefore(m_sessionId, earlierBound);
        if (!guard)
            co_return turn->request;
        QStringList earlierRequests;
        for (const auto &message : users) {
            if (summary && message.seq <= summary->upToSeq)
                continue;
            earlierRequests.append(summarizeRequest(message.content, 160));
        }

        const auto folder = state().workingDir;
        if (!folder)
            throw std::runtime_error("the chat has no project folder");
        const auto snapshot = co_await git->snapshot(*folder);
        if (!guard)
            co_return turn->request;
        const auto chat = co_await projects->getSession(m_sessionId);
        if (!guard)
            co_return turn->request;

        const auto registry = _registry();
        HandoffInput input;
        if (summary)
            input.summary = summary->text;
        // The same agent is told so, while fromName names the agent that answered before, when it
        // is known.
        input.sameAgent = turn->previousProviderId == config->id;
        input.request = turn->request;
        input.toName = config->name;
        if (const auto from = _configFor(turn->previousProviderId))
            input.fromName = from->name;
        input.projectName = state().projectName;
        input.workingDir = folder;
        if (chat)
            input.chatTitle = chat->title;
        input.earlierRequests = earlierRequests;
        input.recent = recent;
        input.partialReply = turn->partialReply;
        input.git = snapshot;
        // A snapshot that came back marks the folder as a git repository.
        input.isGitRepo = snapshot.has_value();
        // Maps every configured agent's id to its name.
        for (const auto &each : registry.configs())
            input.agentNames.insert(each->id, each->name);
        co_return m_services.handoff.build(input);
    } catch (...) {
        // Without its context the attempt still runs: the agent gets the plain request.
        co_return turn->request;
    }
}

} // namespace varnel
