#include "app/chat/running_reply.h"

#include "app/chat/chat_controller_support.h"
#include "data/transcript_repository.h"
#include "support/error_text.h"
#include "support/guard.h"
#include "support/spawn.h"
#include "support/text_cut.h"

namespace varnel {

namespace {

constexpr std::chrono::milliseconds replyFlushInterval {60};

// The reply as it is stored: whole when it fits the limit, else its head and a mark that says so.
QString storedReply(const QString &text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    return headOf(text, limit)
        + QStringLiteral("\n\n[Reply cut here: only its first %1 characters could be kept.]").arg(limit);
}

// What a running reply's saved text ends with after the reply itself: should the application
// die, the row already reads as the interrupted reply it then is.
QString runningReplyEnd()
{
    return QStringLiteral("\n\n") + placeholderInterrupted;
}

// The reply of a running attempt as it is saved while it streams.
QString runningReply(const QString &text, qsizetype limit)
{
    return storedReply(text, limit) + runningReplyEnd();
}

std::chrono::milliseconds replyClockNow()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

} // namespace

RunningReply::RunningReply(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    if (!m_options.clock)
        m_options.clock = replyClockNow;
    m_flushTimer.setInterval(replyFlushInterval);
    connect(&m_flushTimer, &QTimer::timeout, this, &RunningReply::tick);
}

void RunningReply::begin(const QString &rowId)
{
    m_text.clear();
    setShown(ReplyText());
    m_rowId = rowId;
    m_lastSave = m_options.clock();
    m_lastSaveCost = {};
    m_savedLength = 0;
    m_saveFailed = false;
    m_flushTimer.start();
}

void RunningReply::append(const QString &piece)
{
    m_text.append(piece);
}

void RunningReply::flush()
{
    if (m_text.size() == m_shown.size())
        return;
    m_shown = m_text;
    Q_EMIT shownChanged();
}

void RunningReply::tick()
{
    flush();
    saveIfDue();
}

void RunningReply::stopFlushing()
{
    m_flushTimer.stop();
}

std::optional<QString> RunningReply::settle(const QString &rowId, const std::optional<QString> &whenEmpty)
{
    // The last of the reply is shown as any other first.
    flush();
    const bool arrived = !m_text.isEmpty();
    if (m_text.blocks().size() > 1 && m_text.size() <= m_options.limit) {
        // Held once as text and once as what the database writes, a long reply would take its
        // size three times over: its blocks go to the store, each let go as soon as it is written
        // down, and the whole text comes back from what was written. Until then its first block
        // stands for it.
        m_rowId.reset();
        const QString head = m_text.blocks().constFirst();
        m_shown = ReplyText();
        QStringList blocks = m_text.takeBlocks();
        setShown(ReplyText(head));
        spawn(storeBlocks(rowId, std::move(blocks), true));
        return head;
    }
    // The blocks go as they are copied into the one text that the settled message holds, so the
    // reply is not held twice over (but for blocks a view still holds).
    m_shown = ReplyText();
    const QString whole = m_text.take();
    const std::optional<QString> final = arrived ? std::optional<QString>(whole) : whenEmpty;
    m_rowId.reset();
    // What is shown from here on is what is kept, the cut mark of an oversized reply included.
    const std::optional<QString> kept
        = final ? std::optional<QString>(storedReply(*final, m_options.limit)) : std::nullopt;
    m_shown = ReplyText(kept.value_or(QString()));
    const bool changed = arrived ? (!kept || kept->size() != whole.size()) : (kept && !kept->isEmpty());
    if (changed)
        Q_EMIT shownChanged();
    if (kept)
        spawn(store(rowId, *kept));
    else
        spawn(quietly(m_options.transcript->deleteMessage(rowId)));
    return kept;
}

void RunningReply::discard(const QString &rowId)
{
    m_text.clear();
    m_rowId.reset();
    setShown(ReplyText());
    spawn(quietly(m_options.transcript->deleteMessage(rowId)));
}

void RunningReply::keepInterrupted(const QString &rowId)
{
    if (isEmpty())
        return;
    if (m_text.blocks().size() > 1 && m_text.size() <= m_options.limit) {
        // Written from the blocks, as a long reply settles, and not needed back.
        m_rowId.reset();
        setShown(ReplyText());
        QStringList blocks = m_text.takeBlocks();
        blocks.append(runningReplyEnd());
        spawn(storeBlocks(rowId, std::move(blocks), false));
        return;
    }
    spawn(quietly(m_options.transcript->updateContent(rowId, runningReply(text(), m_options.limit))));
}

void RunningReply::setShown(ReplyText text)
{
    if (m_shown.isEmpty() && text.isEmpty())
        return;
    m_shown = std::move(text);
    Q_EMIT shownChanged();
}

void RunningReply::saveIfDue()
{
    // A save of a long reply writes all of its row again: it waits for at least four times as long
    // as the last one took, so the saves take at most a fifth of the database's time.
    const std::chrono::milliseconds interval = std::max(m_options.saveInterval, 4 * m_lastSaveCost);
    if (!m_rowId || m_saving || m_options.clock() - m_lastSave < interval)
        return;
    const qsizetype limit = m_options.limit;
    // Past the limit the stored head no longer changes: once saved, it stays as it is.
    if (m_savedLength && *m_savedLength > limit)
        return;
    flush();
    const qsizetype shown = m_shown.size();
    if (shown > limit && limit < m_options.runningSaveLimit) {
        // The reply reaches the limit: its row is written whole, cut as it will be stored.
        m_saving = true;
        m_lastSave = m_options.clock();
        spawn(save(*m_rowId, std::nullopt, {runningReply(m_shown.toString(), limit)}, limit + 1));
        return;
    }
    // Past the most that running saves keep, the head saved so far stays as it is.
    const qsizetype upTo = shownHeadEnd(std::min(shown, m_options.runningSaveLimit));
    if (m_savedLength && *m_savedLength == upTo)
        return;
    m_saving = true;
    m_lastSave = m_options.clock();
    if (m_savedLength && *m_savedLength < upTo) {
        // The common case: only what arrived since the last save is copied out of the reply and
        // written, to the end of the row.
        const QString storedEnd = *m_savedLength > 0 ? runningReplyEnd() : QString();
        spawn(save(
            *m_rowId, storedEnd, {m_shown.sliced(*m_savedLength, upTo - *m_savedLength), runningReplyEnd()}, upTo));
    } else {
        // The row's content is not known (a save failed): written whole.
        spawn(save(*m_rowId, std::nullopt, {m_shown.sliced(0, upTo) + runningReplyEnd()}, upTo));
    }
}

qsizetype RunningReply::shownHeadEnd(qsizetype n) const
{
    if (n > 0 && n < m_shown.size() && m_shown.at(n - 1).isHighSurrogate())
        return n - 1;
    return n;
}

QCoro::Task<> RunningReply::save(
    QString rowId, std::optional<QString> storedEnd, QStringList pieces, qsizetype savedLength)
{
    const Guard guard(this);
    const auto transcript = m_options.transcript;
    const std::chrono::milliseconds started = m_options.clock();
    bool written = false;
    std::optional<QString> failure;
    try {
        if (storedEnd) {
            written = co_await transcript->replaceContentTail(rowId, *storedEnd, pieces);
        } else {
            co_await transcript->updateContent(rowId, pieces.join(QString()));
            written = true;
        }
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!guard)
        co_return;
    m_lastSaveCost = m_options.clock() - started;
    if (m_rowId == rowId) {
        if (failure && !m_saveFailed) {
            m_saveFailed = true;
            Q_EMIT saveFailed(*failure);
        }
        // A row that was not written as asked is written whole the next time.
        m_savedLength = written ? std::optional<qsizetype>(savedLength) : std::nullopt;
    }
    m_saving = false;
}

QCoro::Task<> RunningReply::storeBlocks(QString rowId, QStringList blocks, bool answerContent)
{
    const Guard guard(this);
    const auto transcript = m_options.transcript;
    StoredContent stored = co_await transcript->storeContentPieces(rowId, std::move(blocks), answerContent);
    if (!guard)
        co_return;
    if (stored.error)
        Q_EMIT saveFailed(*stored.error);
    if (answerContent)
        Q_EMIT settledInFull(rowId, stored.content);
}

QCoro::Task<> RunningReply::store(QString rowId, QString content)
{
    const Guard guard(this);
    const auto transcript = m_options.transcript;
    std::optional<QString> failure;
    try {
        co_await transcript->updateContent(rowId, content);
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!guard)
        co_return;
    if (failure)
        Q_EMIT saveFailed(*failure);
}

} // namespace varnel
