#pragma once
// A window of the app's views for the views' benchmarks: a scope over a temporary database, an
// engine prepared as the app's, and one component of QML shown in a real window of 1280 x 820.
// Frames are drawn as the window would draw them (grabWindow renders the scene and reads it back).

#include "app/scope/app_scope.h"
#include "harness/scope_database.h"
#include "ui/shell/view_setup.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace view_bench {

class BenchWindow
{
public:
    explicit BenchWindow(const QByteArray &qml, const QVariantMap &properties = {})
    {
        testing_support::openDatabaseIn(scope, dir.path(), &database);
        varnel::installViews(engine, scope);
        component.setData(qml, QUrl(QStringLiteral("qrc:/bench/BenchView.qml")));
        root.reset(qobject_cast<QQuickItem *>(component.createWithInitialProperties(properties)));
        if (!root)
            qFatal("%s", qPrintable(component.errorString()));
        window.resize(1280, 820);
        root->setParentItem(window.contentItem());
        root->setSize(QSizeF(1280, 820));
        window.show();
        drawFrame();
    }
    ~BenchWindow() { root.reset(); }

    // The item of that object name under the root.
    [[nodiscard]] QQuickItem *item(const char *name) const
    {
        return root->findChild<QQuickItem *>(QString::fromLatin1(name));
    }

    // Lays the window out and draws it, as its next frame would.
    void drawFrame() { (void)window.grabWindow(); }

    QTemporaryDir dir;
    varnel::AppScope scope;
    std::weak_ptr<varnel::AppDatabase> database;
    QQmlEngine engine;
    QQmlComponent component {&engine};
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;
};

// Milliseconds that the call took.
inline double millisecondsOf(const std::function<void()> &call)
{
    QElapsedTimer timer;
    timer.start();
    call();
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace view_bench
