/*
 * Draws the table borders that a MessageBodyView reports as rectangles, as scene-graph rectangle
 * nodes, but only those near the part of the item in sight. setView connects the view's
 * tableLinesChanged to takeLines, which copies the new rectangles and schedules a repaint. After
 * each frame's animations, followSight repaints when the sight has left the band drawn last time.
 * updatePaintNode draws the lines inside a band three sights tall centred on the sight, snapped to
 * device pixels, reusing existing child nodes in order.
 */
#include "ui/chat/table_lines.h"

#include <QQuickWindow>
#include <QSGRectangleNode>

#include <algorithm>
#include <cmath>

namespace varnel {

TableLines::TableLines(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents);
    // clipRect() is then the part of the item in sight in the list.
    setFlag(ItemObservesViewport);
}

TableLines::~TableLines() = default;

void TableLines::setView(MessageBodyView *view)
{
    if (view == m_view)
        return;
    // The old view's connection goes first, so a replaced view can no longer change the lines.
    disconnect(m_linesChanged);
    m_view = view;
    if (view)
        m_linesChanged = connect(view, &MessageBodyView::tableLinesChanged, this, &TableLines::takeLines);
    // Also runs for a null view, which empties the lines so the next paint deletes the nodes.
    takeLines();
    Q_EMIT viewChanged();
}

void TableLines::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
    Q_EMIT colorChanged();
}

void TableLines::takeLines()
{
    QList<QRectF> lines = m_view ? m_view->tableLines() : QList<QRectF>();
    if (lines == m_lines)
        return;
    m_lines = std::move(lines);
    update();
}

void TableLines::itemChange(ItemChange change, const ItemChangeData &value)
{
    if (change == ItemSceneChange) {
        // A window change moves the frame hook to the new window; with no window nothing follows
        // the scroll.
        disconnect(m_frames);
        if (value.window)
            m_frames = connect(value.window, &QQuickWindow::afterAnimating, this, &TableLines::followSight);
    }
    QQuickItem::itemChange(change, value);
}

void TableLines::followSight()
{
    if (m_lines.isEmpty())
        return;
    const QRectF sight = clipRect();
    // Example: a sight from y 400 to 600 drew the band 200 to 800; scrolling to 300–500 stays
    // inside and draws nothing, while 700–900 leaves it and repaints. An empty sight repaints only
    // to clear a drawn band.
    if (sight.isEmpty() ? !m_band.isEmpty() : !m_band.contains(sight))
        update();
}

QSGNode *TableLines::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    if (m_lines.isEmpty()) {
        delete old;
        m_band = QRectF();
        m_drawnCount = 0;
        return nullptr;
    }
    const QRectF sight = clipRect();
    // An empty sight gives an empty band, which intersects no line, so every node is removed.
    m_band = sight.isEmpty() ? QRectF() : sight.adjusted(0, -sight.height(), 0, sight.height());
    QSGNode *root = old ? old : new QSGNode;
    // On whole pixels of the screen, as the text view put the borders: a line between two pixels
    // would be drawn as two paler ones.
    const qreal pixels = mapRectToScene(QRectF(0, 0, 1, 1)).width() * window()->effectiveDevicePixelRatio();
    const auto onPixels = [pixels](const QRectF &rect) {
        // A zero or negative scale leaves the rect as it is; otherwise each size is at least one
        // device pixel, so thin borders never vanish.
        if (pixels <= 0)
            return rect;
        const qreal left = std::round(rect.left() * pixels);
        const qreal top = std::round(rect.top() * pixels);
        return QRectF(left / pixels, top / pixels, std::max<qreal>(1, std::round(rect.width() * pixels)) / pixels,
            std::max<qreal>(1, std::round(rect.height() * pixels)) / pixels);
    };
    // The children are the lines in order: those that stay keep their nodes.
    QSGNode *child = root->firstChild();
    int drawn = 0;
    for (const QRectF &shown : std::as_const(m_lines)) {
        if (!m_band.intersects(shown))
            continue;
        ++drawn;
        const QRectF line = onPixels(shown);
        // Nodes pair with lines by position among those in the band, so a line entering the band
        // shifts the rest onto their neighbours' nodes.
        if (child) {
            auto *node = static_cast<QSGRectangleNode *>(child);
            if (node->rect() != line)
                node->setRect(line);
            if (node->color() != m_color)
                node->setColor(m_color);
            child = child->nextSibling();
            continue;
        }
        QSGRectangleNode *node = window()->createRectangleNode();
        node->setRect(line);
        node->setColor(m_color);
        root->appendChildNode(node);
    }
    // Nodes past the drawn lines are left from a larger band or list and are deleted.
    while (child) {
        QSGNode *next = child->nextSibling();
        root->removeChildNode(child);
        delete child;
        child = next;
    }
    m_drawnCount = drawn;
    return root;
}

} // namespace varnel
