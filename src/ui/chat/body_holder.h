#pragma once
// The place of a finished reply's body in its row. It takes the body the cache kept for the same
// message and text when there is one (already rendered and laid out), makes one otherwise, and
// gives it back to the cache when the row goes, so a row that scrolls back in is not rendered
// from scratch.

#include "ui/chat/rendered_body_cache.h"

#include <QMetaObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace varnel {

class BodyHolder : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(varnel::RenderedBodyCache *cache READ cache WRITE setCache NOTIFY cacheChanged)
    // The message and the revision of its text; empty: no body is shown.
    Q_PROPERTY(QString key READ key WRITE setKey NOTIFY keyChanged)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(bool markdown READ markdown WRITE setMarkdown NOTIFY markdownChanged)
    Q_PROPERTY(bool expanded READ expanded WRITE setExpanded NOTIFY expandedChanged)
    // The body shown here now.
    Q_PROPERTY(QQuickItem *body READ body NOTIFY bodyChanged)
public:
    explicit BodyHolder(QQuickItem *parent = nullptr);
    ~BodyHolder() override;

    [[nodiscard]] RenderedBodyCache *cache() const { return m_cache; }
    void setCache(RenderedBodyCache *cache);
    [[nodiscard]] const QString &key() const { return m_key; }
    void setKey(const QString &key);
    [[nodiscard]] const QString &text() const { return m_text; }
    void setText(const QString &text);
    [[nodiscard]] bool markdown() const { return m_markdown; }
    void setMarkdown(bool markdown);
    [[nodiscard]] bool expanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    [[nodiscard]] QQuickItem *body() const { return m_body; }

Q_SIGNALS:
    void cacheChanged();
    void keyChanged();
    void textChanged();
    void markdownChanged();
    void expandedChanged();
    void bodyChanged();
    // The user pressed "Show the full message".
    void expandRequested();

protected:
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    // What the body is kept under: the key, and whether it shows the whole text.
    [[nodiscard]] QString keptKey() const;
    void attach();
    void release();
    void forward(const char *name, const QVariant &value);

    QPointer<RenderedBodyCache> m_cache;
    QString m_key;
    QString m_text;
    bool m_markdown = true;
    bool m_expanded = false;
    QPointer<QQuickItem> m_body;
    QList<QMetaObject::Connection> m_connections;
};

} // namespace varnel
