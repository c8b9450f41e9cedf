#include "data/transcript_repository.h"

#include "data/app_database.h"
#include "data/message_row.h"
#include "data/rolling_summary.h"
#include "data/session_row.h"
#include "platform/page_release.h"
#include "support/error_text.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>

namespace varnel {

using namespace Qt::StringLiterals;

namespace {
ChatMessage toMessage(const MessageRow &row)
{
    return ChatMessage {row.id, row.sessionId, messageRoleFromName(row.role), row.providerId, row.content,
        row.createdAt, row.seq, false, row.model};
}

// Newest first from the query, handed out oldest first.
QList<ChatMessage> oldestFirst(const std::vector<ResultRow> &rows)
{
    QList<ChatMessage> messages;
    messages.reserve(qsizetype(rows.size()));
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        messages << toMessage(MessageRow::fromRow(*it));
    return messages;
}
} // namespace

TranscriptRepository::TranscriptRepository(AppDatabase &db, SecondsClock clock)
    : m_db(db)
    , m_clock(orSystemClock(std::move(clock)))
{ }

QCoro::Task<ChatMessage> TranscriptRepository::insertMessage(NewMessage message) const
{
    const qint64 now = m_clock();
    auto job = [message, now](Connection &c) {
        return c.transaction([&] {
            const qint64 seq
                = c.queryOne(u"SELECT COALESCE(MAX(seq), 0) FROM messages WHERE session_id = ?"_s, {message.sessionId})
                      ->integer(0)
                + 1;
            const MessageRow row {message.id, message.sessionId, messageRoleName(message.role), message.providerId,
                message.content, now, seq, message.model};
            c.insert(MessagesCompanion::insert(row.id, row.sessionId, row.role, row.content, row.createdAt,
                Nullable<QString>(row.providerId), row.seq, Nullable<QString>(row.model)));
            c.update(SessionsCompanion {.updatedAt = now}, u"id = ?"_s, {message.sessionId});
            return toMessage(row);
        });
    };
    co_return co_await m_db.run(std::move(job));
}

QCoro::Task<QList<ChatMessage>> TranscriptRepository::loadPage(
    QString chatId, std::optional<qint64> seqBound, int limit) const
{
    auto job = [chatId, seqBound, limit](Connection &c) {
        if (seqBound) {
            return oldestFirst(
                c.query(u"SELECT * FROM messages WHERE session_id = ? AND seq < ? ORDER BY seq DESC LIMIT ?"_s,
                    {chatId, *seqBound, qint64(limit)}));
        }
        return oldestFirst(c.query(
            u"SELECT * FROM messages WHERE session_id = ? ORDER BY seq DESC LIMIT ?"_s, {chatId, qint64(limit)}));
    };
    co_return co_await m_db.run(std::move(job));
}

QCoro::Task<QList<ChatMessage>> TranscriptRepository::loadLatest(QString chatId) const
{
    return loadPage(std::move(chatId), std::nullopt, pageSize);
}

QCoro::Task<QList<ChatMessage>> TranscriptRepository::loadBefore(QString chatId, qint64 seqBound, int limit) const
{
    return loadPage(std::move(chatId), seqBound, limit);
}

QCoro::Task<QList<ChatMessage>> TranscriptRepository::loadUserMessagesBefore(QString chatId, qint64 seqBound) const
{
    auto job = [chatId, seqBound](Connection &c) {
        return oldestFirst(c.query(u"SELECT * FROM messages WHERE session_id = ? AND seq < ? AND role = ? "
                                   u"ORDER BY seq DESC LIMIT ?"_s,
            {chatId, seqBound, messageRoleName(MessageRole::user), qint64(userMessagePageSize)}));
    };
    co_return co_await m_db.run(std::move(job));
}

QCoro::Task<> TranscriptRepository::updateContent(QString messageId, QString content) const
{
    // A message's content is written whole when it is final (a settled reply, or what was kept of
    // one cut off): it must outlast a crash of the system, not only of the application.
    auto job = [messageId, content](Connection &c) {
        c.durably([&] { c.update(MessagesCompanion {.content = content}, u"id = ?"_s, {messageId}); });
    };
    co_await m_db.run(std::move(job));
}

QCoro::Task<StoredContent> TranscriptRepository::storeContentPieces(
    QString messageId, QStringList pieces, bool answerContent) const
{
    // Shared with the job: the job takes the pieces as it writes them down, so should the database
    // never run it, they are still here to answer with.
    struct Work {
        QStringList pieces;
        StoredContent stored;
        bool ran = false;
    };
    auto work = std::make_shared<Work>();
    work->pieces = std::move(pieces);
    auto job = [work, messageId, answerContent](Connection &c) {
        work->ran = true;
        qsizetype units = 0;
        qsizetype longest = 0;
        for (const QString &piece : std::as_const(work->pieces)) {
            units += piece.size();
            longest = std::max(longest, piece.size());
        }
        QStringEncoder encoder(QStringConverter::Utf8);
        // Most replies are mostly ASCII: one byte a unit, and room for the worst of one piece, so
        // such a text never moves; more comes as it turns out to be needed.
        QByteArray utf8;
        utf8.reserve(units + encoder.requiredSpace(longest));
        std::vector<qsizetype> ends;
        ends.reserve(size_t(work->pieces.size()));
        for (QString &piece : work->pieces) {
            const qsizetype room = encoder.requiredSpace(piece.size());
            if (utf8.capacity() - utf8.size() < room)
                utf8.reserve(std::max(utf8.size() + room, utf8.capacity() + utf8.capacity() / 2));
            const char *end = encoder.appendToBuffer(utf8.data() + utf8.size(), piece);
            utf8.resize(end - utf8.constData());
            ends.push_back(utf8.size());
            // A piece nobody else holds goes now, and its memory with it whatever the allocator
            // would keep.
            if (piece.isDetached())
                platform::releasePages(piece.constData(), size_t(piece.size()) * sizeof(QChar));
            piece = QString();
        }
        work->pieces.clear();
        try {
            const int changed = c.durably([&] {
                return c.executeWithText(u"UPDATE messages SET content = ?1 WHERE id = ?2"_s, utf8, {messageId});
            });
            if (changed > 0)
                c.noteUpdate(schema::messages().name(), TableUpdate::Kind::Update);
        } catch (...) {
            work->stored.error = errorText(std::current_exception());
        }
        if (!answerContent)
            return;
        // Made again piece by piece, each piece's UTF-8 let go once it is text again.
        QString content(units, Qt::Uninitialized);
        QStringDecoder decoder(QStringConverter::Utf8);
        QChar *out = content.data();
        qsizetype from = 0;
        for (const qsizetype end : ends) {
            out = decoder.appendToBuffer(out, QByteArrayView(utf8).sliced(from, end - from));
            platform::releasePages(utf8.constData() + from, size_t(end - from));
            from = end;
        }
        content.truncate(out - content.constData());
        work->stored.content = std::move(content);
    };
    try {
        co_await m_db.run(std::move(job));
    } catch (...) {
        work->stored.error = errorText(std::current_exception());
    }
    if (!work->ran && answerContent)
        work->stored.content = work->pieces.join(QString());
    co_return std::move(work->stored);
}

QCoro::Task<bool> TranscriptRepository::replaceContentTail(
    QString messageId, QString oldTail, QStringList newTail) const
{
    // Written durably like a final content: the saves of a running reply are what outlasts a crash
    // of the system, and each takes the turn's earlier writes (the user's message) to the disk too.
    auto job = [messageId, oldTail, newTail](Connection &c) {
        // SQLite counts text in characters on both sides, so the tail's own length cuts it off
        // whatever its characters are.
        const int changed = c.durably([&] {
            return c.execute(u"UPDATE messages SET content = substr(content, 1, length(content) - length(?1)) "
                             u"|| ?2 WHERE id = ?3 AND (?1 = '' OR substr(content, -length(?1)) IS ?1)"_s,
                {oldTail, newTail.join(QString()), messageId});
        });
        if (changed > 0)
            c.noteUpdate(schema::messages().name(), TableUpdate::Kind::Update);
        return changed > 0;
    };
    co_return co_await m_db.run(std::move(job));
}

QCoro::Task<> TranscriptRepository::updateModel(QString messageId, std::optional<QString> model) const
{
    auto job = [messageId, model](Connection &c) {
        c.update(MessagesCompanion {.model = Nullable<QString>(model)}, u"id = ?"_s, {messageId});
    };
    co_await m_db.run(std::move(job));
}

QCoro::Task<> TranscriptRepository::deleteMessage(QString messageId) const
{
    auto job = [messageId](Connection &c) {
        c.deleteWhere(schema::messages(), u"id = ?"_s, {messageId});
    };
    co_await m_db.run(std::move(job));
}

QCoro::Task<> TranscriptRepository::saveSummary(
    QString chatId, QString summary, std::optional<QString> upToMessageId) const
{
    const qint64 now = m_clock();
    auto job = [chatId, summary, upToMessageId, now](Connection &c) {
        const Slot<Nullable<QString>> upTo(upToMessageId);
        c.upsert(RollingSummariesCompanion::insert(chatId, summary, now, upTo),
            RollingSummariesCompanion {.summary = summary, .upToMessageId = upTo, .updatedAt = now});
    };
    co_await m_db.run(std::move(job));
}

QCoro::Task<std::optional<ChatSummary>> TranscriptRepository::loadSummary(QString chatId) const
{
    auto job = [chatId](Connection &c) -> std::optional<ChatSummary> {
        const auto row = c.queryOne(u"SELECT * FROM rolling_summaries WHERE session_id = ?"_s, {chatId});
        if (!row)
            return std::nullopt;
        const RollingSummary summary = RollingSummary::fromRow(*row);
        if (!summary.upToMessageId)
            return std::nullopt;
        const auto message = c.queryOne(u"SELECT seq FROM messages WHERE id = ?"_s, {*summary.upToMessageId});
        if (!message)
            return std::nullopt;
        return ChatSummary {summary.summary, message->integer(0)};
    };
    co_return co_await m_db.run(std::move(job));
}

} // namespace varnel
