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
    Q_EMIT textChanged();
}

void LiveReplyFeed::setSource(std::function<const QString &()> read)
{
    m_controller = nullptr;
    m_read = std::move(read);
    Q_EMIT textChanged();
}

const QString &LiveReplyFeed::text() const
{
    static const QString none;
    if (m_read)
        return m_read();
    return m_controller ? m_controller->streamingText() : none;
}

} // namespace varnel
