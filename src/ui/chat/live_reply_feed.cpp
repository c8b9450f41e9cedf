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
    m_text = m_controller ? m_controller->streamingText() : QString();
    Q_EMIT textChanged();
}

void LiveReplyFeed::setSource(std::function<const QString &()> read)
{
    m_controller = nullptr;
    m_read = std::move(read);
    m_text.clear();
    Q_EMIT textChanged();
}

const QString &LiveReplyFeed::text() const
{
    if (m_read)
        return m_read();
    // Read between flushes (a body that starts showing the reply): the text as it is now.
    if (m_controller && m_controller->streamingReply().size() != m_text.size())
        m_text = m_controller->streamingText();
    return m_text;
}

} // namespace varnel
