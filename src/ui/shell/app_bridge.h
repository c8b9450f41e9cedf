#pragma once
// The QML singleton App: the run's one AppScope as the views see it. It holds the run-wide view
// models and services (appearance, theme, toasts, clipboard, file pickers) and hands the scope
// to the per-view models that QML creates (`SomeModel { scope: App.scope }`).
// One bridge per QML engine, made by installViews(); it lives as long as the engine.

#include "app/scope/app_scope.h"
#include "ui/shell/appearance_model.h"

#include <QJSValue>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace varnel {

class Theme;
class ToastQueue;

class AppBridge : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(App)
    QML_SINGLETON
    Q_PROPERTY(varnel::AppScope *scope READ scope CONSTANT)
    Q_PROPERTY(varnel::AppearanceModel *appearance READ appearance CONSTANT)

public:
    // The bridge of the engine, made over the scope; the scope must outlive the engine's views.
    static AppBridge *install(QQmlEngine *engine, AppScope *scope);
    // The engine's bridge, or none.
    [[nodiscard]] static AppBridge *of(const QQmlEngine *engine);
    static AppBridge *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    [[nodiscard]] AppScope *scope() const { return m_scope; }
    [[nodiscard]] AppearanceModel *appearance() const { return m_appearance; }
    [[nodiscard]] Theme *theme() const { return m_theme; }
    [[nodiscard]] ToastQueue *toasts() const { return m_toasts; }

    // Puts the text on the clipboard (the scope's clipboard service).
    Q_INVOKABLE void copyText(const QString &text);
    [[nodiscard]] Q_INVOKABLE QString clipboardText() const;
    // Opens the folder picker; done(path) is called with the chosen folder, or with "" when the
    // user cancelled.
    Q_INVOKABLE void pickFolder(const QString &title, const QString &acceptLabel, const QJSValue &done);
    // Opens the file picker for one file of the named type (patterns like "*.md").
    Q_INVOKABLE void pickFile(
        const QString &title, const QString &typeName, const QStringList &patterns, const QJSValue &done);

    // The packages of the open-source notices, and one notice's text.
    [[nodiscard]] Q_INVOKABLE QStringList noticePackages() const;
    [[nodiscard]] Q_INVOKABLE QString noticeText(const QString &package) const;

private:
    AppBridge(QQmlEngine *engine, AppScope *scope);

    AppScope *m_scope;
    AppearanceModel *m_appearance;
    Theme *m_theme;
    ToastQueue *m_toasts;
    bool m_wasLoaded = false;
};

} // namespace varnel
