#pragma once
// The application as a user meets it, for the walk through it: the root view in a window over a
// run of the app whose home, database and projects lie in one temporary folder, started, closed
// as the window's close button closes it, and started again over the same files.
//
// Only the outside world is replaced: the folder picker answers what the test chose (or, after
// useRealDialogs, the app's own dialogs open and the test answers them in the window), the clipboard
// is in memory, and the agents' reset timers fire when the test lets time pass (passTime), with the
// statuses' clock moved on by as much. The agents are the fake agent program, set up by the walk.
//
// Pictures: shot(name, texts) grabs the window at 1280x820 and 900x600 in both themes into
// build/screenshots/walk/, and fails the running test when the window is blank, a text is not
// shown or QML printed a warning since the last shot.

#include "app/scope/app_scope.h"
#include "ui/fixed_file_picker.h"
#include "ui/memory_clipboard.h"

#include "harness/fake_timers.h"

#include <QPointF>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace varnel {
class AppBridge;
class AppDatabase;
} // namespace varnel

namespace view_testing {
class QmlWarnings;
}

namespace walk_testing {

class WalkApp
{
public:
    WalkApp();
    ~WalkApp();
    WalkApp(const WalkApp &) = delete;
    WalkApp &operator=(const WalkApp &) = delete;

    // Starts the app: a new scope over the files of the earlier runs, the root view in a window of
    // 1280x820, shown and focused.
    void start();
    // Closes the window as its close button does: the app stops its running chats (5 s at most),
    // ends every agent process left, then the window, the views and the scope go, and the test
    // waits until the database file is closed.
    void close();
    [[nodiscard]] bool running() const { return m_scope != nullptr; }

    [[nodiscard]] varnel::AppScope &scope() const { return *m_scope; }
    [[nodiscard]] QQuickWindow &window() { return *m_window; }
    [[nodiscard]] QQuickItem *root() const { return m_root; }
    [[nodiscard]] varnel::FixedFilePicker &filePicker() { return *m_picker; }
    // From now on (until called with false) the pickers open the app's real dialogs in the window.
    void useRealDialogs(bool real);
    // The real dialog open now, or null.
    [[nodiscard]] QObject *openDialog() const;
    [[nodiscard]] QString folder() const { return m_files.path(); }
    // A folder under the walk's files, made on first use.
    [[nodiscard]] QString path(const QString &name) const;

    // Lets the seconds pass for the agents' reset times and fires the reset timers now due.
    void passTime(std::chrono::seconds seconds);

    // The first shown item of that object name (popups included), or null.
    [[nodiscard]] QQuickItem *item(const QString &name) const;
    // The first shown item that matches.
    [[nodiscard]] QQuickItem *itemWhere(const std::function<bool(QQuickItem *)> &match) const;
    // Waits for it; fails the test and answers null when it does not show.
    QQuickItem *waitFor(const QString &name, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Whether some shown text contains the text.
    [[nodiscard]] bool shows(const QString &text) const;
    bool waitForText(const QString &text, std::chrono::milliseconds timeout = std::chrono::seconds(5));

    // A left click in the middle of the item (or at the point in its coordinates).
    void click(QQuickItem *item, std::optional<QPointF> at = std::nullopt);
    void click(const QString &name) { click(waitFor(name)); }
    // Clicks the shown Text item whose text is exactly that (a menu row, a link).
    void clickText(const QString &text);
    // Turns the mouse wheel over the scrolling view until the item is wholly inside the window.
    void scrollTo(QQuickItem *item, QQuickItem *view);
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // After a click or a key: lets what it queued run and waits until the window is still.
    void settleAfterInput();
    // Types the text as keys into whatever has the focus.
    void type(const QString &text);
    // Clicks into the field, selects what it holds and types the text over it.
    void typeInto(QQuickItem *field, const QString &text);

    // See the header comment; the picture waits until every expected text is shown and the
    // window is still. The name gets the step's number in front of it.
    void shot(const QString &name, const QStringList &expectedTexts);
    // Fails the test for each QML warning printed since the last look.
    void expectNoWarnings(const QString &where);

    // Shows the theme at once, as the settings store it.
    void setDark(bool dark);
    // Sets the window to a size and lets the layouts follow.
    void resize(int width, int height);

private:
    QTemporaryDir m_files;
    std::vector<std::pair<QByteArray, std::optional<QByteArray>>> m_savedEnv;
    std::unique_ptr<varnel::AppScope> m_scope;
    std::weak_ptr<varnel::AppDatabase> m_database;
    std::unique_ptr<class QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    std::unique_ptr<QObject> m_rootObject;
    QQuickItem *m_root = nullptr;
    varnel::AppBridge *m_bridge = nullptr;
    std::shared_ptr<varnel::MemoryClipboard> m_clipboard;
    std::shared_ptr<varnel::FixedFilePicker> m_picker;
    std::shared_ptr<class WalkFilePicker> m_pickers;
    std::unique_ptr<view_testing::QmlWarnings> m_warnings;
    // Survives restarts: the time the test let pass is still passed.
    std::shared_ptr<testing_support::FakeTimers> m_timers;
    qint64 m_passed = 0;
    int m_shots = 0;
};

} // namespace walk_testing
