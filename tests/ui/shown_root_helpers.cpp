/*
 * Implements the ShownRoot harness and its free helpers. The root view is shown through ShownView
 * while QmlWarnings collects the engine's warnings. m_warnings is declared, and so built, before
 * m_view, which lets it catch warnings raised while Main.qml loads. Lookups read the properties
 * Main.qml exposes (homeItem, settingsItem, dialogs, pane) rather than walking the item tree. The
 * waits poll with spinUntil to ride out the asynchronous loading and animation of the QML. The
 * free helpers drive the app's controllers directly, bringing a world to a stage before a root is
 * shown.
 */
#include "ui/shown_root.h"

#include "harness/async_helpers.h"

#include "app/appearance_controller.h"
#include "app/data_providers.h"
#include "app/workspace_controller.h"
#include "ui/shell/app_bridge.h"
#include "ui/shell/appearance_model.h"

#include <QVariant>

#include <algorithm>

#include <gtest/gtest.h>

namespace view_testing {

using namespace varnel;
using namespace Qt::StringLiterals;
using testing_support::runTask;
using testing_support::spinUntil;

QString typeName(const QObject *object)
{
    return object ? QString::fromUtf8(object->metaObject()->className()).section(u'_', 0, 0) : u"<none>"_s;
}

ShownRoot::ShownRoot(ViewWorld &world, QSize size)
    : m_warnings(world.engine())
    , m_view(world, mainView, {}, size)
{ }

ShownRoot::~ShownRoot()
{
    // Warnings are checked before the early return, so a root that failed to load still fails the
    // test for what QML said; warnings already taken are not in the list.
    EXPECT_EQ(m_warnings.take(), QStringList {}) << "QML warned";
    // dialogs() reads a property of root(), so it is only reached when the view loaded.
    if (!ok())
        return;
    for (QObject *dialog : dialogs())
        QMetaObject::invokeMethod(dialog, "close");
}

QQuickItem *ShownRoot::home() const
{
    // Null when the property holds no item.
    return root()->property("homeItem").value<QQuickItem *>();
}

QQuickItem *ShownRoot::settings() const
{
    return root()->property("settingsItem").value<QQuickItem *>();
}

QQuickItem *ShownRoot::pane() const
{
    QQuickItem *screen = home();
    // home() can be null, and then there is no pane to read.
    return screen ? screen->property("pane").value<QQuickItem *>() : nullptr;
}

bool ShownRoot::openSettings()
{
    // The button is looked up under the home screen; success is settingsItem becoming non-null
    // within spinUntil's wait.
    view_testing::click(findItem(home(), u"settingsButton"_s));
    return spinUntil([&] { return settings() != nullptr; });
}

QList<QObject *> ShownRoot::dialogs() const
{
    QList<QObject *> open;
    // Each entry of the QML list arrives as a QVariant holding an object pointer.
    for (const QVariant &dialog : root()->property("dialogs").toList())
        open.append(dialog.value<QObject *>());
    return open;
}

QObject *ShownRoot::waitForDialog()
{
    // dialogs() is read afresh on each poll as the list changes; the single dialog must also
    // report opened, so the caller gets it once its opening has finished.
    const bool one = spinUntil([&] { return dialogs().size() == 1 && dialogs().first()->property("opened").toBool(); });
    // The list is read once more after the wait, and yields null when no single opened dialog came
    // in time.
    return one ? dialogs().first() : nullptr;
}

QQuickItem *ShownRoot::waitFor(const QString &name)
{
    QQuickItem *found = nullptr;
    spinUntil([&] {
        // Searching under the settings page while it exists keeps a same-named item on the home
        // screen from matching.
        found = findShown(settings() ? settings() : home(), name);
        // An item found with zero width has not been laid out yet, so the wait goes on until it
        // has one.
        return found && found->width() > 0;
    });
    return found;
}

QQuickItem *ShownRoot::waitForInWindow(const QString &name)
{
    QQuickItem *found = nullptr;
    spinUntil([&] {
        // Starting from the window's content item takes in popups and dialogs as well as the root
        // view.
        found = findShown(window().contentItem(), name);
        return found && found->width() > 0;
    });
    return found;
}

void ShownRoot::click(const QString &name)
{
    QQuickItem *item = waitFor(name);
    // ASSERT_NE returns from this void function on failure, so no scroll or click is tried on
    // null.
    ASSERT_NE(item, nullptr) << name.toStdString();
    scrollTo(item);
    view_testing::click(item);
}

void ShownRoot::scrollTo(QQuickItem *item)
{
    QQuickItem *flick = findItem(settings(), u"settings-scroll"_s);
    // Nothing to do with no settings page shown, or for an item outside its flickable.
    if (!flick || !flick->isAncestorOf(item))
        return;
    auto *content = flick->property("contentItem").value<QQuickItem *>();
    // The item's top in the flickable's content coordinates.
    const qreal top = item->mapToItem(content, QPointF(0, 0)).y();
    const qreal maxY = std::max<qreal>(0, flick->property("contentHeight").toReal() - flick->height());
    // Puts the item's top at mid-height, clamped to the scrollable range. With contentHeight 2000
    // and height 800, maxY is 1200: an item at 1900 gives 1900 - 400 = 1500, clamped to 1200, and
    // an item at 100 gives -300, clamped to 0.
    flick->setProperty("contentY", std::clamp<qreal>(top - flick->height() / 2, 0, maxY));
}

void finishOnboarding(ViewWorld &world)
{
    // Onboarding is finished through the appearance controller, not the UI; the wait ends when the
    // bridge's appearance model switches its root screen to "chat".
    runTask(world.scope().read(appearanceProvider)->finishOnboarding());
    ASSERT_TRUE(spinUntil([&] { return world.bridge().appearance()->rootScreen() == u"chat"_s; }));
}

QString openProject(ViewWorld &world, const QString &name)
{
    const QString path = world.path(name);
    const auto workspace = world.scope().read(workspaceControllerProvider);
    // Adding the project through the workspace controller is expected to open one of its chats,
    // which the next line checks.
    runTask(workspace->addProject(path));
    EXPECT_TRUE(workspace->hasActiveChat());
    return path;
}

QString focusedClass(QQuickWindow &window)
{
    QQuickItem *focused = window.activeFocusItem();
    return focused ? QString::fromUtf8(focused->metaObject()->className()) : QString();
}

void send(ShownRoot &shown, const QString &text)
{
    QQuickItem *pane = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        pane = shown.pane();
        // The wait covers both the pane appearing and its controller reporting the composer
        // enabled, so text is set only on a loaded chat.
        return pane && pane->property("controller").value<QObject *>()->property("composerEnabled").toBool();
    })) << "the chat did not load";
    QObject *composer = pane->property("composer").value<QObject *>();
    // The QML method takes an untyped parameter, so the argument is passed as a QVariant.
    QMetaObject::invokeMethod(composer, "setText", Q_ARG(QVariant, text));
    QMetaObject::invokeMethod(composer, "focusField");
    // Keys go to the item that has focus, so the text edit must hold it before Escape or Return is
    // sent.
    ASSERT_TRUE(spinUntil([&] { return focusedClass(shown.window()) == u"QQuickTextEdit"_s; }));
    // Enter with the slash menu open would pick its row instead.
    if (pane->property("controller")
            .value<QObject *>()
            ->property("suggestions")
            .value<QObject *>()
            ->property("open")
            .toBool())
        shown.key(Qt::Key_Escape);
    // With the slash menu closed, Return reaches the composer and sends the line.
    shown.key(Qt::Key_Return);
}

} // namespace view_testing
