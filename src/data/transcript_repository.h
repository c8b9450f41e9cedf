#pragma once
// The messages of each chat, numbered and paged by their position, and the
// chat's rolling summary. Stateless over the database: no cache, and database
// errors reach the caller.

#include "data/repository_clock.h"
#include "models/chat_message.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace varnel {

class AppDatabase;

// The summary of a chat and the position of the last message it covers.
struct ChatSummary {
    QString text;
    qint64 upToSeq = 0;
};

// What insertMessage stores; the position and the time are the repository's.
struct NewMessage {
    QString content;
    QString id;
    MessageRole role = MessageRole::user;
    QString sessionId;
    std::optional<QString> providerId {};
    std::optional<QString> model {};
};

// What storeContentPieces answers: the content as one text (when asked for), and why the write
// failed, if it did.
struct StoredContent {
    QString content;
    std::optional<QString> error {};
};

class TranscriptRepository
{
public:
    static constexpr int pageSize = 50;
    static constexpr int userMessagePageSize = 30;

    explicit TranscriptRepository(AppDatabase &db, SecondsClock clock = {});

    // One transaction: the chat's next position, the row, and the chat's
    // updated_at = now.
    QCoro::Task<ChatMessage> insertMessage(NewMessage message) const;
    // The newest 50 messages, oldest first.
    QCoro::Task<QList<ChatMessage>> loadLatest(QString chatId) const;
    // The newest `limit` messages before the position, oldest first.
    QCoro::Task<QList<ChatMessage>> loadBefore(QString chatId, qint64 seqBound, int limit = pageSize) const;
    // The newest 30 user messages before the position, oldest first.
    QCoro::Task<QList<ChatMessage>> loadUserMessagesBefore(QString chatId, qint64 seqBound) const;
    QCoro::Task<> updateContent(QString messageId, QString content) const;
    // Writes the pieces, joined, as a message's content, as updateContent writes a final content,
    // for a text too long to hold twice: each piece is let go as soon as it is written down as
    // UTF-8, and the content is made again from that UTF-8 only after the write (when wanted), so
    // the text and its stored form are never held whole side by side. Never throws: a failed write
    // is told in the answer, which holds the content all the same.
    QCoro::Task<StoredContent> storeContentPieces(QString messageId, QStringList pieces, bool answerContent) const;
    // Puts the pieces, joined, at the end of a message's content in place of its last characters,
    // which must be oldTail (none: the pieces are added). Only what is new crosses to the
    // database, joined there, so the caller of a growing text pays for neither copy. False, and
    // nothing written, when the content does not end with oldTail.
    QCoro::Task<bool> replaceContentTail(QString messageId, QString oldTail, QStringList newTail) const;
    // No model writes NULL.
    QCoro::Task<> updateModel(QString messageId, std::optional<QString> model) const;
    QCoro::Task<> deleteMessage(QString messageId) const;
    // Inserts or replaces the chat's one summary.
    QCoro::Task<> saveSummary(QString chatId, QString summary, std::optional<QString> upToMessageId) const;
    // The summary while the message it was made up to still exists; absent
    // otherwise.
    QCoro::Task<std::optional<ChatSummary>> loadSummary(QString chatId) const;

private:
    QCoro::Task<QList<ChatMessage>> loadPage(QString chatId, std::optional<qint64> seqBound, int limit) const;

    AppDatabase &m_db;
    SecondsClock m_clock;
};

} // namespace varnel
