// What a button did is in view and the layouts hold, in the real window at both sizes: the agent
// editor's check message and its test panel (running and finished) are scrolled into view, the
// connection dialog shows that more follows below, the chat's top bar keeps the agent picker
// whole, the status panel of many agents leaves the project list its room, and a tall onboarding
// page shows that it scrolls, and the error banner of a failed turn leaves the message just sent
// in view.

#include "ui/shown_root.h"
#include "ui/view_items.h"
#include "ui/view_world.h"

#include "harness/async_helpers.h"

#include "app/agent_settings_controller.h"
#include "app/data_providers.h"
#include "app/workspace_controller.h"
#include "models/provider_config.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

namespace {

using namespace varnel;
using namespace view_testing;
using namespace Qt::StringLiterals;
using testing_support::runTask;
using testing_support::spinUntil;

// Every test runs at both sizes; the second is small enough that tall content has to scroll.
const QSize windowSizes[] = {{1280, 820}, {900, 600}};

QString sizeName(QSize size)
{
    // For example {900, 600} gives "900x600" for the trace.
    return QString::number(size.width()) + u'x' + QString::number(size.height());
}

QRectF sceneRect(const QQuickItem *item)
{
    // The item's own box mapped into window coordinates, so items under different parents can be
    // compared.
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// Whether the whole item lies inside the part of the view that shows (a pixel of rounding allowed).
bool wholeIn(const QQuickItem *item, const QQuickItem *view)
{
    // adjusted grows the view by a pixel on each side: a view spanning 0 to 600 accepts an item
    // ending at 600.5, but not one ending at 602.
    return item && view && sceneRect(view).adjusted(-1, -1, 1, 1).contains(sceneRect(item));
}

// The agent editor for a new agent, open in the window.
QQuickItem *openNewAgentEditor(ShownRoot &shown)
{
    // EXPECT rather than ASSERT because this function returns a pointer; null comes back when the
    // editor never opens.
    QMetaObject::invokeMethod(shown.root(), "openNewAgent", Q_ARG(QVariant, u""_s));
    EXPECT_NE(shown.waitForDialog(), nullptr);
    return shown.waitForInWindow(u"editor-scroller"_s);
}

TEST(RootLayouts, AFailedCheckOfTheAgentEditorIsScrolledIntoView)
{
    struct Case {
        const char *button;
        QString message;
    };
    // An empty form gives the same message from either button, since both check the name first.
    const Case cases[] = {
        {"saveButton", u"Give the agent a name."_s},
        {"testButton", u"Give the agent a name."_s},
    };
    for (const QSize size : windowSizes) {
        for (const Case &c : cases) {
            SCOPED_TRACE(sizeName(size).toStdString() + " " + c.button);
            ViewWorld world;
            finishOnboarding(world);
            ShownRoot shown(world, size);
            ASSERT_TRUE(shown.ok());
            QQuickItem *scroller = openNewAgentEditor(shown);
            ASSERT_NE(scroller, nullptr);
            ASSERT_TRUE(waitUntilStill(shown.window()));
            click(shown.waitForInWindow(QString::fromLatin1(c.button)));
            QQuickItem *error = shown.waitForInWindow(u"editor-error"_s);
            ASSERT_NE(error, nullptr);
            EXPECT_EQ(error->property("text").toString(), c.message);
            // waitUntilStill is inside the spin because scrolling to the message animates, and the
            // rectangle is final only once it stops.
            EXPECT_TRUE(spinUntil([&] { return waitUntilStill(shown.window()) && wholeIn(error, scroller); }))
                << "the message is below the fold";
        }
    }
}

TEST(RootLayouts, TheTestPanelIsInViewWhileItRunsAndOnceItEnds)
{
    for (const QSize size : windowSizes) {
        SCOPED_TRACE(sizeName(size).toStdString());
        ViewWorld world;
        finishOnboarding(world);
        const QString answered = world.path(u"answered"_s);
        // The probe script's first step is wait-for on a go file, which the test writes only after
        // checking the panel while the test runs.
        const QString script = world.writeScript(u"probe"_s,
            "wait-for " + answered.toUtf8() + "/go\nout OK\nout The probe prompt was read.\nout Nothing else to do.\n");
        ShownRoot shown(world, size);
        ASSERT_TRUE(shown.ok());
        QQuickItem *scroller = openNewAgentEditor(shown);
        ASSERT_NE(scroller, nullptr);
        QQuickItem *name = shown.waitForInWindow(u"field-name"_s);
        name->setProperty("text", u"Probe"_s);
        // The run command is the fake agent's path, with the script passed after --script.
        shown.waitForInWindow(u"field-runCommand"_s)->setProperty("text", u"" FAKE_AGENT_PATH " --script "_s + script);
        ASSERT_TRUE(waitUntilStill(shown.window()));

        click(shown.waitForInWindow(u"testButton"_s));
        QQuickItem *panel = shown.waitForInWindow(u"testPanel"_s);
        ASSERT_NE(panel, nullptr);
        EXPECT_TRUE(spinUntil([&] { return waitUntilStill(shown.window()) && wholeIn(panel, scroller); }))
            << "the running test is off-screen";

        // Writing the go file lets the probe go on to print its three lines.
        writeFile(answered + u"/go"_s, "go");
        QQuickItem *output = nullptr;
        // The wait runs up to 30 seconds and asks for a shown output item with some height, not
        // just one that exists.
        ASSERT_TRUE(spinUntil(
            [&] {
                output = findShown(panel, u"test-output"_s);
                return output && output->height() > 0;
            },
            std::chrono::seconds(30)))
            << "the test did not end with output";
        EXPECT_TRUE(spinUntil([&] { return waitUntilStill(shown.window()) && wholeIn(panel, scroller); }))
            << "the finished test's output is hidden";
    }
}

TEST(RootLayouts, TheConnectionDialogShowsThatMoreFollowsBelow)
{
    for (const QSize size : windowSizes) {
        SCOPED_TRACE(sizeName(size).toStdString());
        ViewWorld world;
        finishOnboarding(world);
        ShownRoot shown(world, size);
        ASSERT_TRUE(shown.ok());
        QMetaObject::invokeMethod(shown.root(), "openConnect", Q_ARG(QVariant, u"claude"_s));
        ASSERT_NE(shown.waitForDialog(), nullptr);
        QQuickItem *scroller = shown.waitForInWindow(u"connect-scroller"_s);
        ASSERT_NE(scroller, nullptr);
        ASSERT_TRUE(waitUntilStill(shown.window()));
        // Without content taller than the dialog there is nothing below to signal, and the checks
        // that follow would prove nothing.
        ASSERT_GT(scroller->property("contentHeight").toReal(), scroller->height()) << "the dialog does not scroll";
        EXPECT_NE(findShown(scroller, u"connect-more-below"_s), nullptr) << "no fade over the cut edge";
        // The bar shows without the pointer on it.
        QQuickItem *bar = findItemIf(scroller, [](QQuickItem *item) { return item->inherits("QQuickScrollBar"); });
        ASSERT_NE(bar, nullptr);
        EXPECT_TRUE(isShown(bar));
        // The bar's thumb is its contentItem; an opacity above 0.5 counts as visible while the
        // pointer is elsewhere.
        auto *thumb = bar->property("contentItem").value<QQuickItem *>();
        ASSERT_NE(thumb, nullptr);
        EXPECT_GT(thumb->opacity(), 0.5) << "the scroll bar is hidden";

        // At the end nothing more follows.
        scroller->setProperty("contentY", scroller->property("contentHeight").toReal() - scroller->height());
        ASSERT_TRUE(waitUntilStill(shown.window()));
        EXPECT_EQ(findShown(scroller, u"connect-more-below"_s), nullptr);
    }
}

TEST(RootLayouts, TheTopBarKeepsTheAgentPickerWholeBesideALongTitle)
{
    for (const QSize size : windowSizes) {
        SCOPED_TRACE(sizeName(size).toStdString());
        ViewWorld world;
        finishOnboarding(world);
        // A long folder name and a long chat title together crowd the top bar at both sizes.
        openProject(world, u"a-project-with-a-very-long-folder-name-for-its-backend-services"_s);
        const auto workspace = world.scope().read(workspaceControllerProvider);
        // The chat is renamed through the controller before the window is shown, and runTask waits
        // for the rename.
        runTask(workspace->renameChat(workspace->activeSessionId(),
            u"Refactor the parser and the tokenizer so that every line is split before it is parsed"_s));
        ShownRoot shown(world, size);
        ASSERT_TRUE(shown.ok());
        QQuickItem *bar = shown.waitForInWindow(u"topBar"_s);
        ASSERT_NE(bar, nullptr);
        QQuickItem *title = findShown(bar, u"chatTitle"_s);
        ASSERT_NE(title, nullptr);
        ASSERT_TRUE(spinUntil([&] { return title->property("text").toString().startsWith(u"Refactor"_s); }));
        ASSERT_TRUE(waitUntilStill(shown.window()));

        QQuickItem *picker = shown.waitForInWindow(u"provider-picker"_s);
        QQuickItem *instructions = shown.waitForInWindow(u"instructionsButton"_s);
        ASSERT_TRUE(picker && instructions);
        // Half a pixel under the implicit width is allowed for rounding; anything narrower means
        // the layout squeezed the control.
        EXPECT_GE(picker->width(), picker->implicitWidth() - 0.5) << "the agent picker is cut";
        EXPECT_GE(instructions->width(), instructions->implicitWidth() - 0.5);
        EXPECT_TRUE(wholeIn(picker, bar));
        EXPECT_TRUE(wholeIn(instructions, bar));
        // The title gives way, with its ellipsis, and runs into nothing.
        EXPECT_TRUE(title->property("truncated").toBool());
        // The title's right edge must end at or before the instructions button's left edge, so the
        // two never overlap.
        EXPECT_LE(sceneRect(title).right(), sceneRect(instructions).left());
    }
}

TEST(RootLayouts, ManyAgentsLeaveTheProjectListItsRoom)
{
    for (const QSize size : windowSizes) {
        SCOPED_TRACE(sizeName(size).toStdString());
        ViewWorld world;
        const auto agents = world.scope().read(agentSettingsProvider);
        // Eleven extra agents, extra1 to extra11, with plain output and a command that is not
        // installed; they are saved before onboarding so the window opens with all of them.
        for (int i = 1; i <= 11; ++i) {
            ProviderConfig config;
            config.id = u"extra"_s + QString::number(i);
            config.name = u"Extra agent "_s + QString::number(i);
            config.outputFormat = OutputFormat::plain;
            config.priority = 10 + i;
            config.runCommand = {u"extra-agent-that-is-not-installed"_s};
            runTask(agents->saveAgent(config));
        }
        finishOnboarding(world);
        openProject(world, u"shop"_s);
        ShownRoot shown(world, size);
        ASSERT_TRUE(shown.ok());
        // extra11 is the last agent saved, so its row showing means every row is in.
        ASSERT_TRUE(spinUntil([&] { return findShown(shown.home(), u"status-row-extra11"_s) != nullptr; }));
        ASSERT_TRUE(waitUntilStill(shown.window()));

        QQuickItem *projects = shown.waitForInWindow(u"projectList"_s);
        QQuickItem *settings = shown.waitForInWindow(u"settingsButton"_s);
        ASSERT_TRUE(projects && settings);
        // The list must keep a quarter of the window's height: 205 at 820 tall, 150 at 600.
        EXPECT_GE(projects->height(), size.height() * 0.25) << "the project list is squeezed";
        EXPECT_TRUE(wholeIn(settings, shown.root())) << "\"Settings\" is cut";
        // The rows scroll instead, and say so.
        QQuickItem *rows = shown.waitForInWindow(u"status-rows"_s);
        ASSERT_NE(rows, nullptr);
        EXPECT_GT(rows->property("contentHeight").toReal(), rows->height());
        // The fade item says that more rows follow below.
        EXPECT_NE(findShown(rows, u"status-more-below"_s), nullptr);
    }
}

TEST(RootLayouts, ATallOnboardingPageShowsThatItScrolls)
{
    for (const QSize size : windowSizes) {
        SCOPED_TRACE(sizeName(size).toStdString());
        // The built-in agents as a new user meets them: not installed, with their install commands.
        ViewWorld world({.builtInAgents = true});
        ShownRoot shown(world, size);
        ASSERT_TRUE(shown.ok());
        ASSERT_TRUE(spinUntil([&] { return typeName(shown.home()) == u"OnboardingScreen"_s; }));
        // cut counts the pages whose content is taller than their scroller.
        int cut = 0;
        for (int page = 1; page <= 2; ++page) {
            SCOPED_TRACE(page);
            shown.key(Qt::Key_Right);
            ASSERT_TRUE(spinUntil([&] { return shown.home()->property("page").toInt() == page; }));
            ASSERT_TRUE(waitUntilStill(shown.window()));
            // Each onboarding page has its own scroller and fade, named with the page number.
            QQuickItem *scroller = shown.waitForInWindow(u"page-scroller-"_s + QString::number(page));
            ASSERT_NE(scroller, nullptr);
            // A page that fits, within a pixel, has nothing below to signal and is skipped.
            if (scroller->property("contentHeight").toReal() <= scroller->height() + 1)
                continue;
            ++cut;
            EXPECT_NE(findShown(scroller, u"page-more-below-"_s + QString::number(page)), nullptr)
                << "the cut page does not say that it scrolls";
            QQuickItem *bar = findItemIf(scroller, [](QQuickItem *item) { return item->inherits("QQuickScrollBar"); });
            ASSERT_NE(bar, nullptr);
            auto *thumb = bar->property("contentItem").value<QQuickItem *>();
            EXPECT_TRUE(isShown(bar) && thumb && thumb->opacity() > 0.5) << "the scroll bar is hidden";
        }
        // The smaller window cuts a page; whether the larger one does depends on how tall the
        // agents' cards are, and a page that fits needs no scroll bar.
        if (size.height() < 700)
            EXPECT_GT(cut, 0) << "no page is taller than the window";
    }
}

// The message list's row at its bottom end (the newest), or null.
QQuickItem *newestRow(QQuickItem *list)
{
    // The rows are the children of the list's content item, so the newest is found by its index
    // property rather than its place among the children.
    const auto *content = list->property("contentItem").value<QQuickItem *>();
    for (QQuickItem *row : content->childItems()) {
        // Only items with a messageId are message rows; any other child of the content item is
        // passed over.
        if (row->property("messageId").isValid() && row->property("index").toInt() == 0)
            return row;
    }
    // Null when no created row has index 0.
    return nullptr;
}

TEST(RootLayouts, TheErrorBannerLeavesTheMessageJustSentInView)
{
    for (const QSize size : windowSizes) {
        SCOPED_TRACE(sizeName(size).toStdString());
        ViewWorld world;
        finishOnboarding(world);
        openProject(world, u"shop"_s);
        // Turns that fill more than the window first, so the list scrolls; each reply short
        // enough to be shown whole.
        QByteArray reply;
        // Six reply lines with blank lines between make each reply tall, so eight turns fill more
        // than the window.
        for (int i = 1; i <= 6; ++i)
            reply += "out Line " + QByteArray::number(i) + " of the reply.\n\n";
        world.setAgentScript(reply);
        ShownRoot shown(world, size);
        ASSERT_TRUE(shown.ok());
        QObject *controller = nullptr;
        QQuickItem *list = nullptr;
        // Each turn adds two rows, the question and its reply: after turn 3 the list counts 6.
        for (int turn = 1; turn <= 8; ++turn) {
            send(shown, u"Question "_s + QString::number(turn));
            // The controller and the list are read from the pane after each send.
            controller = shown.pane()->property("controller").value<QObject *>();
            list = shown.pane()->property("messageList").value<QQuickItem *>()->property("view").value<QQuickItem *>();
            ASSERT_TRUE(spinUntil(
                [&] {
                    // A turn has ended when the composer is enabled again, streaming has stopped
                    // and both of the turn's rows are in.
                    return controller->property("composerEnabled").toBool()
                        && !controller->property("streaming").toBool() && list->property("count").toInt() == 2 * turn;
                },
                std::chrono::seconds(30)))
                << "turn " << turn << " did not end";
        }
        ASSERT_TRUE(waitUntilStill(shown.window()));
        ASSERT_GT(list->property("contentHeight").toReal(), list->height()) << "the list does not scroll";

        // The next turn's agent writes an error and exits with code 2, so the turn fails and the
        // error banner appears.
        world.setAgentScript("err fatal: the sandbox refused to start\nexit 2\n");
        send(shown, u"Run the tests"_s);
        QQuickItem *banner = shown.waitForInWindow(u"errorBanner"_s);
        ASSERT_NE(banner, nullptr) << "no error banner";
        QQuickItem *newest = nullptr;
        EXPECT_TRUE(spinUntil([&] {
            newest = newestRow(list);
            // The newest row must show the text just sent and lie whole inside the list once the
            // window is still.
            return waitUntilStill(shown.window()) && newest && shows(newest, u"Run the tests"_s)
                && wholeIn(newest, list);
        })) << "the message just sent is pushed below the list's edge";
    }
}

} // namespace
