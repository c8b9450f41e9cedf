#pragma once
// The ring of the busy indicator: a three-quarter circle painted once with QPainter (smooth without
// a multisampled layer) and turned a step at a time. Every ring that turns follows one clock, so
// however many spinners show, the window redraws for them at the clock's rate and no faster, and
// not at all once none turns.

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace varnel {

// How the rings turn: this many steps a turn, one step every this many milliseconds (a turn in
// 900 ms, at about 13 frames a second).
inline constexpr int spinnerSteps = 12;
inline constexpr int spinnerStepMs = 75;

class SpinnerRing : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(qreal stroke READ stroke WRITE setStroke NOTIFY strokeChanged)
    // Turning; it also stops while the ring is not visible.
    Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)
    // The ring is following the clock now (running, visible and in a window).
    Q_PROPERTY(bool turning READ turning NOTIFY turningChanged)
public:
    explicit SpinnerRing(QQuickItem *parent = nullptr);
    ~SpinnerRing() override;

    [[nodiscard]] QColor color() const { return m_color; }
    void setColor(const QColor &color);
    [[nodiscard]] qreal stroke() const { return m_stroke; }
    void setStroke(qreal stroke);
    [[nodiscard]] bool running() const { return m_running; }
    void setRunning(bool running);
    [[nodiscard]] bool turning() const { return m_turning; }

    // How many rings follow the clock, over the whole run (for tests).
    [[nodiscard]] static int turningCount();

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void colorChanged();
    void strokeChanged();
    void runningChanged();
    void turningChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    void syncTurning();

    QColor m_color;
    qreal m_stroke = 2;
    bool m_running = true;
    bool m_turning = false;
};

} // namespace varnel
