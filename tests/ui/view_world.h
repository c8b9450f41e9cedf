#pragma once
// View tests in one place: a run of the app for views, and the screenshot harness.
//
// ViewWorld: a real AppScope over a database in a temporary folder (HOME points there too), one
// agent stored and enabled, "fake" ("Fake Agent"), whose commands run the fake agent program
// (version "fake-agent 1.0.0"), the built-in agents stored disabled; the clipboard and the file
// picker replaced by MemoryClipboard and FixedFilePicker; a QQmlEngine prepared as the app's
// (App, Theme, Toasts, Kit), its animations switched off (Theme.motion 0). View models under test
// take world.scope().
//
// Screenshots: takeScreenshots(world, shot) builds shot.qml in a window at 1280x820 and 900x600,
// in the dark and the light theme, and writes
//   build/screenshots/<family>/<name>-<dark|light>-<width>x<height>.png
// It fails the running test when the component does not load, when QML prints any warning,
// when a picture is blank (one colour only) or when an expected text is not shown (searched in
// every visible Text, TextInput and TextEdit, popups included). Look at the PNGs with an image viewer afterwards.
//
//   ViewWorld world;
//   takeScreenshots(world, {.family = "kit", .name = "gallery",
//       .qml = QUrl("qrc:/qt/qml/Varnel/chat/ChatScreen.qml"), .expectedTexts = {"Send"}});

#include "app/scope/app_scope.h"
#include "ui/fixed_file_picker.h"
#include "ui/memory_clipboard.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace varnel {
class AppBridge;
class AppDatabase;
} // namespace varnel

namespace view_testing {

inline const QString fakeAgentId = QStringLiteral("fake");

class ViewWorld
{
public:
    struct Options {
        // Keep the built-in agents enabled (they are then probed on this machine's PATH).
        bool builtInAgents = false;
        // Wait until the stored agents are read (most screens want them).
        bool waitForAgents = true;
        // Store the agents at all; off for a database file the app must not write to.
        bool storeAgents = true;
        // Runs on the folder that holds nobra/nobra.sqlite before anything is opened.
        std::function<void(const QString &supportFolder)> prepareSupport {};
    };
    explicit ViewWorld(Options options);
    ViewWorld()
        : ViewWorld(Options {})
    { }
    // Closes the engine, then the scope, waiting for the database to close.
    ~ViewWorld();
    ViewWorld(const ViewWorld &) = delete;
    ViewWorld &operator=(const ViewWorld &) = delete;

    [[nodiscard]] varnel::AppScope &scope() { return *m_scope; }
    [[nodiscard]] QQmlEngine &engine() { return *m_engine; }
    [[nodiscard]] varnel::AppBridge &bridge() { return *m_bridge; }
    [[nodiscard]] QString folder() const { return m_root.path(); }
    // A folder inside the world for the test's own files; made on first use.
    [[nodiscard]] QString path(const QString &name) const;
    // The agent's next runs play these steps (its run command reads scripts/<agent id>.steps).
    void setAgentScript(const QByteArray &steps, const QString &agentId = fakeAgentId) const;
    // Writes a script for the fake agent program into the world and answers its path.
    QString writeScript(const QString &name, const QByteArray &steps) const;
    [[nodiscard]] varnel::MemoryClipboard &clipboard() { return *m_clipboard; }
    [[nodiscard]] varnel::FixedFilePicker &filePicker() { return *m_picker; }

    // Shows the theme at once (no blend) through the appearance settings, as the user would.
    void setDark(bool dark);

    // Builds a component in the world's engine; fails the test and answers null when it cannot.
    [[nodiscard]] std::unique_ptr<QObject> create(const QUrl &qml, const QVariantMap &properties = {});

private:
    void setEnv(const char *name, const QByteArray &value);

    QTemporaryDir m_root;
    std::vector<std::pair<QByteArray, std::optional<QByteArray>>> m_savedEnv;
    std::unique_ptr<varnel::AppScope> m_scope;
    std::weak_ptr<varnel::AppDatabase> m_database;
    std::unique_ptr<QQmlEngine> m_engine;
    varnel::AppBridge *m_bridge = nullptr;
    std::shared_ptr<varnel::MemoryClipboard> m_clipboard;
    std::shared_ptr<varnel::FixedFilePicker> m_picker;
};

struct Shot {
    // The folder under build/screenshots/, one per screen family ("kit", "chat", "sidebar").
    QString family {};
    // The stem of the file names.
    QString name {};
    // The component: a view of the module (qrc:/qt/qml/Varnel/<folder>/<Type>.qml) or a QML file
    // of the tests that puts one together.
    QUrl qml {};
    // Set on the component before it is completed (required properties included).
    QVariantMap properties {};
    // Texts that must be shown, each inside the text of some visible item.
    QStringList expectedTexts {};
    // Runs once the component is in the window, before each picture (both themes, both sizes);
    // root->window() is the window, for QTest's mouse and key events. The picture then waits
    // until the window is still (popups open, everything laid out) and shows every expected text.
    std::function<void(QQuickItem *root)> prepare {};
};

// Writes the file, making its folder; fails the running test when it cannot.
void writeFile(const QString &path, const QByteArray &bytes);

// The paths of the pictures written. See the header comment.
QStringList takeScreenshots(ViewWorld &world, const Shot &shot);

// The texts of the visible Text, TextInput and TextEdit items under root, in tree order; an item
// counts as visible when it and all its parents are visible and not fully transparent.
[[nodiscard]] QStringList visibleTexts(QQuickItem *root);

// Collects what QML prints as warnings while it lives (the engine's warnings and the qml/js log
// categories); the harness fails on any of them.
class QmlWarnings
{
public:
    explicit QmlWarnings(QQmlEngine &engine);
    ~QmlWarnings();
    [[nodiscard]] QStringList take();

private:
    QMetaObject::Connection m_connection;
    QtMessageHandler m_previous = nullptr;
};

} // namespace view_testing
