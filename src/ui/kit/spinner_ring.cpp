/*
 * Paints a three-quarter arc once and animates it only by rotating the item, driven by one shared
 * timer. A ring registers with the clock when it becomes running, visible and in a window, and
 * unregisters when any of these stops or when it is destroyed. The timer starts with the first
 * registration and stops with the last. Each tick advances one step and gives every registered
 * ring the same rotation, so all rings stay in phase.
 */
#include "ui/kit/spinner_ring.h"

#include <QPainter>
#include <QPen>
#include <QSet>
#include <QTimer>

namespace varnel {

namespace {

// The one clock of all rings: it runs only while some ring turns.
class SpinnerClock
{
public:
    static SpinnerClock &instance()
    {
        static SpinnerClock clock;
        return clock;
    }

    void add(SpinnerRing *ring)
    {
        m_rings.insert(ring);
        // Calling start() on an active timer would restart its interval, so it is started only
        // when idle; a ring that joins does not delay the others' next step.
        if (!m_timer.isActive())
            m_timer.start();
    }

    void remove(SpinnerRing *ring)
    {
        m_rings.remove(ring);
        if (m_rings.isEmpty())
            m_timer.stop();
    }

    [[nodiscard]] int count() const { return int(m_rings.size()); }
    [[nodiscard]] int currentStep() const { return m_step; }

private:
    SpinnerClock()
    {
        m_timer.setInterval(spinnerStepMs);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // The step wraps within 0..spinnerSteps-1; with 12 steps, step 3 gives a rotation of
            // 3*360/12 = 90 degrees.
            m_step = (m_step + 1) % spinnerSteps;
            // A ring may stop while the others are told; they are told from a copy.
            const QSet<SpinnerRing *> rings = m_rings;
            for (SpinnerRing *ring : rings)
                ring->setRotation(m_step * 360.0 / spinnerSteps);
        });
    }

    QTimer m_timer;
    QSet<SpinnerRing *> m_rings;
    int m_step = 0;
};

} // namespace

SpinnerRing::SpinnerRing(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

SpinnerRing::~SpinnerRing()
{
    // A turning ring is still in the clock's set. Removing it here keeps the timer from calling
    // setRotation on a destroyed item.
    if (m_turning)
        SpinnerClock::instance().remove(this);
}

void SpinnerRing::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    Q_EMIT colorChanged();
    update();
}

void SpinnerRing::setStroke(qreal stroke)
{
    if (qFuzzyCompare(stroke, m_stroke))
        return;
    m_stroke = stroke;
    Q_EMIT strokeChanged();
    update();
}

void SpinnerRing::setRunning(bool running)
{
    if (running == m_running)
        return;
    m_running = running;
    Q_EMIT runningChanged();
    syncTurning();
}

int SpinnerRing::turningCount()
{
    return SpinnerClock::instance().count();
}

void SpinnerRing::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickPaintedItem::itemChange(change, value);
    if (change == ItemVisibleHasChanged || change == ItemSceneChange)
        syncTurning();
}

void SpinnerRing::syncTurning()
{
    // window() is null while the item is in no scene, so a ring that is running and visible but
    // not yet shown does not turn.
    const bool turning = m_running && isVisible() && window();
    if (turning == m_turning)
        return;
    m_turning = turning;
    if (turning) {
        SpinnerClock::instance().add(this);
        // A joining ring takes the current rotation at once, so it is in phase before the next
        // tick.
        setRotation(SpinnerClock::instance().currentStep() * 360.0 / spinnerSteps);
    } else {
        SpinnerClock::instance().remove(this);
    }
    Q_EMIT turningChanged();
}

void SpinnerRing::paint(QPainter *painter)
{
    painter->setRenderHint(QPainter::Antialiasing);
    QPen pen(m_color, m_stroke);
    pen.setCapStyle(Qt::RoundCap);
    painter->setPen(pen);
    // The pen is centred on the path, so insetting by half the stroke keeps the whole stroke
    // inside the item's bounds.
    const qreal inset = m_stroke / 2;
    const QRectF box = QRectF(0, 0, width(), height()).adjusted(inset, inset, -inset, -inset);
    // Qt counts angles in sixteenths of a degree, anticlockwise from three o'clock: a quarter is
    // left open, as the ring turns clockwise.
    painter->drawArc(box, 0, -270 * 16);
}

} // namespace varnel
