/*
 * Loads StatusScreen.qml against the fake-agent world and checks what it shows and how it reacts.
 * Three tests go through takeScreenshots. Each gives a list of texts the screen should show and a
 * prepare hook that checks visibility, hovers a row or opens the usage dialog. The last test
 * builds its own window to click the also-found link and the refresh button, then follows the
 * board's refreshing state as it swaps the button for the spinner and back.
 */
#include "ui/agent_states_world.h"
#include "ui/view_items.h"

#include "harness/async_helpers.h"

#include "app/provider_statuses_controller.h"

#include <QQuickWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace varnel;
using namespace view_testing;
using testing_support::spinUntil;

namespace {

// The QML folder comes from the VIEW_TEST_QML_DIR build macro.
const QUrl statusScreen = QUrl::fromLocalFile(QStringLiteral(VIEW_TEST_QML_DIR "/StatusScreen.qml"));

// A missing item records a failure and returns a shared parentless placeholder instead of null, so
// chained calls such as ->isVisible() do not dereference null.
QQuickItem *child(QQuickItem *root, const QString &name)
{
    static QQuickItem nothing;
    QQuickItem *item = findItem(root, name);
    EXPECT_TRUE(item) << "no " << name.toStdString();
    return item ? item : &nothing;
}

} // namespace

TEST(StatusScreenTest, AgentsInEveryStateWhileOneIsStillChecked)
{
    AgentStatesWorld agents;
    // Only waitForChecks: relay is still being checked, so the spinner shows in place of the
    // refresh button.
    agents.waitForChecks();
    const QStringList written = takeScreenshots(agents.world(),
        {.family = QStringLiteral("status"),
            .name = QStringLiteral("panel-checking"),
            .qml = statusScreen,
            .expectedTexts = {"Agents", "Fake Agent", "1.0.0", "Active", "Relay CLI",
                QString::fromUtf8("Checking\u2026"), "Not installed", "Sign in needed", "resets in 1h 3",
                "Budget reached", "Disabled", "Also found:", "aider", "goose"},
            .prepare = [](QQuickItem *root) {
                EXPECT_TRUE(child(root, "refresh-spinner")->isVisible());
                EXPECT_FALSE(child(root, "refresh-button")->isVisible());
                // fake has a model at its limit and shows the dot. limited is limited itself, so
                // its dot stays hidden.
                EXPECT_TRUE(child(root, "model-limit-fake")->isVisible());
                EXPECT_FALSE(child(root, "model-limit-limited")->isVisible());
            }});
    EXPECT_EQ(written.size(), 4);
}

TEST(StatusScreenTest, SettledPanelWithARowsTooltip)
{
    AgentStatesWorld agents({.slowCheck = std::chrono::milliseconds(50)});
    // Every agent has been checked, so the button is back and the spinner is gone.
    agents.waitForAllChecks();
    takeScreenshots(agents.world(),
        {.family = QStringLiteral("status"),
            .name = QStringLiteral("panel-tooltip"),
            .qml = statusScreen,
            .expectedTexts = {"Limit reached", "big-model: at its limit, resets", "Checked "},
            .prepare = [](QQuickItem *root) {
                EXPECT_TRUE(child(root, "refresh-button")->isVisible());
                EXPECT_FALSE(child(root, "refresh-spinner")->isVisible());
                // Hovers the limited row so its tooltip, with the limit and checked-time lines, is
                // on screen for the capture.
                hover(child(root, "status-row-limited"), QPointF(60, 16));
            }});
}

TEST(StatusScreenTest, UsageDialogWithLimitsAndBudgets)
{
    AgentStatesWorld agents({.slowCheck = std::chrono::milliseconds(50)});
    agents.waitForAllChecks();
    takeScreenshots(agents.world(),
        {.family = QStringLiteral("status"),
            .name = QStringLiteral("usage-dialog"),
            .qml = statusScreen,
            .expectedTexts = {"Agents and limits", "Fake Agent", "Limited CLI", "resets in 1h 3",
                "Budget: $5 of $5 this month", "fast-model", "big-model", "resets in 2h 3", "Not installed",
                "Reset times come from the agents' limit messages.", "Close"},
            .prepare = [](QQuickItem *root) {
                // Opens the usage dialog through the root's openUsage function before the capture.
                QMetaObject::invokeMethod(root, "openUsage");
            }});
}

TEST(StatusScreenTest, RefreshButtonAndAlsoFoundLinks)
{
    AgentStatesWorld agents({.slowCheck = std::chrono::milliseconds(50)});
    agents.waitForAllChecks();
    // Collects QML warnings over the whole test; they must be empty after teardown.
    QmlWarnings warnings(agents.world().engine());
    QQuickWindow window;
    window.resize(900, 600);
    auto object = agents.world().create(statusScreen);
    auto *root = qobject_cast<QQuickItem *>(object.get());
    ASSERT_TRUE(root);
    root->setParentItem(window.contentItem());
    root->setSize(QSizeF(900, 600));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Waits until rendering has stopped changing before clicking.
    ASSERT_TRUE(waitUntilStill(window));

    QQuickItem *link = child(root, "found-goose");
    ASSERT_TRUE(link);
    click(link, {4, 4});
    // Clicking the link sets the root's addRequested property to that agent's id.
    EXPECT_EQ(root->property("addRequested").toString(), "goose");

    const auto board = agents.scope().read(providerStatusesProvider);
    QQuickItem *refresh = child(root, "refresh-button");
    ASSERT_TRUE(refresh && refresh->isVisible());
    click(refresh, {14, 14});
    // The click starts a board refresh. The spinner then replaces the button until the refresh
    // ends, and the button returns.
    EXPECT_TRUE(spinUntil([&] { return board->isRefreshing(); }));
    EXPECT_TRUE(spinUntil([&] { return child(root, "refresh-spinner")->isVisible(); }));
    EXPECT_FALSE(refresh->isVisible()) << "the button gives way to the spinner";
    EXPECT_TRUE(spinUntil([&] { return !board->isRefreshing(); }, std::chrono::seconds(20)));
    EXPECT_TRUE(spinUntil([&] { return refresh->isVisible(); }));

    root->setParentItem(nullptr);
    // The item is detached and destroyed before the warnings are read, so warnings raised during
    // teardown count too.
    object.reset();
    EXPECT_TRUE(warnings.take().isEmpty());
}
