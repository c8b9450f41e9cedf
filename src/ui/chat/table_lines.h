#pragma once
// The lines of the tables in a message body, drawn behind its text: one rectangle node per line,
// for the lines in sight and a screen above and below it. The nodes of the lines that stay are
// kept when the body's tables change, so a reply that goes in by steps adds the lines of its new
// tables and redraws nothing else; the scene holds the nodes of a few tables, however many the
// body has.

#include "ui/chat/message_body_view.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

namespace varnel {

class TableLines : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    // The body whose tables are drawn; the lines are in its document's coordinates.
    Q_PROPERTY(varnel::MessageBodyView *view READ view WRITE setView NOTIFY viewChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
public:
    explicit TableLines(QQuickItem *parent = nullptr);
    ~TableLines() override;

    [[nodiscard]] MessageBodyView *view() const { return m_view; }
    void setView(MessageBodyView *view);
    [[nodiscard]] QColor color() const { return m_color; }
    void setColor(const QColor &color);
    // How many lines the scene holds now (for tests).
    [[nodiscard]] int drawnCount() const { return m_drawnCount; }

Q_SIGNALS:
    void viewChanged();
    void colorChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *data) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    void takeLines();
    // Before each frame: the lines follow the sight once it leaves the band they were made for.
    void followSight();

    QPointer<MessageBodyView> m_view;
    QMetaObject::Connection m_linesChanged;
    QMetaObject::Connection m_frames;
    QColor m_color;
    QList<QRectF> m_lines;
    // What the nodes were made for, in the item's coordinates: the sight and a screen round it;
    // empty when the item was out of sight.
    QRectF m_band;
    int m_drawnCount = 0;
};

} // namespace varnel
