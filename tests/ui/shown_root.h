#pragma once
// The root view (Main.qml) in a window over a view world, at the stage the test stored before:
// what the user meets, with its settings page, its dialogs and its workspace, for the tests that
// drive it through clicks and keys.
//
//   ViewWorld world;
//   finishOnboarding(world);
//   openProject(world, u"shop"_s);
//   ShownRoot shown(world);
//   ASSERT_TRUE(shown.openSettings());

#include "ui/view_items.h"
#include "ui/view_world.h"

#include <QList>
#include <QObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSize>
#include <QString>
#include <QUrl>

namespace view_testing {

inline const QUrl mainView(QStringLiteral("qrc:/qt/qml/Varnel/Main.qml"));

// The QML type's name of the object ("ChatScreen"), "<none>" for null.
[[nodiscard]] QString typeName(const QObject *object);

class ShownRoot
{
public:
    explicit ShownRoot(ViewWorld &world, QSize size = {1280, 820});
    // Fails the test on any QML warning, and closes the dialogs still open.
    ~ShownRoot();
    ShownRoot(const ShownRoot &) = delete;
    ShownRoot &operator=(const ShownRoot &) = delete;

    [[nodiscard]] bool ok() const { return m_view.ok(); }
    // The QML warnings so far, which then no longer fail the test.
    [[nodiscard]] QStringList takeWarnings() { return m_warnings.take(); }
    [[nodiscard]] QQuickItem *root() const { return m_view.root(); }
    [[nodiscard]] QQuickWindow &window() { return m_view.window(); }
    [[nodiscard]] QQuickItem *home() const;
    [[nodiscard]] QQuickItem *settings() const;
    // The open chat's pane, or null.
    [[nodiscard]] QQuickItem *pane() const;
    // Presses the sidebar's "Settings"; whether the settings page came.
    [[nodiscard]] bool openSettings();
    [[nodiscard]] QList<QObject *> dialogs() const;
    // The one dialog open, once it has finished opening; null unless exactly one is.
    [[nodiscard]] QObject *waitForDialog();

    // Waits until the named item is shown, under the settings page if it is open, else the screen.
    QQuickItem *waitFor(const QString &name);
    // Waits until the named item is shown anywhere in the window, popups included.
    QQuickItem *waitForInWindow(const QString &name);
    // A click on the named item, the settings page scrolled to it first.
    void click(const QString &name);
    // Scrolls the settings page, when the item is on it, until the item is in the window.
    void scrollTo(QQuickItem *item);
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { m_view.press(key, modifiers); }
    void type(const QString &text) { m_view.type(text); }

private:
    QmlWarnings m_warnings;
    ShownView m_view;
};

// Onboarding done with consent, as finishing it stores them.
void finishOnboarding(ViewWorld &world);
// A project of the folder, with one of its chats open in the workspace; answers the folder.
QString openProject(ViewWorld &world, const QString &name);
// Types a line into the open chat's composer and sends it with Enter.
void send(ShownRoot &shown, const QString &text);
// The class name of the item that has the keys, "" when none has.
[[nodiscard]] QString focusedClass(QQuickWindow &window);

} // namespace view_testing
