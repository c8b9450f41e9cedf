#pragma once
// The model the user chose for each agent in each chat.

#include <QCoro/QCoroTask>
#include <QMap>
#include <QString>

#include <optional>

namespace varnel {

class AppDatabase;

class ChatModelRepository
{
public:
    explicit ChatModelRepository(AppDatabase &db);

    // No model removes the pair's row; a model inserts it or overwrites the stored one.
    QCoro::Task<> set(QString chatId, QString agentId, std::optional<QString> model) const;
    // Agent id to model, for every agent with a choice in the chat.
    QCoro::Task<QMap<QString, QString>> load(QString chatId) const;

private:
    AppDatabase &m_db;
};

} // namespace varnel
