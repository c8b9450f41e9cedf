/*
 * Runs the whole app in a window for the end-to-end walk, with only its outer world replaced. The
 * constructor points the environment at a temporary folder, and the destructor restores it. start
 * builds a scope, a database, a QML engine and the root view, and swaps in the test's clipboard,
 * pickers and status clock; close stops the agents and takes these down in reverse, so start and
 * close alternate. The clipboard, the pickers, the fake timers and the passed seconds outlive each
 * run, so a restart sees them as the last run left them. Input helpers end in settleAfterInput,
 * and shot builds on the same waits.
 */
#include "walk_app.h"

#include "ui/picture_checks.h"
#include "ui/view_items.h"
#include "ui/view_world.h"

#include "harness/async_helpers.h"
#include "harness/scope_database.h"

#include "app/appearance_controller.h"
#include "app/data_providers.h"
#include "app/exit_stop.h"
#include "app/provider_statuses_controller.h"
#include "platform/child_process.h"
#include "ui/kit/theme.h"
#include "ui/shell/app_bridge.h"
#include "ui/shell/clipboard.h"
#include "ui/shell/file_picker.h"
#include "ui/shell/view_setup.h"

#include <QDateTime>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace walk_testing {

using namespace varnel;
using testing_support::letQueuedCallsRun;
using testing_support::runTask;
using testing_support::spinUntil;

// The walk's pickers: the fixed answers, or the app's real dialogs in the run's engine.
class WalkFilePicker : public FilePicker
{
public:
    // The fixed picker is shared with WalkApp::filePicker(), so answers the test sets there are
    // the ones given here.
    explicit WalkFilePicker(std::shared_ptr<FixedFilePicker> fixed)
        : m_fixed(std::move(fixed))
    { }
    // Called by start with dialogs bound to the run's engine, and by close with null before that
    // engine goes, so no dialog picker outlives its engine.
    void setDialogs(std::shared_ptr<DialogFilePicker> dialogs) { m_dialogs = std::move(dialogs); }
    void useDialogs(bool real) { m_real = real; }
    [[nodiscard]] QObject *openDialog() const { return m_dialogs ? m_dialogs->openDialog() : nullptr; }

    QCoro::Task<std::optional<QString>> pickFolder(QString title, QString acceptLabel) override
    {
        return chosen().pickFolder(std::move(title), std::move(acceptLabel));
    }
    QCoro::Task<std::optional<QString>> pickFile(QString title, QString typeName, QStringList patterns) override
    {
        return chosen().pickFile(std::move(title), std::move(typeName), std::move(patterns));
    }
    QCoro::Task<std::optional<QString>> pickProgram(QString title, QString acceptLabel) override
    {
        return chosen().pickProgram(std::move(title), std::move(acceptLabel));
    }

private:
    // Both the flag and a dialog picker are needed: useRealDialogs(true) between runs, when no
    // dialogs are set, still gives the fixed answers.
    FilePicker &chosen() const
    {
        if (m_real && m_dialogs)
            return *m_dialogs;
        return *m_fixed;
    }

    std::shared_ptr<FixedFilePicker> m_fixed;
    std::shared_ptr<DialogFilePicker> m_dialogs;
    bool m_real = false;
};

// The timers are made here, not in start, so timers and passed time carry over from one run to the
// next.
WalkApp::WalkApp()
    : m_timers(std::make_shared<testing_support::FakeTimers>())
{
    QDir root(m_files.path());
    root.mkpath(QStringLiteral("home/.config"));
    root.mkpath(QStringLiteral("support"));
    // Each variable's earlier value, or the fact that it was unset, is recorded before it is
    // overwritten, so the destructor can put back exactly what was there.
    const auto setEnv = [this](const char *name, const QByteArray &value) {
        m_savedEnv.emplace_back(QByteArray(name),
            qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::optional<QByteArray>());
        qputenv(name, value);
    };
    setEnv("HOME", root.filePath(QStringLiteral("home")).toUtf8());
    setEnv("XDG_CONFIG_HOME", root.filePath(QStringLiteral("home/.config")).toUtf8());
    // Git leaves out the system-wide configuration, so only the temporary home's settings can
    // reach git commands run during the walk.
    setEnv("GIT_CONFIG_NOSYSTEM", "1");
    // Made once for the whole WalkApp: every run's scope is given these same objects.
    m_clipboard = std::make_shared<MemoryClipboard>();
    m_picker = std::make_shared<FixedFilePicker>();
    m_pickers = std::make_shared<WalkFilePicker>(m_picker);
    // Only the pictures of this run: a step that no longer shoots leaves no old picture behind.
    QDir(QStringLiteral(VARNEL_BUILD_DIR "/screenshots/walk")).removeRecursively();
}

// Closing comes first, so no part of the app still runs under the test's environment when it is
// restored.
WalkApp::~WalkApp()
{
    if (running())
        close();
    // Reverse order, so a variable set twice ends with the value it had before the first set.
    for (auto it = m_savedEnv.rbegin(); it != m_savedEnv.rend(); ++it) {
        if (it->second)
            qputenv(it->first.constData(), *it->second);
        else
            qunsetenv(it->first.constData());
    }
}

// Each name becomes files/<name> under the temporary folder; mkpath also succeeds when the folder
// already exists, so repeated calls give the same path.
QString WalkApp::path(const QString &name) const
{
    const QString result = QDir(m_files.path()).filePath(QStringLiteral("files/") + name);
    QDir().mkpath(result);
    return result;
}

void WalkApp::start()
{
    // The gtest assertion returns from start at once, so a second start without close changes
    // nothing.
    ASSERT_FALSE(running());
    m_scope = std::make_unique<AppScope>();
    // The database lives in the support folder of the same temporary tree, so a later start opens
    // the files this run wrote; m_database only observes it, for close to wait on.
    testing_support::openDatabaseIn(*m_scope, QDir(m_files.path()).filePath(QStringLiteral("support")), &m_database);
    m_engine = std::make_unique<QQmlEngine>();
    // The warning collector is attached before the views are installed and the root is created, so
    // warnings from loading are caught too.
    m_warnings = std::make_unique<view_testing::QmlWarnings>(*m_engine);
    m_bridge = installViews(*m_engine, *m_scope);
    // No fades or slides: every step finds what it opened there at once.
    m_bridge->theme()->setMotion(0);
    m_scope->override(
        clipboardProvider, [clipboard = m_clipboard](const Ref &) -> std::shared_ptr<Clipboard> { return clipboard; });
    // A new dialog picker for each run, since it is built on this run's engine.
    m_pickers->setDialogs(std::make_shared<DialogFilePicker>(m_engine.get()));
    m_scope->override(
        filePickerProvider, [picker = m_pickers](const Ref &) -> std::shared_ptr<FilePicker> { return picker; });
    // The agents' statuses as the app keeps them, on a clock the test can move on.
    m_scope->override(providerStatusesProvider, [this, timers = m_timers](const Ref &ref) {
        return std::make_shared<ProviderStatusesController>(
            ref, ProviderStatusesController::statusCheckerProbe(ref),
            [this] { return QDateTime::currentSecsSinceEpoch() + m_passed; }, timers->factory());
    });

    m_window = std::make_unique<QQuickWindow>();
    m_window->resize(1280, 820);
    QQmlComponent component(m_engine.get(), QUrl(QStringLiteral("qrc:/qt/qml/Varnel/Main.qml")));
    ASSERT_FALSE(component.isError()) << component.errorString().toStdString();
    // m_rootObject owns the created root; the CppOwnership below keeps the engine's garbage
    // collector from deleting it as well.
    m_rootObject.reset(component.create());
    m_root = qobject_cast<QQuickItem *>(m_rootObject.get());
    ASSERT_NE(m_root, nullptr) << component.errorString().toStdString();
    QQmlEngine::setObjectOwnership(m_root, QQmlEngine::CppOwnership);
    // Parenting to the content item puts the view inside the window; the later size checks in
    // resize rely on the root then following the window's size.
    m_root->setParentItem(m_window->contentItem());
    m_window->show();
    // Asserts that the window was exposed before activating it, so later input reaches a drawn
    // window.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    m_window->requestActivate();
}

void WalkApp::useRealDialogs(bool real)
{
    m_pickers->useDialogs(real);
}

QObject *WalkApp::openDialog() const
{
    return m_pickers->openDialog();
}

void WalkApp::close()
{
    ASSERT_TRUE(running());
    expectNoWarnings(QStringLiteral("before closing"));
    // What the app answers to the window's close request.
    bool stopped = false;
    // Runs the app's own exit stop: agents are stopped within exitStopLimit and any remaining
    // process trees are killed.
    auto stop = [](AppScope *scope, bool *done) -> QCoro::Task<> {
        co_await stopAgentsOnExit(*scope, exitStopLimit, &platform::killAllTrees);
        *done = true;
    };
    QElapsedTimer took;
    took.start();
    // The 15 s limit only keeps a stuck stop from hanging the test; the check below allows 8000
    // ms, and the header states 5 s for the stop.
    runTask(stop(m_scope.get(), &stopped), std::chrono::seconds(15));
    EXPECT_TRUE(stopped);
    EXPECT_LT(took.elapsed(), 8000) << "closing took " << took.elapsed() << " ms";

    // Teardown goes from the outside in: window hidden, root detached and deleted, then window,
    // warning collector, dialogs, engine and finally the scope.
    m_window->hide();
    m_root->setParentItem(nullptr);
    m_rootObject.reset();
    m_root = nullptr;
    m_window.reset();
    m_warnings.reset();
    // Dialogs are dropped before the engine they were built on is deleted.
    m_pickers->setDialogs(nullptr);
    m_engine.reset();
    m_bridge = nullptr;
    m_scope.reset();
    // The scope is gone, but the database may be released later; waiting for the weak pointer to
    // expire, within 10 s, lets the next start open the same file.
    EXPECT_TRUE(spinUntil([&] { return m_database.expired(); }, std::chrono::seconds(10)))
        << "the database did not close";
}

void WalkApp::passTime(std::chrono::seconds seconds)
{
    // The seconds add up across calls and restarts; the status clock in start reads this total.
    m_passed += seconds.count();
    // Only the last entry of pending() is fired, at most one per call; with nothing pending, only
    // the clock moves on.
    const auto pending = m_timers->pending();
    if (!pending.empty())
        pending.back()->action();
}

QQuickItem *WalkApp::item(const QString &name) const
{
    // Between close and start there is no window, so lookups answer null rather than fail.
    if (!m_window)
        return nullptr;
    return view_testing::findShown(m_window->contentItem(), name);
}

QQuickItem *WalkApp::itemWhere(const std::function<bool(QQuickItem *)> &match) const
{
    return m_window ? view_testing::findItemIf(m_window->contentItem(),
                          [&](QQuickItem *item) { return view_testing::isShown(item) && match(item); })
                    : nullptr;
}

QQuickItem *WalkApp::waitFor(const QString &name, std::chrono::milliseconds timeout)
{
    QQuickItem *found = nullptr;
    // The wait's own result is not used: the assertion below records the failure, and the null
    // goes back to the caller, where click asserts on it.
    spinUntil([&] { return (found = item(name)) != nullptr; }, timeout);
    EXPECT_NE(found, nullptr) << "\"" << name.toStdString() << "\" is not shown";
    return found;
}

bool WalkApp::shows(const QString &text) const
{
    if (!m_window)
        return false;
    const QStringList texts = view_testing::visibleTexts(m_window->contentItem());
    // A substring match: "Send" is found in a shown text "Send again".
    return std::any_of(texts.cbegin(), texts.cend(), [&](const QString &shown) { return shown.contains(text); });
}

bool WalkApp::waitForText(const QString &text, std::chrono::milliseconds timeout)
{
    const bool shown = spinUntil([&] { return shows(text); }, timeout);
    EXPECT_TRUE(shown) << "\"" << text.toStdString() << "\" is not shown";
    return shown;
}

// Grabbing a frame first makes sure the item's place is the one laid out and drawn before the
// point is mapped.
void WalkApp::click(QQuickItem *target, std::optional<QPointF> at)
{
    ASSERT_NE(target, nullptr);
    // A frame first, so the item's place is the one drawn.
    (void)m_window->grabWindow();
    // With no point given, the middle: a 200x40 item is clicked at (100, 20) in its own
    // coordinates, then mapped to window coordinates.
    const QPointF point = at.value_or(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(m_window.get(), Qt::LeftButton, Qt::NoModifier, target->mapToScene(point).toPoint());
    settleAfterInput();
}

void WalkApp::settleAfterInput()
{
    // What the input queued has run, and what it opened or moved has come to rest.
    EXPECT_TRUE(letQueuedCallsRun());
    EXPECT_TRUE(view_testing::waitUntilStill(*m_window)) << "the window did not come to rest";
}

void WalkApp::clickText(const QString &text)
{
    QQuickItem *found = nullptr;
    spinUntil([&] {
        found = itemWhere([&](QQuickItem *item) {
            // Only Text items whose text is exactly equal count, so a label that merely contains
            // the words is not clicked.
            return item->inherits("QQuickText") && item->property("text").toString() == text;
        });
        return found != nullptr;
    });
    ASSERT_NE(found, nullptr) << "no \"" << text.toStdString() << "\" to click";
    click(found);
}

void WalkApp::scrollTo(QQuickItem *target, QQuickItem *view)
{
    ASSERT_TRUE(target && view);
    const QPointF over = view->mapToScene(QPointF(view->width() / 2, view->height() / 2));
    // At most 60 notches; an item taller than the view can never fit and ends in the failure
    // below.
    for (int turn = 0; turn < 60; ++turn) {
        const QRectF place = target->mapRectToScene(QRectF(0, 0, target->width(), target->height()));
        const QRectF shown = view->mapRectToScene(QRectF(0, 0, view->width(), view->height()));
        if (place.top() >= shown.top() && place.bottom() <= shown.bottom())
            return;
        // 120 is one standard wheel notch; a negative delta scrolls the content up, bringing an
        // item below the view into it, and a positive one does the opposite.
        const int notch = place.bottom() > shown.bottom() ? -120 : 120;
        // The wheel turns over the middle of the view, so the event goes to that view and not to
        // whatever lies at the pointer's last place.
        QWheelEvent wheel(over, m_window->mapToGlobal(over), QPoint(), QPoint(0, notch), Qt::NoButton, Qt::NoModifier,
            Qt::NoScrollPhase, false);
        QGuiApplication::sendEvent(m_window.get(), &wheel);
        // The view has moved as far as the notch takes it.
        EXPECT_TRUE(spinUntil([&] { return !view->property("moving").toBool(); }));
        settleAfterInput();
    }
    ADD_FAILURE() << "the wheel did not bring " << target->objectName().toStdString() << " into view";
}

void WalkApp::key(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(m_window.get(), key, modifiers);
    settleAfterInput();
}

void WalkApp::type(const QString &text)
{
    for (const QChar c : text) {
        // A line break is typed as Shift+Return, not as a plain Return key.
        if (c == QLatin1Char('\n'))
            QTest::keyClick(m_window.get(), Qt::Key_Return, Qt::ShiftModifier);
        else
            QTest::keyClick(m_window.get(), c.toLatin1());
    }
    settleAfterInput();
}

// Each key below settles on its own: the click focuses the field, Ctrl+A selects its text and
// Delete clears it, before the new text is typed.
void WalkApp::typeInto(QQuickItem *field, const QString &text)
{
    ASSERT_NE(field, nullptr);
    click(field);
    key(Qt::Key_A, Qt::ControlModifier);
    key(Qt::Key_Delete);
    type(text);
}

void WalkApp::expectNoWarnings(const QString &where)
{
    if (!m_warnings)
        return;
    // take() empties the collected warnings, so each is reported once, under the first place that
    // looks after it was printed.
    for (const QString &warning : m_warnings->take())
        ADD_FAILURE() << where.toStdString() << ": QML warning: " << warning.toStdString();
}

void WalkApp::setDark(bool dark)
{
    // Goes through the appearance settings, as a user's choice would, then waits for the theme to
    // follow.
    runTask(m_scope->read(appearanceProvider)->setThemeMode(dark ? ThemeMode::dark : ThemeMode::light));
    Theme *theme = m_bridge->theme();
    EXPECT_TRUE(spinUntil([&] { return theme->isDark() == dark; })) << "the theme did not follow";
    // Ends the colour blend at once, so a picture never catches a mix of the two themes.
    theme->finishBlend();
}

void WalkApp::resize(int width, int height)
{
    m_window->resize(width, height);
    // Waits until the root has the new size before waiting for stillness, so layouts are measured
    // at the size asked for.
    EXPECT_TRUE(spinUntil([&] { return m_root->width() == width && m_root->height() == height; }));
    EXPECT_TRUE(view_testing::waitUntilStill(*m_window)) << "the window did not come to rest";
}

void WalkApp::shot(const QString &name, const QStringList &expectedTexts)
{
    ASSERT_TRUE(running());
    ++m_shots;
    const QString folder = QStringLiteral(VARNEL_BUILD_DIR "/screenshots/walk");
    QDir().mkpath(folder);
    // Warnings printed before this shot are reported under its name, apart from those of the
    // pictures themselves.
    expectNoWarnings(name);

    const auto appearance = m_scope->read(appearanceProvider);
    // The stored mode, not only dark or light, is kept, so a "system" choice is restored as
    // "system".
    const ThemeMode mode = appearance->state().themeMode;
    const bool wasDark = m_bridge->theme()->isDark();
    struct Size {
        int width, height;
    };
    // The current theme first, then the other: four pictures a shot, for each theme 1280x820 then
    // 900x600.
    for (const bool dark : {wasDark, !wasDark}) {
        setDark(dark);
        for (const Size size : {Size {1280, 820}, Size {900, 600}}) {
            resize(size.width, size.height);
            // The step number is padded to two digits: the third shot named "home", dark at
            // 900x600, is "03-home-dark-900x600".
            const QString label = QStringLiteral("%1-%2-%3-%4x%5")
                                      .arg(m_shots, 2, 10, QLatin1Char('0'))
                                      .arg(name, dark ? QStringLiteral("dark") : QStringLiteral("light"))
                                      .arg(size.width)
                                      .arg(size.height);
            // Every text the picture is taken for is there, laid out, before it is taken.
            (void)spinUntil([&] {
                // The wait's result is not used: if it times out, the picture is still saved and
                // the checks below report which text is missing.
                return std::all_of(expectedTexts.cbegin(), expectedTexts.cend(), [&](const QString &expected) {
                    return shows(expected);
                }) && view_testing::isStill(*m_window);
            });
            const QImage image = m_window->grabWindow();
            const QString file = QDir(folder).filePath(label + QStringLiteral(".png"));
            EXPECT_TRUE(image.save(file)) << "cannot write " << file.toStdString();
            EXPECT_FALSE(view_testing::isBlank(image)) << label.toStdString() << " is blank";
            for (const QString &expected : expectedTexts)
                EXPECT_TRUE(shows(expected))
                    << label.toStdString() << ": \"" << expected.toStdString() << "\" is not shown";
            expectNoWarnings(label);
        }
    }
    // Back to what the user had chosen, and the size the walk goes on at.
    runTask(appearance->setThemeMode(mode));
    // Waits for the restored mode to give the earlier darkness, then finishes the blend and
    // returns to the walk's usual size.
    spinUntil([&] { return m_bridge->theme()->isDark() == wasDark; });
    m_bridge->theme()->finishBlend();
    resize(1280, 820);
}

} // namespace walk_testing
