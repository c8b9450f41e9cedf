#pragma once
// Each agent CLI's own session id per chat, kept so the next turn can resume that conversation.

#include "data/repository_clock.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace varnel {

class AppDatabase;

class AgentSessionRepository
{
public:
    explicit AgentSessionRepository(AppDatabase &db, SecondsClock clock = {});

    QCoro::Task<std::optional<QString>> get(QString chatId, QString agentId) const;
    // Inserts, or overwrites the id and time of the pair.
    QCoro::Task<> set(QString chatId, QString agentId, QString cliSessionId) const;
    QCoro::Task<> clear(QString chatId, QString agentId) const;
    // Every agent's id for the chat.
    QCoro::Task<> clearChat(QString chatId) const;

private:
    AppDatabase &m_db;
    SecondsClock m_clock;
};

} // namespace varnel
