#include "ui/chat/body_holder.h"

#include <QVariantMap>

namespace varnel {

BodyHolder::BodyHolder(QQuickItem *parent)
    : QQuickItem(parent)
{ }

BodyHolder::~BodyHolder()
{
    release();
}

void BodyHolder::setCache(RenderedBodyCache *cache)
{
    if (m_cache == cache)
        return;
    release();
    m_cache = cache;
    Q_EMIT cacheChanged();
    if (isComponentComplete())
        attach();
}

void BodyHolder::setKey(const QString &key)
{
    if (m_key == key)
        return;
    // Another message, or the text changed: the old body may serve its own row later.
    release();
    m_key = key;
    Q_EMIT keyChanged();
    if (isComponentComplete())
        attach();
}

void BodyHolder::setText(const QString &text)
{
    if (m_text == text)
        return;
    m_text = text;
    Q_EMIT textChanged();
    forward("text", text);
}

void BodyHolder::setMarkdown(bool markdown)
{
    if (m_markdown == markdown)
        return;
    m_markdown = markdown;
    Q_EMIT markdownChanged();
    forward("markdown", markdown);
}

void BodyHolder::setExpanded(bool expanded)
{
    if (m_expanded == expanded)
        return;
    m_expanded = expanded;
    Q_EMIT expandedChanged();
    forward("expanded", expanded);
}

void BodyHolder::componentComplete()
{
    QQuickItem::componentComplete();
    attach();
}

void BodyHolder::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    if (change != ItemSceneChange)
        return;
    // A list lets a row go by taking it out of the window, before it deletes it some time later:
    // the body goes back to the cache then, ready for the row that shows the message next.
    if (!value.window)
        release();
    else if (isComponentComplete())
        attach();
}

void BodyHolder::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (m_body && newGeometry.width() != oldGeometry.width())
        m_body->setWidth(newGeometry.width());
}

QString BodyHolder::keptKey() const
{
    if (m_key.isEmpty())
        return {};
    return m_expanded ? m_key + QStringLiteral("#whole") : m_key;
}

void BodyHolder::forward(const char *name, const QVariant &value)
{
    if (m_body)
        m_body->setProperty(name, value);
}

void BodyHolder::attach()
{
    // No key: no message to show yet (the row is live, its reply still on its way).
    if (m_body || !m_cache || m_key.isEmpty())
        return;
    QQuickItem *body = m_cache->take(keptKey());
    if (body) {
        // Kept for this very text: these change nothing unless the row differs otherwise.
        body->setProperty("markdown", m_markdown);
        body->setProperty("expanded", m_expanded);
        body->setProperty("text", m_text);
        body->setWidth(width());
    } else {
        body = m_cache->make({
            {QStringLiteral("text"), m_text},
            {QStringLiteral("markdown"), m_markdown},
            {QStringLiteral("expanded"), m_expanded},
            {QStringLiteral("width"), width()},
        });
    }
    if (!body)
        return;
    m_body = body;
    body->setParentItem(this);
    body->setPosition({0, 0});
    setImplicitHeight(body->height());
    m_connections.append(connect(body, &QQuickItem::heightChanged, this, [this] {
        if (m_body)
            setImplicitHeight(m_body->height());
    }));
    m_connections.append(connect(body, SIGNAL(expandRequested()), this, SIGNAL(expandRequested())));
    Q_EMIT bodyChanged();
}

void BodyHolder::release()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    QQuickItem *body = m_body;
    m_body = nullptr;
    if (!body)
        return;
    if (m_cache)
        m_cache->giveBack(keptKey(), body,
            {.renderMs = body->property("renderMs").toDouble(),
                .length = m_text.size(),
                .whole = !body->property("filling").toBool()});
    else
        body->deleteLater();
    // Not announced from the destructor: nothing may look at a row that is going.
}

} // namespace varnel
