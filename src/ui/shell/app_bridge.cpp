/*
 * Implements the App singleton. install() makes one bridge per engine and stores it as a dynamic
 * property on that engine, of() reads it back, and create(), which QML calls for the singleton,
 * returns that same object rather than building one. The constructor ties the theme's darkness to
 * the appearance model. Clipboard and picker calls forward to services read from the scope, and a
 * pick's answer reaches a JavaScript callback only after the pick finishes.
 */
#include "ui/shell/app_bridge.h"

#include "app/scope/app_scope.h"
#include "support/guard.h"
#include "support/spawn.h"
#include "ui/kit/theme.h"
#include "ui/shell/appearance_model.h"
#include "ui/shell/clipboard.h"
#include "ui/shell/file_picker.h"
#include "ui/shell/open_source_notices.h"
#include "ui/shell/toast_queue.h"

#include <QJSEngine>
#include <QQmlEngine>

namespace varnel {

namespace {

// install() and of() must use the same property name, or of() finds no bridge.
const char *const bridgeProperty = "_varnelAppBridge";

// Waits for the picker, then calls done with the path, or "" when the pick gave none. If the guard
// tests false or done is not a function, nothing is called.
QCoro::Task<> answerPick(QCoro::Task<std::optional<QString>> pick, Guard<AppBridge> guard, QJSValue done)
{
    const std::optional<QString> path = co_await std::move(pick);
    if (!guard || !done.isCallable())
        co_return;
    done.call({QJSValue(path.value_or(QString()))});
}

} // namespace

AppBridge::AppBridge(QQmlEngine *engine, AppScope *scope)
    : QObject(engine)
    , m_scope(scope)
    , m_appearance(new AppearanceModel(*scope, this))
    , m_theme(new Theme(this))
    , m_toasts(new ToastQueue(this))
{
    m_theme->setEngine(engine);
    m_theme->setDark(m_appearance->dark(), false);
    // Until the stored mode is read the window shows nothing, so that first change does not blend.
    connect(m_appearance, &AppearanceModel::changed, this, [this] {
        // The theme is only touched when the darkness differs. Blending is asked for only when the
        // settings are loaded now and were loaded at the previous change, so the change that
        // arrives with the first load switches at once. m_wasLoaded is updated afterwards so that
        // the next call compares against this state.
        if (m_appearance->dark() != m_theme->isDark())
            m_theme->setDark(m_appearance->dark(), m_appearance->loaded() && m_wasLoaded);
        m_wasLoaded = m_appearance->loaded();
    });
}

AppBridge *AppBridge::install(QQmlEngine *engine, AppScope *scope)
{
    // A second install returns the existing bridge and ignores the new scope.
    if (AppBridge *existing = of(engine))
        return existing;
    auto *bridge = new AppBridge(engine, scope);
    engine->setProperty(bridgeProperty, QVariant::fromValue(static_cast<QObject *>(bridge)));
    return bridge;
}

AppBridge *AppBridge::of(const QQmlEngine *engine)
{
    if (!engine)
        return nullptr;
    // This is null when the property is missing or holds an object of another type.
    return qobject_cast<AppBridge *>(engine->property(bridgeProperty).value<QObject *>());
}

AppBridge *AppBridge::create(QQmlEngine *qmlEngine, QJSEngine *)
{
    AppBridge *bridge = of(qmlEngine);
    if (!bridge) {
        // QML asked for App before install() ran, so it gets an error instead of a singleton.
        qmlEngine->throwError(QStringLiteral("The views need a run: call installViews() before loading them"));
        return nullptr;
    }
    // The engine is the bridge's parent, so the JavaScript engine must not delete it as well.
    QQmlEngine::setObjectOwnership(bridge, QQmlEngine::CppOwnership);
    return bridge;
}

void AppBridge::copyText(const QString &text)
{
    m_scope->read(clipboardProvider)->setText(text);
}

QString AppBridge::clipboardText() const
{
    return m_scope->read(clipboardProvider)->text();
}

void AppBridge::pickFolder(const QString &title, const QString &acceptLabel, const QJSValue &done)
{
    // spawn starts the coroutine and returns at once. done runs later, from answerPick.
    spawn(answerPick(m_scope->read(filePickerProvider)->pickFolder(title, acceptLabel), Guard(this), done));
}

void AppBridge::pickFile(
    const QString &title, const QString &typeName, const QStringList &patterns, const QJSValue &done)
{
    spawn(answerPick(m_scope->read(filePickerProvider)->pickFile(title, typeName, patterns), Guard(this), done));
}

QStringList AppBridge::noticePackages() const
{
    return OpenSourceNotices::packages();
}

QString AppBridge::noticeText(const QString &package) const
{
    return OpenSourceNotices::text(package);
}

} // namespace varnel
