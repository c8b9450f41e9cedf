/*
 * Draws three stroked curves that start at different heights on the left and merge into one
 * horizontal line at mid-height on the right. The free functions compute the stroke and the paths
 * apart from any item. StrandsPainter only shrinks the area by its inset and supplies the colour.
 */
#include "ui/kit/strands_painter.h"

#include <QPainter>
#include <QPen>

#include <algorithm>

namespace varnel {

double strandStroke(double height)
{
    // The stroke is an eighth of the height but never under 1.4: a height of 24 gives 3, and a
    // height of 8 gives 1.4.
    return std::max(height / 8.0, 1.4);
}

std::array<QPainterPath, 3> strandPaths(double width, double height)
{
    std::array<QPainterPath, 3> paths;
    const double middle = height / 2.0;
    for (int i = 0; i < 3; ++i) {
        // The strands start at 12%, 50% and 88% of the height, so the middle one already lies on
        // the merge line.
        const double y0 = (0.12 + 0.38 * i) * height;
        QPainterPath &path = paths[static_cast<size_t>(i)];
        path.moveTo(0, y0);
        // Each curve leaves horizontally and reaches mid-height at 72% of the width, then runs
        // straight to the right edge, where all three coincide.
        path.cubicTo(0.38 * width, y0, 0.42 * width, middle, 0.72 * width, middle);
        path.lineTo(width, middle);
    }
    return paths;
}

void paintStrands(QPainter &painter, double width, double height, const QColor &color)
{
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, strandStroke(height), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    for (const QPainterPath &path : strandPaths(width, height))
        painter.drawPath(path);
}

StrandsPainter::StrandsPainter(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void StrandsPainter::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    Q_EMIT colorChanged();
    update();
}

void StrandsPainter::setInset(double inset)
{
    if (inset == m_inset)
        return;
    m_inset = inset;
    Q_EMIT insetChanged();
    update();
}

void StrandsPainter::paint(QPainter *painter)
{
    // The inset is taken off every side, so the strands are drawn in a box 2*inset narrower and
    // shorter, and the stroke is computed from that reduced height.
    painter->translate(m_inset, m_inset);
    paintStrands(*painter, width() - 2 * m_inset, height() - 2 * m_inset, m_color);
}

} // namespace varnel
