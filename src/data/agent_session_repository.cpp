/*
 * Reads and writes the agent CLI session id kept for each chat and agent pair, stored as the
 * session_id and provider_id columns. Each method packs its work into a lambda that
 * AppDatabase::run runs later on a Connection, and then awaits it. The arguments are captured by
 * value, so the job does not refer to the coroutine's parameters.
 */
#include "data/agent_session_repository.h"

#include "data/agent_session.h"
#include "data/app_database.h"

namespace varnel {

using namespace Qt::StringLiterals;

AgentSessionRepository::AgentSessionRepository(AppDatabase &db, SecondsClock clock)
    : m_db(db)
    , m_clock(orSystemClock(std::move(clock)))
{ }

QCoro::Task<std::optional<QString>> AgentSessionRepository::get(QString chatId, QString agentId) const
{
    auto job = [chatId, agentId](Connection &c) -> std::optional<QString> {
        const auto row
            = c.queryOne(u"SELECT * FROM agent_sessions WHERE session_id = ? AND provider_id = ?"_s, {chatId, agentId});
        // A pair with no row gives nullopt rather than an empty id.
        if (!row)
            return std::nullopt;
        return AgentSession::fromRow(*row).cliSessionId;
    };
    co_return co_await m_db.run(std::move(job));
}

QCoro::Task<> AgentSessionRepository::set(QString chatId, QString agentId, QString cliSessionId) const
{
    // The time is taken once on the calling side, so the inserted row and the update store the
    // same value.
    const qint64 now = m_clock();
    auto job = [chatId, agentId, cliSessionId, now](Connection &c) {
        // The first companion is the new row. The second holds only the columns overwritten when
        // the pair already exists, so its key columns stay as they are.
        c.upsert(AgentSessionsCompanion::insert(chatId, agentId, cliSessionId, now),
            AgentSessionsCompanion {.cliSessionId = cliSessionId, .updatedAt = now});
    };
    co_await m_db.run(std::move(job));
}

QCoro::Task<> AgentSessionRepository::clear(QString chatId, QString agentId) const
{
    auto job = [chatId, agentId](Connection &c) {
        c.deleteWhere(schema::agentSessions(), u"session_id = ? AND provider_id = ?"_s, {chatId, agentId});
    };
    co_await m_db.run(std::move(job));
}

QCoro::Task<> AgentSessionRepository::clearChat(QString chatId) const
{
    auto job = [chatId](Connection &c) {
        // Matches on session_id alone, so the rows of every agent for the chat are removed.
        c.deleteWhere(schema::agentSessions(), u"session_id = ?"_s, {chatId});
    };
    co_await m_db.run(std::move(job));
}

} // namespace varnel
