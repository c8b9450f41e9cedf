#pragma once
// The relay illustration of the welcome page as a pure function of its run's progress: a task
// passes from the first agent, which reaches its limit, to the second, while the third waits.
// Every frame is computed from the linear progress 0..1 of the 2.6-second run, so any frame can
// be drawn on demand (and tested) without running the animation.

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace varnel {

struct RelayFrame {
    double t = 0; // the eased progress
    bool limited = false;
    bool handedOver = false;
    double x0 = 0, x1 = 0, x2 = 0; // pill centres
    double head = 0; // x of the line's head
    double firstEnd = 0; // the first agent's colour runs from trackStart to here
    bool secondSegment = false; // the second agent's colour runs from x0 to head
    bool headInSecondColour = false;
    // 0..1: how far each caption and pill outline has faded in (250 ms after its threshold).
    double limitCaptionOpacity = 0;
    double handoverCaptionOpacity = 0;
    double firstActive = 1; // pill 0's outline in its agent's colour
    double secondActive = 0; // pill 1's outline in its agent's colour
};

// The standard ease-in-out curve, cubic Bézier (0.42, 0) (0.58, 1).
[[nodiscard]] double relayEase(double progress);

// The frame at linear progress (0..1, clamped) for a box `width` pixels wide.
[[nodiscard]] RelayFrame relayFrameAt(double progress, double width);

// The relay for QML: set `progress` (an animation runs it from 0 to 1 over `durationMs`) and
// `width`; every other property follows.
class RelayModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double progress READ progress WRITE setProgress NOTIFY changed)
    Q_PROPERTY(double width READ width WRITE setWidth NOTIFY changed)
    Q_PROPERTY(int durationMs READ durationMs CONSTANT)
    Q_PROPERTY(double trackStart READ trackStart CONSTANT)
    Q_PROPERTY(double trackY READ trackY CONSTANT)
    Q_PROPERTY(bool limited READ limited NOTIFY changed)
    Q_PROPERTY(bool handedOver READ handedOver NOTIFY changed)
    Q_PROPERTY(double x0 READ x0 NOTIFY changed)
    Q_PROPERTY(double x1 READ x1 NOTIFY changed)
    Q_PROPERTY(double x2 READ x2 NOTIFY changed)
    Q_PROPERTY(double head READ head NOTIFY changed)
    Q_PROPERTY(double firstEnd READ firstEnd NOTIFY changed)
    Q_PROPERTY(bool secondSegment READ secondSegment NOTIFY changed)
    Q_PROPERTY(bool headInSecondColour READ headInSecondColour NOTIFY changed)
    Q_PROPERTY(double limitCaptionOpacity READ limitCaptionOpacity NOTIFY changed)
    Q_PROPERTY(double handoverCaptionOpacity READ handoverCaptionOpacity NOTIFY changed)
    Q_PROPERTY(double firstActive READ firstActive NOTIFY changed)
    Q_PROPERTY(double secondActive READ secondActive NOTIFY changed)

public:
    using QObject::QObject;

    static constexpr int runMs = 2600;
    static constexpr double trackMargin = 18;
    static constexpr double trackHeight = 95;

    [[nodiscard]] double progress() const { return m_progress; }
    void setProgress(double progress);
    [[nodiscard]] double width() const { return m_width; }
    void setWidth(double width);
    [[nodiscard]] int durationMs() const { return runMs; }
    [[nodiscard]] double trackStart() const { return trackMargin; }
    [[nodiscard]] double trackY() const { return trackHeight; }
    [[nodiscard]] bool limited() const { return m_frame.limited; }
    [[nodiscard]] bool handedOver() const { return m_frame.handedOver; }
    [[nodiscard]] double x0() const { return m_frame.x0; }
    [[nodiscard]] double x1() const { return m_frame.x1; }
    [[nodiscard]] double x2() const { return m_frame.x2; }
    [[nodiscard]] double head() const { return m_frame.head; }
    [[nodiscard]] double firstEnd() const { return m_frame.firstEnd; }
    [[nodiscard]] bool secondSegment() const { return m_frame.secondSegment; }
    [[nodiscard]] bool headInSecondColour() const { return m_frame.headInSecondColour; }
    [[nodiscard]] double limitCaptionOpacity() const { return m_frame.limitCaptionOpacity; }
    [[nodiscard]] double handoverCaptionOpacity() const { return m_frame.handoverCaptionOpacity; }
    [[nodiscard]] double firstActive() const { return m_frame.firstActive; }
    [[nodiscard]] double secondActive() const { return m_frame.secondActive; }

Q_SIGNALS:
    void changed();

private:
    void update();

    double m_progress = 0;
    double m_width = 0;
    RelayFrame m_frame = relayFrameAt(0, 0);
};

} // namespace varnel
