/*
 * Screenshot and interaction tests for the chat top bar's agent picker, each built on an
 * AgentStatesWorld whose agents stand in several states. Three tests give the ChatTopBar view to
 * takeScreenshots with a prepare callback that drives it into the state to capture: the menu open,
 * the chip pinned with the model row scrolled into view, and a disabled chip with its tooltip. The
 * last test builds the view in a window of its own and clicks through it. The helpers tell whether
 * the menu is open from its auto row, scroll the row's flickable ancestor, and open the menu by a
 * click. The streaming cases set an agent script that waits on a file under the world's "never"
 * path, so the reply lasts until stopStreaming is run at the end of the test.
 */
#include "ui/agent_states_world.h"
#include "ui/view_items.h"

#include "harness/async_helpers.h"

#include "app/agent_settings_controller.h"
#include "app/chat/chat_controller.h"
#include "app/data_providers.h"
#include "app/provider_statuses_controller.h"
#include "support/spawn.h"

#include <QFile>
#include <QQuickWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace varnel;
using namespace view_testing;
using testing_support::runTask;
using testing_support::spinUntil;

namespace {

// The view under test, taken from the directory named by the VIEW_TEST_QML_DIR macro; every test
// here loads it.
const QUrl topBar = QUrl::fromLocalFile(QStringLiteral(VIEW_TEST_QML_DIR "/ChatTopBar.qml"));

// The menu counts as open only when its auto row exists, is visible and is in a window, so a row
// that is hidden or taken out of the window reads as closed while the menu shuts.
bool isMenuOpen(QQuickWindow &window)
{
    // The search starts from the window's content item, not from the bar, so rows placed anywhere
    // in the window are found.
    QQuickItem *row = findItem(window.contentItem(), "picker-row-auto");
    return row && row->isVisible() && row->window();
}

// Scrolls the menu that holds the row to its end (a short window cannot show every row).
void scrollMenuToEnd(QQuickItem *row)
{
    // Walks up from the row to the first QQuickFlickable ancestor, which is the menu's scrolling
    // list.
    QQuickItem *flickable = row;
    while (flickable && !flickable->inherits("QQuickFlickable"))
        flickable = flickable->parentItem();
    // An ASSERT in a void helper returns only from the helper, and the calling test goes on,
    // already marked as failed.
    ASSERT_TRUE(flickable) << "the menu does not scroll";
    // The largest scroll offset is contentHeight minus the visible height, clamped at 0. For
    // example, 600 of content in a 400 tall list scrolls to 200, while 300 of content gives -100
    // and stays at 0.
    const qreal end = flickable->property("contentHeight").toReal() - flickable->height();
    flickable->setProperty("contentY", std::max<qreal>(0, end));
}

// A click on the chip, then the menu open with its rows laid out.
bool openByClick(QQuickWindow &window, QQuickItem *chip)
{
    // The click lands 10,10 inside the chip, so it hits the chip whatever its width.
    click(chip, {10, 10});
    // Returns false as soon as the menu fails to appear, without waiting on its layout.
    if (!spinUntil([&] { return isMenuOpen(window); }))
        return false;
    return waitUntilOpen(findItem(window.contentItem(), "picker-row-auto"));
}

} // namespace

TEST(ProviderPickerScreenTest, TheOpenMenuInAutoMode)
{
    AgentStatesWorld agents;
    // Only waitForChecks is awaited here, not every check, and the expected texts include
    // "Checking…", so one agent's check is still pending when the shot is taken.
    agents.waitForChecks();
    const QStringList written = takeScreenshots(agents.world(),
        {.family = QStringLiteral("chat"),
            .name = QStringLiteral("agent-picker-auto"),
            .qml = topBar,
            .properties = {{QStringLiteral("chatId"), agents.states().chatId}},
            .expectedTexts = {QString::fromUtf8("Auto \u00b7 Fake Agent"), "fake-large", "Auto (switch on limits)",
                "Connected", QString::fromUtf8("Checking\u2026"), "Not installed", "Sign in needed", "Limit reached",
                "Budget reached", "Disabled"},
            .prepare = [](QQuickItem *root) {
                // openMenu is called by name on the view's root. If no such method exists,
                // invokeMethod returns false quietly and the missing texts fail the shot instead.
                QMetaObject::invokeMethod(root, "openMenu");
            }});
    // takeScreenshots is expected to write four entries for this single name.
    EXPECT_EQ(written.size(), 4);
}

TEST(ProviderPickerScreenTest, PinnedChipAndMenuWithTheModelRow)
{
    // The 50 ms slow check, together with waitForAllChecks, lets every status settle before the
    // shot, unlike the first test.
    AgentStatesWorld agents({.slowCheck = std::chrono::milliseconds(50)});
    agents.waitForAllChecks();
    // A name longer than the menu is wide: cut, with the status still beside the dot.
    ProviderConfig lengthy;
    lengthy.id = QStringLiteral("lengthy");
    // The name is longer than the menu is wide, and the expected texts hold only its start, "The
    // team's own wrapper".
    lengthy.name = QStringLiteral("The team's own wrapper around a model server, version two");
    lengthy.priority = 9;
    lengthy.runCommand = {QStringLiteral("varnel-lengthy-cli")};
    // The detect command names a program that is not there, so the board must report this agent as
    // not installed.
    lengthy.detectCommand = {QStringLiteral("varnel-lengthy-cli"), QStringLiteral("--version")};
    runTask(agents.scope().read(agentSettingsProvider)->saveAgent(lengthy));
    const auto board = agents.scope().read(providerStatusesProvider);
    // Waits for the new agent's row to read "Not installed" and for the board to stop refreshing,
    // so the shot never catches it while it is being checked.
    ASSERT_TRUE(spinUntil([&] {
        const ProviderStatus *status = board->state().status("lengthy");
        return status && status->state == ProviderState::notInstalled && !board->isRefreshing();
    }));
    const auto controller = agents.scope().read(chatControllerProvider, agents.states().chatId);
    // Pinning fake is what drops "Auto ·" from the chip text and shows the picker-pin icon that
    // the prepare step waits for.
    runTask(controller->selectProvider(fakeAgentId));
    takeScreenshots(agents.world(),
        {.family = QStringLiteral("chat"),
            .name = QStringLiteral("agent-picker-pinned"),
            .qml = topBar,
            .properties = {{QStringLiteral("chatId"), agents.states().chatId}},
            .expectedTexts
            = {"Fake Agent", QString::fromUtf8("Fake Agent model\u2026"), "fake-large", "The team's own wrapper"},
            .prepare = [](QQuickItem *root) {
                EXPECT_TRUE(spinUntil([&] {
                    QQuickItem *pin = findItem(root, "picker-pin");
                    return pin && pin->isVisible();
                }));
                QMetaObject::invokeMethod(root, "openMenu");
                // Scrolled to its end when the window is too short for every row.
                QQuickItem *modelRow = nullptr;
                // The model row appears only after openMenu has run, so the test polls for it
                // rather than looking once.
                ASSERT_TRUE(spinUntil([&] {
                    modelRow = findItem(root->window()->contentItem(), "picker-row-model");
                    return modelRow != nullptr;
                }));
                ASSERT_TRUE(waitUntilOpen(modelRow));
                scrollMenuToEnd(modelRow);
            }});
}

TEST(ProviderPickerScreenTest, WhileAReplyStreamsTheChipOnlyExplains)
{
    AgentStatesWorld agents({.slowCheck = std::chrono::milliseconds(50)});
    agents.waitForAllChecks();
    auto controller = agents.scope().watch(chatControllerProvider, agents.states().chatId);
    // The reply goes on until the test stops it.
    agents.world().setAgentScript("wait-for " + agents.world().path("never").toUtf8() + "/written\nout done\n");
    // The message is sent only after the chat has loaded, so it goes to the loaded chat.
    ASSERT_TRUE(spinUntil([&] { return !controller->state().isLoading; }));
    // The call is spawned and not run to its end, because the reply never finishes by itself.
    spawn(controller->sendMessage("Take your time"));
    ASSERT_TRUE(spinUntil([&] { return controller->state().isStreaming; }));
    takeScreenshots(agents.world(),
        {.family = QStringLiteral("chat"),
            .name = QStringLiteral("agent-picker-streaming"),
            .qml = topBar,
            .properties = {{QStringLiteral("chatId"), agents.states().chatId}},
            .expectedTexts = {QString::fromUtf8("Auto \u00b7 Fake Agent"), "Wait for the reply to finish"},
            .prepare = [](QQuickItem *root) {
                QQuickItem *chip = findItem(root, "picker");
                ASSERT_TRUE(chip);
                // While the reply streams, the chip turns disabled, which is what the click below
                // relies on.
                EXPECT_TRUE(spinUntil([&] { return !chip->isEnabled(); }));
                // A click opens nothing; the resting pointer brings the tooltip.
                click(chip, {10, 10});
                // Waiting for the window to settle gives a menu that the click might have opened
                // time to show before its absence is checked.
                ASSERT_TRUE(waitUntilStill(*chip->window()));
                EXPECT_FALSE(isMenuOpen(*chip->window()));
                // The pointer rests on the chip so its tooltip, "Wait for the reply to finish", is
                // in the shot.
                hover(chip, {30, 16});
            }});
    // Stopping the reply lets the spawned sendMessage task end before the world is torn down.
    runTask(controller->stopStreaming());
}

TEST(ProviderPickerScreenTest, ClicksPinAnAgentAndSetAModelThroughTheDialog)
{
    AgentStatesWorld agents({.slowCheck = std::chrono::milliseconds(50)});
    agents.waitForAllChecks();
    const QString chatId = agents.states().chatId;
    const auto controller = agents.scope().read(chatControllerProvider, chatId);
    // Collects the engine's QML warnings for the whole test, and the last line expects none of
    // them.
    QmlWarnings warnings(agents.world().engine());
    QQuickWindow window;
    window.resize(1280, 820);
    auto object = agents.world().create(topBar, {{QStringLiteral("chatId"), chatId}});
    auto *root = qobject_cast<QQuickItem *>(object.get());
    ASSERT_TRUE(root);
    // The view is put into a window built here and sized to it, rather than going through
    // takeScreenshots, so that real clicks and keys reach it.
    root->setParentItem(window.contentItem());
    root->setSize(QSizeF(1280, 820));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QQuickItem *chip = findItem(root, "picker");
    ASSERT_TRUE(chip);
    // The first click waits until the window has settled, so it does not land on items that are
    // still moving.
    ASSERT_TRUE(waitUntilStill(window));

    // The chip opens the menu; an agent's row pins it and closes the menu.
    ASSERT_TRUE(openByClick(window, chip));
    QQuickItem *signIn = findItem(window.contentItem(), "picker-row-signin");
    ASSERT_TRUE(signIn);
    // The click at 40,24 falls inside the row, past any leading icon at its left edge.
    click(signIn, {40, 24});
    ASSERT_TRUE(spinUntil([&] { return controller->state().pinnedProviderId == QString("signin"); }));
    // Pinning also closes the menu, which is checked only after the pin itself.
    EXPECT_TRUE(spinUntil([&] { return !isMenuOpen(window); }));

    // A disabled agent's row does nothing.
    ASSERT_TRUE(openByClick(window, chip));
    click(findItem(window.contentItem(), "picker-row-claude"), {40, 24});
    // A choice, had the row made one, would have been made by then.
    ASSERT_TRUE(testing_support::spawnedTasksEnd());
    EXPECT_EQ(controller->state().activeProviderId, "signin");
    // Escape closes the menu, so the next openByClick starts from a closed menu.
    QTest::keyClick(&window, Qt::Key_Escape);
    ASSERT_TRUE(spinUntil([&] { return !isMenuOpen(window); }));

    // Back to fake, whose model can be chosen: the model row opens the dialog, whose answer is
    // the chat's model for fake.
    runTask(controller->selectProvider(fakeAgentId));
    ASSERT_TRUE(openByClick(window, chip));
    QQuickItem *modelRow = findItem(window.contentItem(), "picker-row-model");
    ASSERT_TRUE(modelRow);
    // The model row is the last row and may fall below a short window, so the list is scrolled to
    // it and allowed to settle before the click.
    scrollMenuToEnd(modelRow);
    ASSERT_TRUE(waitUntilStill(window));
    click(modelRow, {40, 24});
    QQuickItem *field = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        field = findItem(window.contentItem(), "model-field");
        return field && field->isVisible();
    }));
    // The padded text must arrive trimmed, since the chat's stored model is checked as exactly
    // "fake-small".
    field->setProperty("text", "  fake-small ");
    click(findItem(window.contentItem(), "useModelButton"), {10, 10});
    ASSERT_TRUE(spinUntil([&] { return controller->state().chatModels.value(fakeAgentId) == "fake-small"; }));
    QQuickItem *label = findItem(root, "picker-model");
    // The chip's model label follows the chat's model for fake, once the chat state has been
    // updated.
    EXPECT_TRUE(spinUntil([&] { return label->property("text").toString() == "fake-small"; }));

    // A reply that starts while the menu is open (a queued turn resuming) closes it, and the
    // chip cannot open again until the reply is done.
    agents.world().setAgentScript("wait-for " + agents.world().path("never").toUtf8() + "/written\nout done\n");
    // The menu is opened before the reply starts, to show that a reply beginning later closes it.
    ASSERT_TRUE(openByClick(window, chip));
    spawn(controller->sendMessage("Take your time"));
    ASSERT_TRUE(spinUntil([&] { return controller->state().isStreaming; }));
    EXPECT_TRUE(spinUntil([&] { return !chip->isEnabled(); }));
    EXPECT_TRUE(spinUntil([&] { return !isMenuOpen(window); }));
    // Once the reply streams, a click on the disabled chip must not open the menu again.
    click(chip, {10, 10});
    ASSERT_TRUE(waitUntilStill(window));
    EXPECT_FALSE(isMenuOpen(window));
    runTask(controller->stopStreaming());

    // Takes the view out of the window and destroys it before checking the warnings, so any
    // warnings raised at teardown are counted too.
    root->setParentItem(nullptr);
    object.reset();
    EXPECT_TRUE(warnings.take().isEmpty());
}
