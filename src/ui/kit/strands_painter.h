#pragma once
// The brand mark's three strands, painted with QPainter: they leave the left edge apart and run
// on together as one line. Painted rather than built from scene-graph shapes, so the thin strokes
// are smooth at 22 pixels without multisampling, and a theme change repaints them for certain.

#include <QColor>
#include <QPainterPath>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include <array>

class QPainter;

namespace varnel {

// The stroke for an inner square `height` pixels high: an eighth of it, never under 1.4 pixels.
[[nodiscard]] double strandStroke(double height);

// The three strands in a `width` x `height` box: from (0, 12 %, 50 %, 88 % of the height) along a
// curve that meets the middle line at 72 % of the width, then straight on to the right edge.
[[nodiscard]] std::array<QPainterPath, 3> strandPaths(double width, double height);

// Strokes the strands into `painter`'s box of that size, in `color`, with round ends.
void paintStrands(QPainter &painter, double width, double height, const QColor &color);

class StrandsPainter : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    // How far inside the item the strands' box lies on every side. The round line ends reach
    // half a stroke past that box, so the item keeps room for them around it.
    Q_PROPERTY(double inset READ inset WRITE setInset NOTIFY insetChanged)
public:
    explicit StrandsPainter(QQuickItem *parent = nullptr);

    [[nodiscard]] QColor color() const { return m_color; }
    // Repaints only when the colour really changes.
    void setColor(const QColor &color);
    [[nodiscard]] double inset() const { return m_inset; }
    void setInset(double inset);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void colorChanged();
    void insetChanged();

private:
    QColor m_color;
    double m_inset = 0;
};

} // namespace varnel
