/*
 * Each call wraps one statement in a job for AppDatabase::run and awaits it, so the SQL runs on
 * the database worker and its errors rethrow at the co_await.
 */
#include "data/chat_model_repository.h"

#include "data/app_database.h"
#include "data/chat_model.h"

namespace varnel {

using namespace Qt::StringLiterals;

ChatModelRepository::ChatModelRepository(AppDatabase &db)
    : m_db(db)
{ }

QCoro::Task<> ChatModelRepository::set(QString chatId, QString agentId, std::optional<QString> model) const
{
    // Captures copies, so the job owns its arguments on the worker thread.
    auto job = [chatId, agentId, model](Connection &c) {
        if (!model) {
            c.deleteWhere(schema::chatModels(), u"session_id = ? AND provider_id = ?"_s, {chatId, agentId});
            return;
        }
        // On conflict only the model slot is present, so only model is overwritten.
        c.upsert(ChatModelsCompanion::insert(chatId, agentId, *model), ChatModelsCompanion {.model = *model});
    };
    co_await m_db.run(std::move(job));
}

QCoro::Task<QMap<QString, QString>> ChatModelRepository::load(QString chatId) const
{
    auto job = [chatId](Connection &c) {
        QMap<QString, QString> models;
        for (const ResultRow &row : c.query(u"SELECT * FROM chat_models WHERE session_id = ?"_s, {chatId})) {
            const ChatModel choice = ChatModel::fromRow(row);
            // A repeated provider id keeps the last row's model.
            models.insert(choice.providerId, choice.model);
        }
        return models;
    };
    co_return co_await m_db.run(std::move(job));
}

} // namespace varnel
