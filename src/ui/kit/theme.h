#pragma once
// The QML singleton Theme: the palette roles, the agent colours, the text styles and the kit's
// measures, following the run's theme mode and blending over 200 ms when it changes.
// QML binds by role name: `color: Theme.textPrimary`, `font: Theme.bodyMedium`.

#include "ui/kit/nobra_theme.h"

#include <QColor>
#include <QFont>
#include <QJSEngine>
#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QVariantAnimation>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;

namespace varnel {

class Theme : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    // The palette roles.
    Q_PROPERTY(QColor background READ background NOTIFY paletteChanged)
    Q_PROPERTY(QColor sidebarBackground READ sidebarBackground NOTIFY paletteChanged)
    Q_PROPERTY(QColor surface READ surface NOTIFY paletteChanged)
    Q_PROPERTY(QColor surfaceRaised READ surfaceRaised NOTIFY paletteChanged)
    Q_PROPERTY(QColor userBubble READ userBubble NOTIFY paletteChanged)
    Q_PROPERTY(QColor border READ border NOTIFY paletteChanged)
    Q_PROPERTY(QColor textPrimary READ textPrimary NOTIFY paletteChanged)
    Q_PROPERTY(QColor textMuted READ textMuted NOTIFY paletteChanged)
    Q_PROPERTY(QColor textFaint READ textFaint NOTIFY paletteChanged)
    Q_PROPERTY(QColor accent READ accent NOTIFY paletteChanged)
    Q_PROPERTY(QColor onAccent READ onAccent NOTIFY paletteChanged)
    Q_PROPERTY(QColor warning READ warning NOTIFY paletteChanged)
    Q_PROPERTY(QColor danger READ danger NOTIFY paletteChanged)
    Q_PROPERTY(QColor success READ success NOTIFY paletteChanged)
    Q_PROPERTY(QColor claudeColor READ claudeColor NOTIFY paletteChanged)
    Q_PROPERTY(QColor codexColor READ codexColor NOTIFY paletteChanged)
    Q_PROPERTY(QColor geminiColor READ geminiColor NOTIFY paletteChanged)

    Q_PROPERTY(QFont displayLarge READ displayLarge CONSTANT)
    Q_PROPERTY(QFont displayMedium READ displayMedium CONSTANT)
    Q_PROPERTY(QFont displaySmall READ displaySmall CONSTANT)
    Q_PROPERTY(QFont headlineLarge READ headlineLarge CONSTANT)
    Q_PROPERTY(QFont headlineMedium READ headlineMedium CONSTANT)
    Q_PROPERTY(QFont headlineSmall READ headlineSmall CONSTANT)
    Q_PROPERTY(QFont titleLarge READ titleLarge CONSTANT)
    Q_PROPERTY(QFont titleMedium READ titleMedium CONSTANT)
    Q_PROPERTY(QFont titleSmall READ titleSmall CONSTANT)
    Q_PROPERTY(QFont bodyLarge READ bodyLarge CONSTANT)
    Q_PROPERTY(QFont bodyMedium READ bodyMedium CONSTANT)
    Q_PROPERTY(QFont bodySmall READ bodySmall CONSTANT)
    Q_PROPERTY(QFont labelLarge READ labelLarge CONSTANT)
    Q_PROPERTY(QFont labelMedium READ labelMedium CONSTANT)
    Q_PROPERTY(QFont labelSmall READ labelSmall CONSTANT)

    // The theme shown, or being blended to.
    Q_PROPERTY(bool dark READ isDark NOTIFY darkChanged)
    Q_PROPERTY(QVariantList customAgentColors READ customAgentColors NOTIFY paletteChanged)
    // A function of an agent id: `color: Theme.agentColor(id)`. A property rather than a method,
    // so that a binding that calls it is evaluated again when the palette changes.
    Q_PROPERTY(QJSValue agentColor READ agentColorFunction NOTIFY paletteChanged)
    // The colour of an agent state by its member name ("limitReached"; "" for no state):
    // `color: Theme.statusColor(row.state)`. A function-valued property like agentColor.
    Q_PROPERTY(QJSValue statusColor READ statusColorFunction NOTIFY paletteChanged)
    Q_PROPERTY(QColor tooltipBackground READ tooltipBackground NOTIFY paletteChanged)
    Q_PROPERTY(QColor tooltipText READ tooltipText NOTIFY paletteChanged)
    Q_PROPERTY(QColor toastBackground READ tooltipBackground NOTIFY paletteChanged)
    Q_PROPERTY(QColor toastText READ tooltipText NOTIFY paletteChanged)
    Q_PROPERTY(QColor hover READ hover NOTIFY paletteChanged)
    Q_PROPERTY(QColor selection READ selection NOTIFY paletteChanged)
    Q_PROPERTY(QColor shadow READ shadow NOTIFY paletteChanged)
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)

    // The kit's measures, in logical pixels and milliseconds.
    Q_PROPERTY(int radius READ radius CONSTANT)
    Q_PROPERTY(int menuRadius READ menuRadius CONSTANT)
    Q_PROPERTY(int dialogRadius READ dialogRadius CONSTANT)
    Q_PROPERTY(int iconSize READ iconSize CONSTANT)
    Q_PROPERTY(int toastWidth READ toastWidth CONSTANT)
    Q_PROPERTY(int scrollBarWidth READ scrollBarWidth CONSTANT)
    Q_PROPERTY(int tooltipDelay READ tooltipDelay CONSTANT)
    Q_PROPERTY(int blendDuration READ blendDuration CONSTANT)
    // The share of its designed length that every animation of the views lasts: 1 as designed,
    // 0 for none at all. Each duration is written against it (`duration: 120 * Theme.motion`);
    // the view tests set 0, so that a picture or a click never waits for a fade.
    Q_PROPERTY(double motion READ motion WRITE setMotion NOTIFY motionChanged)
    Q_PROPERTY(QString iconFamily READ iconFamily CONSTANT)

public:
    // No default constructor: QML would then make a Theme of its own instead of calling create().
    explicit Theme(QObject *parent);

    // The engine's Theme: the run's, or a dark one for an engine without a run (a QML test).
    static Theme *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    // Shows the given brightness, blending to it unless animate is false.
    void setDark(bool dark, bool animate = true);
    // Ends a running blend at once.
    void finishBlend();
    [[nodiscard]] bool blending() const;

    [[nodiscard]] const NobraPalette &palette() const { return m_palette; }
    [[nodiscard]] QColor background() const { return m_palette.background; }
    [[nodiscard]] QColor sidebarBackground() const { return m_palette.sidebarBackground; }
    [[nodiscard]] QColor surface() const { return m_palette.surface; }
    [[nodiscard]] QColor surfaceRaised() const { return m_palette.surfaceRaised; }
    [[nodiscard]] QColor userBubble() const { return m_palette.userBubble; }
    [[nodiscard]] QColor border() const { return m_palette.border; }
    [[nodiscard]] QColor textPrimary() const { return m_palette.textPrimary; }
    [[nodiscard]] QColor textMuted() const { return m_palette.textMuted; }
    [[nodiscard]] QColor textFaint() const { return m_palette.textFaint; }
    [[nodiscard]] QColor accent() const { return m_palette.accent; }
    [[nodiscard]] QColor onAccent() const { return m_palette.onAccent; }
    [[nodiscard]] QColor warning() const { return m_palette.warning; }
    [[nodiscard]] QColor danger() const { return m_palette.danger; }
    [[nodiscard]] QColor success() const { return m_palette.success; }
    [[nodiscard]] QColor claudeColor() const { return m_palette.claudeColor; }
    [[nodiscard]] QColor codexColor() const { return m_palette.codexColor; }
    [[nodiscard]] QColor geminiColor() const { return m_palette.geminiColor; }

    [[nodiscard]] static QFont displayLarge() { return NobraTheme::textFont(TextRole::displayLarge); }
    [[nodiscard]] static QFont displayMedium() { return NobraTheme::textFont(TextRole::displayMedium); }
    [[nodiscard]] static QFont displaySmall() { return NobraTheme::textFont(TextRole::displaySmall); }
    [[nodiscard]] static QFont headlineLarge() { return NobraTheme::textFont(TextRole::headlineLarge); }
    [[nodiscard]] static QFont headlineMedium() { return NobraTheme::textFont(TextRole::headlineMedium); }
    [[nodiscard]] static QFont headlineSmall() { return NobraTheme::textFont(TextRole::headlineSmall); }
    [[nodiscard]] static QFont titleLarge() { return NobraTheme::textFont(TextRole::titleLarge); }
    [[nodiscard]] static QFont titleMedium() { return NobraTheme::textFont(TextRole::titleMedium); }
    [[nodiscard]] static QFont titleSmall() { return NobraTheme::textFont(TextRole::titleSmall); }
    [[nodiscard]] static QFont bodyLarge() { return NobraTheme::textFont(TextRole::bodyLarge); }
    [[nodiscard]] static QFont bodyMedium() { return NobraTheme::textFont(TextRole::bodyMedium); }
    [[nodiscard]] static QFont bodySmall() { return NobraTheme::textFont(TextRole::bodySmall); }
    [[nodiscard]] static QFont labelLarge() { return NobraTheme::textFont(TextRole::labelLarge); }
    [[nodiscard]] static QFont labelMedium() { return NobraTheme::textFont(TextRole::labelMedium); }
    [[nodiscard]] static QFont labelSmall() { return NobraTheme::textFont(TextRole::labelSmall); }
    [[nodiscard]] bool isDark() const { return m_dark; }
    [[nodiscard]] QVariantList customAgentColors() const;
    [[nodiscard]] QColor tooltipBackground() const { return NobraTheme::tooltipBackground(m_palette, m_dark); }
    [[nodiscard]] QColor tooltipText() const { return NobraTheme::tooltipText(m_palette, m_dark); }
    [[nodiscard]] QColor hover() const { return NobraTheme::hover(m_palette); }
    [[nodiscard]] QColor selection() const { return NobraTheme::selection(m_palette); }
    [[nodiscard]] QColor shadow() const { return NobraTheme::menuShadow(m_dark); }
    [[nodiscard]] QString fontFamily() const { return NobraTheme::fontFamily(); }
    [[nodiscard]] static int radius() { return 8; }
    [[nodiscard]] static int menuRadius() { return 12; }
    [[nodiscard]] static int dialogRadius() { return 16; }
    [[nodiscard]] static int iconSize() { return 18; }
    [[nodiscard]] static int toastWidth() { return 440; }
    [[nodiscard]] static int scrollBarWidth() { return 6; }
    [[nodiscard]] static int tooltipDelay() { return 400; }
    [[nodiscard]] static int blendDuration() { return 200; }
    [[nodiscard]] double motion() const { return m_motion; }
    // Clamped to 0..1; an animation already running keeps its length.
    void setMotion(double motion);
    [[nodiscard]] static QString iconFamily();

    // The agent's colour; an undefined, null or empty id is no agent. QML calls it through the
    // agentColor property.
    Q_INVOKABLE QColor colorOfAgent(const QVariant &agentId) const;
    [[nodiscard]] QJSValue agentColorFunction();
    // The state's colour (statusColor) for QML's statusColor property.
    Q_INVOKABLE QColor colorOfState(const QString &stateName) const;
    [[nodiscard]] QJSValue statusColorFunction();
    // The engine that agentColor's function is made in.
    void setEngine(QJSEngine *engine) { m_engine = engine; }
    // The font with another weight (400 normal, 500 medium, 600 semibold, 700 bold).
    Q_INVOKABLE QFont weighted(const QFont &font, int weight) const;
    // The font at another size in whole logical pixels (the font engine takes no fractions).
    Q_INVOKABLE QFont sized(const QFont &font, int pixels) const;
    // Monospace at the size in logical pixels.
    Q_INVOKABLE QFont mono(double size, int weight = 400) const;
    // The colour with the given opacity.
    Q_INVOKABLE QColor alpha(const QColor &color, double opacity) const;

Q_SIGNALS:
    void paletteChanged();
    void darkChanged();
    void motionChanged();

private:
    void showAt(double t);

    bool m_dark = true;
    double m_motion = 1.0;
    NobraPalette m_from;
    NobraPalette m_palette;
    QVariantAnimation m_blend;
    QPointer<QJSEngine> m_engine;
    QJSValue m_agentColor;
    QJSValue m_statusColor;
};

} // namespace varnel
