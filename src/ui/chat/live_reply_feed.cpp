#include "ui/chat/live_reply_feed.h"

#include "app/chat/chat_controller.h"

namespace varnel {

LiveReplyFeed::LiveReplyFeed(QObject *parent)
    : QObject(parent)
{ }

void LiveReplyFeed::setController(ChatController *controller)
{
    if (m_controller == controller && !m_read)
        return;
    m_controller = controller;
    m_read = nullptr;
    announce();
}

void LiveReplyFeed::announce()
{
    follow();
    Q_EMIT textChanged();
}

void LiveReplyFeed::follow() const
{
    const ReplyText *reply = m_controller ? &m_controller->streamingReply() : nullptr;
    if (!reply || reply->blocks().size() <= 1) {
        m_text = reply ? reply->toString() : QString();
        m_firstBlock.clear();
        return;
    }
    const QString &first = reply->blocks().constFirst();
    if (first.constData() == m_firstBlock.constData() && reply->size() >= m_text.size()) {
        // The same reply, grown: what arrived is added; the text is the feed's own and nobody
        // else holds it between flushes, so it grows where it is.
        m_text.append(reply->sliced(m_text.size()));
        return;
    }
    m_text = reply->toString();
    m_firstBlock = first;
}

void LiveReplyFeed::setSource(std::function<const QString &()> read)
{
    m_controller = nullptr;
    m_read = std::move(read);
    m_text.clear();
    m_firstBlock.clear();
    Q_EMIT textChanged();
}

const QString &LiveReplyFeed::text() const
{
    if (m_read)
        return m_read();
    // Read between flushes (a body that starts showing the reply): the text as it is now.
    if (m_controller && m_controller->streamingReply().size() != m_text.size())
        follow();
    return m_text;
}

} // namespace varnel
