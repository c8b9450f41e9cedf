#include "ui/onboarding/relay_frame.h"

#include <algorithm>
#include <cmath>

namespace varnel {

namespace {

constexpr double limitThreshold = 0.4;
constexpr double handoverThreshold = 0.62;
constexpr double headArrives = 0.75; // the head reaches the second pill at this eased progress
constexpr double fadeMs = 250;

// One coordinate of the cubic Bézier from (0, 0) to (1, 1) with control values a and b.
double bezier(double s, double a, double b)
{
    const double u = 1 - s;
    return 3 * u * u * s * a + 3 * u * s * s * b + s * s * s;
}

// The linear progress at which the eased progress first passes `eased`.
double progressWhereEased(double eased)
{
    double low = 0, high = 1;
    for (int i = 0; i < 60; ++i) {
        const double mid = (low + high) / 2;
        (relayEase(mid) < eased ? low : high) = mid;
    }
    return high;
}

// How far a fade that starts when the eased progress passes `threshold` has come.
double fadeIn(double progress, double threshold)
{
    static const double limitStart = progressWhereEased(limitThreshold);
    static const double handoverStart = progressWhereEased(handoverThreshold);
    const double start = threshold == limitThreshold ? limitStart : handoverStart;
    const double sinceMs = (progress - start) * RelayModel::runMs;
    if (relayEase(progress) <= threshold)
        return 0;
    return std::clamp(sinceMs / fadeMs, 0.0, 1.0);
}

} // namespace

double relayEase(double progress)
{
    const double x = std::clamp(progress, 0.0, 1.0);
    if (x <= 0 || x >= 1)
        return x;
    // x(s) rises monotonically, so bisection finds the curve's parameter for x.
    double low = 0, high = 1;
    for (int i = 0; i < 60; ++i) {
        const double mid = (low + high) / 2;
        (bezier(mid, 0.42, 0.58) < x ? low : high) = mid;
    }
    return bezier((low + high) / 2, 0, 1);
}

RelayFrame relayFrameAt(double progress, double width)
{
    progress = std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 0.0;
    RelayFrame frame;
    frame.t = relayEase(progress);
    frame.limited = frame.t > limitThreshold;
    frame.handedOver = frame.t > handoverThreshold;
    frame.x0 = 0.18 * width;
    frame.x1 = 0.5 * width;
    frame.x2 = 0.82 * width;
    const double p = std::min(frame.t / headArrives, 1.0);
    frame.head = RelayModel::trackMargin + (frame.x1 - RelayModel::trackMargin) * p;
    frame.firstEnd = std::min(frame.head, frame.x0);
    frame.secondSegment = frame.head > frame.x0;
    frame.headInSecondColour = frame.secondSegment;
    frame.limitCaptionOpacity = fadeIn(progress, limitThreshold);
    frame.handoverCaptionOpacity = fadeIn(progress, handoverThreshold);
    frame.firstActive = 1 - frame.limitCaptionOpacity;
    frame.secondActive = frame.handoverCaptionOpacity;
    return frame;
}

void RelayModel::setProgress(double progress)
{
    if (progress == m_progress)
        return;
    m_progress = progress;
    update();
}

void RelayModel::setWidth(double width)
{
    if (width == m_width)
        return;
    m_width = width;
    update();
}

void RelayModel::update()
{
    m_frame = relayFrameAt(m_progress, m_width);
    Q_EMIT changed();
}

} // namespace varnel
