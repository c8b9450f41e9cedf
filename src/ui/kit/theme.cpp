/*
 * Shows the palette in use and blends it when the brightness changes. A QVariantAnimation runs t
 * from 0 to 1; each step calls showAt, which mixes m_from (the colours shown when the change
 * began) toward the full palette of the current brightness and emits paletteChanged, so every
 * colour binding re-reads. setDark either starts that blend or jumps to t = 1. The two
 * function-valued properties are built lazily in the engine given to setEngine.
 */
#include "ui/kit/theme.h"

#include "ui/shell/app_bridge.h"
#include "ui/status/provider_state_text.h"

#include <QQmlEngine>

#include <algorithm>
#include <cmath>

namespace varnel {

Theme::Theme(QObject *parent)
    : QObject(parent)
    , m_from(NobraPalette::dark())
    , m_palette(NobraPalette::dark())
{
    m_blend.setStartValue(0.0);
    m_blend.setEndValue(1.0);
    m_blend.setDuration(blendDuration());
    // At 100 ms of a 200 ms blend, t is 0.5.
    connect(&m_blend, &QVariantAnimation::valueChanged, this, [this](const QVariant &t) { showAt(t.toDouble()); });
}

// QML must never delete the bridge's Theme, which the bridge still holds. An engine without a
// bridge gets a fresh dark Theme instead.
Theme *Theme::create(QQmlEngine *qmlEngine, QJSEngine *)
{
    if (AppBridge *bridge = AppBridge::of(qmlEngine)) {
        QQmlEngine::setObjectOwnership(bridge->theme(), QQmlEngine::CppOwnership);
        return bridge->theme();
    }
    auto *theme = new Theme(nullptr);
    theme->setEngine(qmlEngine);
    return theme;
}

void Theme::setDark(bool dark, bool animate)
{
    // A call during a blend never returns here, even for the same brightness, so it restarts the
    // blend from the colours shown.
    if (dark == m_dark && !blending())
        return;
    m_blend.stop();
    // A change during a blend starts from the colours shown at that moment.
    m_from = m_palette;
    if (dark != m_dark) {
        m_dark = dark;
        Q_EMIT darkChanged();
    }
    // The length scales with motion: at motion 0.5 the blend lasts qRound(200 × 0.5) = 100 ms.
    // Motion 0 jumps straight to the end.
    if (animate && m_motion > 0) {
        m_blend.setDuration(qRound(blendDuration() * m_motion));
        m_blend.start();
    } else {
        showAt(1.0);
    }
}

void Theme::setMotion(double motion)
{
    motion = std::clamp(motion, 0.0, 1.0);
    if (motion == m_motion)
        return;
    m_motion = motion;
    Q_EMIT motionChanged();
}

void Theme::finishBlend()
{
    if (!blending())
        return;
    m_blend.stop();
    showAt(1.0);
}

bool Theme::blending() const
{
    return m_blend.state() == QAbstractAnimation::Running;
}

void Theme::showAt(double t)
{
    m_palette = m_from.lerp(NobraTheme::forBrightness(m_dark).palette, t);
    Q_EMIT paletteChanged();
}

QVariantList Theme::customAgentColors() const
{
    QVariantList colors;
    for (const QColor &color : m_palette.customAgentColors)
        colors.append(color);
    return colors;
}

QString Theme::iconFamily()
{
    return QStringLiteral("Material Icons");
}

QJSValue Theme::agentColorFunction()
{
    // The function is made once and cached. Without an engine it stays undefined, and the next
    // read tries again.
    if (m_agentColor.isUndefined() && m_engine) {
        const QJSValue make = m_engine->evaluate(
            QStringLiteral("(function (theme) { return function (id) { return theme.colorOfAgent(id) } })"));
        m_agentColor = make.call({m_engine->newQObject(this)});
    }
    return m_agentColor;
}

QJSValue Theme::statusColorFunction()
{
    if (m_statusColor.isUndefined() && m_engine) {
        const QJSValue make = m_engine->evaluate(
            QStringLiteral("(function (theme) { return function (state) { return theme.colorOfState(state) } })"));
        m_statusColor = make.call({m_engine->newQObject(this)});
    }
    return m_statusColor;
}

QColor Theme::colorOfState(const QString &stateName) const
{
    return statusColor(providerStateFromName(stateName), m_palette);
}

QColor Theme::colorOfAgent(const QVariant &agentId) const
{
    // An undefined or null id becomes "", and like "" it passes std::nullopt.
    const QString id = agentId.isValid() && !agentId.isNull() ? agentId.toString() : QString();
    return m_palette.agent(id.isEmpty() ? std::nullopt : std::optional(id));
}

QFont Theme::weighted(const QFont &font, int weight) const
{
    QFont result = font;
    result.setWeight(QFont::Weight(weight));
    return result;
}

QFont Theme::sized(const QFont &font, int pixels) const
{
    QFont result = font;
    result.setPixelSize(std::max(1, pixels));
    return result;
}

QFont Theme::mono(double size, int weight) const
{
    return NobraTheme::monoStyle(size, std::nullopt, weight).font;
}

QColor Theme::alpha(const QColor &color, double opacity) const
{
    QColor result = color;
    // Any existing alpha is replaced, not multiplied. An opacity of 1.4 is clamped to fully
    // opaque.
    result.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
    return result;
}

} // namespace varnel
