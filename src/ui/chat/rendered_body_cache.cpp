/*
 * Keeps rendered message bodies made from one QML component so that a row can reuse one instead of
 * building it again. make creates a body owned by the cache; giveBack either parks a body under
 * the parking item or deletes it, and take hands a parked body back out by key. Kept bodies sit in
 * m_kept from oldest to newest with their total length in m_keptLength; trim drops the oldest past
 * the count and length limits, and a theme change drops them all.
 */
#include "ui/chat/rendered_body_cache.h"

#include <QQmlContext>

namespace varnel {

RenderedBodyCache::RenderedBodyCache(QObject *parent)
    : QObject(parent)
{ }

RenderedBodyCache::~RenderedBodyCache()
{
    // Parked or shown, every body is the cache's: they go before the component they came from.
    const QList<QQuickItem *> bodies = findChildren<QQuickItem *>(QString(), Qt::FindDirectChildrenOnly);
    for (QQuickItem *body : bodies) {
        // Clearing the visual parent first takes each body out of the parking item or the row
        // showing it before it is destroyed.
        body->setParentItem(nullptr);
        delete body;
    }
}

void RenderedBodyCache::setBody(QQmlComponent *body)
{
    if (m_body == body)
        return;
    m_body = body;
    Q_EMIT bodyChanged();
}

void RenderedBodyCache::setParking(QQuickItem *parking)
{
    if (m_parking == parking)
        return;
    m_parking = parking;
    Q_EMIT parkingChanged();
}

void RenderedBodyCache::setDark(bool dark)
{
    if (m_dark == dark)
        return;
    m_dark = dark;
    Q_EMIT darkChanged();
    // Kept bodies were drawn in the old theme, so none may be reused.
    dropAll();
}

void RenderedBodyCache::setKeepFromMs(double ms)
{
    if (m_keepFromMs == ms)
        return;
    m_keepFromMs = ms;
    Q_EMIT keepFromMsChanged();
}

QQuickItem *RenderedBodyCache::make(const QVariantMap &properties)
{
    if (!m_body)
        return nullptr;
    QQmlContext *context = m_body->creationContext();
    QObject *object = m_body->createWithInitialProperties(properties, context);
    auto *item = qobject_cast<QQuickItem *>(object);
    if (!item) {
        delete object;
        return nullptr;
    }
    // As the body's QObject parent, the cache finds it among its direct children in the
    // destructor, parked or shown.
    item->setParent(this);
    return item;
}

QQuickItem *RenderedBodyCache::take(const QString &key)
{
    if (key.isEmpty())
        return nullptr;
    // Searching from the end finds the newest entry first; giveBack keeps at most one per key
    // anyway.
    for (qsizetype i = m_kept.size() - 1; i >= 0; --i) {
        if (m_kept.at(i).key != key)
            continue;
        const Kept kept = m_kept.takeAt(i);
        m_keptLength -= kept.length;
        Q_EMIT keptCountChanged();
        return kept.body;
    }
    return nullptr;
}

void RenderedBodyCache::giveBack(const QString &key, QQuickItem *body, const Rendered &rendered)
{
    if (!body)
        return;
    const qsizetype length = rendered.length;
    // Example: with the default keepFromMs of 12, a whole body that rendered in 8 ms is deleted,
    // while one of 20 ms and 5,000 characters is parked.
    if (key.isEmpty() || !rendered.whole || rendered.renderMs < m_keepFromMs || length > maxKeptLength || !m_parking) {
        body->setParentItem(nullptr);
        body->deleteLater();
        return;
    }
    // A second body under one key (two rows of one message cannot both be shown; a row made
    // while its old body still waited here): the newer one stays.
    if (QQuickItem *older = take(key)) {
        older->setParentItem(nullptr);
        older->deleteLater();
    }
    body->setParentItem(m_parking);
    m_kept.append({.key = key, .body = body, .length = length});
    m_keptLength += length;
    // Trimming after the append makes the new body the last to go; its length is at most
    // maxKeptLength, so it always survives.
    trim();
    Q_EMIT keptCountChanged();
}

void RenderedBodyCache::trim()
{
    while (!m_kept.isEmpty() && (m_kept.size() > maxKept || m_keptLength > maxKeptLength)) {
        const Kept kept = m_kept.takeFirst();
        m_keptLength -= kept.length;
        // A body destroyed elsewhere leaves a null entry whose length still counts until it is
        // trimmed.
        if (kept.body) {
            kept.body->setParentItem(nullptr);
            kept.body->deleteLater();
        }
    }
}

void RenderedBodyCache::dropAll()
{
    if (m_kept.isEmpty())
        return;
    for (const Kept &kept : std::as_const(m_kept)) {
        if (kept.body) {
            kept.body->setParentItem(nullptr);
            kept.body->deleteLater();
        }
    }
    m_kept.clear();
    m_keptLength = 0;
    Q_EMIT keptCountChanged();
}

} // namespace varnel
