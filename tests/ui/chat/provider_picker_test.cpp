/*
 * Tests of ProviderPickerModel, the C++ side of the chat's agent picker, run with no QML window.
 * Each test builds an AgentStatesWorld, points a picker at its scope and chat id, and spins until
 * the rows it needs exist, since the rows fill in asynchronously. The first test checks each agent
 * row's status text and whether it can be picked, on a board that has every state. The second
 * drives choose and setModel and follows each pick into the chat controller's state and into the
 * stored session. The third holds the database so that a pick made while the chat loads must
 * survive the load's earlier read.
 */
#include "ui/agent_states_world.h"
#include "ui/view_world.h"

#include "harness/async_helpers.h"
#include "harness/database_hold.h"

#include "app/chat/chat_controller.h"
#include "app/data_providers.h"
#include "data/chat_model_repository.h"
#include "data/project_repository.h"
#include "ui/chat/provider_picker_model.h"

#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace varnel;
using namespace view_testing;
using testing_support::runTask;
using testing_support::spinUntil;

namespace {

// Finds the first row whose value matches, or returns nullptr when no row has it. Callers use the
// result at once, right after a spin or a check.
const PickerMenuRow *rowOf(const ProviderPickerModel &picker, const QString &value)
{
    for (const PickerMenuRow &row : picker.rows()) {
        if (row.value == value)
            return &row;
    }
    return nullptr;
}

} // namespace

TEST(ProviderPickerModelTest, MenuRowsForABoardWithEveryState)
{
    AgentStatesWorld agents;
    agents.waitForChecks();
    ProviderPickerModel picker;
    picker.setScope(&agents.scope());
    picker.setChatId(agents.states().chatId);
    // The budget row's state is set only after its check has finished, so this waits for the board
    // to be filled, not just for the rows to exist.
    ASSERT_TRUE(spinUntil([&] { return rowOf(picker, "budget") && rowOf(picker, "budget")->state; }));

    // With nothing pinned, the chip names the agent currently in use after "Auto ·".
    EXPECT_EQ(picker.name(), QString::fromUtf8("Auto \u00b7 Fake Agent"));
    EXPECT_EQ(picker.modelLabel(), "fake-large");
    EXPECT_FALSE(picker.pinned());
    EXPECT_TRUE(picker.canOpen());

    struct Expected {
        QString id;
        QString status;
        bool selectable;
    };
    // Every agent row can be picked except the disabled ones, even those that are not installed,
    // need a sign in or have hit a limit.
    const Expected expected[] = {
        {"fake", "Connected", true},
        {"relay", QString::fromUtf8("Checking\u2026"), true},
        {"missing", "Not installed", true},
        {"signin", "Sign in needed", true},
        {"limited", "Limit reached", true},
        {"budget", "Budget reached", true},
        {"claude", "Disabled", false},
        {"codex", "Disabled", false},
        {"gemini", "Disabled", false},
    };
    for (const Expected &e : expected) {
        const PickerMenuRow *row = rowOf(picker, e.id);
        ASSERT_TRUE(row) << e.id.toStdString();
        EXPECT_EQ(row->statusText, e.status) << e.id.toStdString();
        EXPECT_EQ(row->selectable, e.selectable) << e.id.toStdString();
    }
    // The nine agent rows of the table plus four others, 13 in all. The four include the __auto__
    // row and, last, the model row.
    EXPECT_EQ(picker.rows().size(), 2u + 9u + 2u);
    EXPECT_EQ(picker.rows().back().text, QString::fromUtf8("Fake Agent model\u2026"));
    // The model row's trailing text is the chat's current model for the agent in use.
    EXPECT_EQ(picker.rows().back().trailing, "fake-large");
    const QVariantMap modelRow = picker.menuRows().back().toMap();
    EXPECT_EQ(modelRow.value("kind").toString(), "model");
    // What QML reads: the state by name, "" for none yet.
    QMap<QString, QString> stateNames;
    // menuRows hands QML one map per row, and this reads each row's state name from it by its
    // value.
    for (const QVariant &row : picker.menuRows())
        stateNames.insert(row.toMap().value("value").toString(), row.toMap().value("state").toString());
    EXPECT_EQ(stateNames.value("missing"), "notInstalled");
    EXPECT_EQ(stateNames.value("relay"), "checking");
    // The auto row has no state, so QML reads an empty string for it.
    EXPECT_EQ(stateNames.value("__auto__"), "");
}

TEST(ProviderPickerModelTest, PickingAutoAnAgentAndAModelReachTheChat)
{
    AgentStatesWorld agents({.slowCheck = std::chrono::milliseconds(50)});
    agents.waitForAllChecks();
    const QString chatId = agents.states().chatId;
    const auto controller = agents.scope().read(chatControllerProvider, chatId);
    const auto projects = agents.scope().read(projectRepositoryProvider);
    ProviderPickerModel picker;
    picker.setScope(&agents.scope());
    picker.setChatId(chatId);
    // Waits for the relay row, so that choose below finds a value it accepts.
    ASSERT_TRUE(spinUntil([&] { return rowOf(picker, "relay") != nullptr; }));

    // Pinning relay: the chat is pinned, relay answers, and both are stored.
    picker.choose("relay");
    ASSERT_TRUE(spinUntil([&] { return controller->state().pinnedProviderId == QString("relay"); }));
    EXPECT_EQ(controller->state().activeProviderId, "relay");
    EXPECT_TRUE(spinUntil([&] { return picker.name() == "Relay CLI"; }));
    EXPECT_TRUE(picker.pinned());
    // The tooltip names the pinned agent.
    EXPECT_EQ(picker.tooltip(), "Pinned: this chat always uses Relay CLI");
    EXPECT_TRUE(rowOf(picker, "relay")->bold && rowOf(picker, "relay")->pin);
    // With no model set and no default, the chip label stays empty while the model row shows
    // "default".
    EXPECT_EQ(picker.modelLabel(), "") << "relay has no default model";
    EXPECT_EQ(picker.rows().back().trailing, "default");
    // The stored session is read again on each spin, since the save finishes after the state has
    // changed.
    EXPECT_TRUE(spinUntil([&] {
        const auto stored = runTask(projects->getSession(chatId));
        return stored && stored->pinnedProviderId == QString("relay") && stored->activeProviderId == QString("relay");
    }));

    // A disabled agent, or a value that is no row, is refused.
    picker.choose("claude");
    picker.choose("nobody");
    // Waits for every spawned task to end, so a refused pick that had started anyway would show
    // below.
    ASSERT_TRUE(testing_support::spawnedTasksEnd());
    EXPECT_EQ(controller->state().activeProviderId, "relay");

    // The model row asks for the dialog with the chat's model for the agent; its answer is stored.
    QSignalSpy dialog(&picker, &ProviderPickerModel::modelDialogRequested);
    picker.choose("__model__");
    // The dialog is requested synchronously, with the agent id first and the chat's current model
    // for it second, empty when none is set.
    ASSERT_EQ(dialog.count(), 1);
    EXPECT_EQ(dialog[0][0].toString(), "relay");
    EXPECT_EQ(dialog[0][1].toString(), "");
    picker.setModel("relay", "relay-mini");
    ASSERT_TRUE(spinUntil([&] { return controller->state().chatModels.value("relay") == "relay-mini"; }));
    EXPECT_TRUE(spinUntil([&] { return picker.modelLabel() == "relay-mini"; }));
    EXPECT_TRUE(spinUntil([&] {
        return runTask(agents.scope().read(chatModelRepositoryProvider)->load(chatId)).value("relay") == "relay-mini";
    }));
    picker.choose("__model__");
    ASSERT_EQ(dialog.count(), 2);
    // Asking a second time passes the model that was just stored.
    EXPECT_EQ(dialog[1][1].toString(), "relay-mini");
    // An empty answer is the agent's default: the chat's choice goes.
    picker.setModel("relay", "");
    // An empty model removes the agent's entry from chatModels rather than storing an empty
    // string.
    ASSERT_TRUE(spinUntil([&] { return !controller->state().chatModels.contains("relay"); }));
    EXPECT_TRUE(spinUntil([&] { return picker.modelLabel() == ""; }));

    // Back to Auto: the pin goes, the agent stays.
    picker.choose("__auto__");
    ASSERT_TRUE(spinUntil([&] { return !controller->state().pinnedProviderId.has_value(); }));
    // Going back to Auto clears only the pin; the agent that was in use stays active.
    EXPECT_EQ(controller->state().activeProviderId, "relay");
    EXPECT_TRUE(spinUntil([&] { return picker.name() == QString::fromUtf8("Auto \u00b7 Relay CLI"); }));
    EXPECT_TRUE(rowOf(picker, "__auto__")->checked);
    EXPECT_TRUE(spinUntil([&] {
        const auto stored = runTask(projects->getSession(chatId));
        return stored && !stored->pinnedProviderId;
    }));
}

// The chat's load reads the stored chat before the pick is stored, and finishes after it: what
// it read must not undo the pick, neither on the screen nor in the stored chat.
TEST(ProviderPickerModelTest, AnAgentPickedWhileTheChatLoadsStaysPicked)
{
    AgentStatesWorld agents({.slowCheck = std::chrono::milliseconds(50)});
    agents.waitForAllChecks();
    const QString chatId = agents.states().chatId;
    // The hold is kept in an optional so the test can release it partway through, with reset.
    std::optional<testing_support::DatabaseHold> busy;
    // While the hold is in place, the chat's load cannot finish its read of the stored chat.
    busy.emplace(*agents.scope().read(databaseProvider));
    const auto controller = agents.scope().watch(chatControllerProvider, chatId);
    ProviderPickerModel picker;
    picker.setScope(&agents.scope());
    picker.setChatId(chatId);
    ASSERT_TRUE(spinUntil([&] { return rowOf(picker, "relay") != nullptr; }));
    // The load has begun: its read of the chat waits behind the test's job.
    ASSERT_TRUE(testing_support::letQueuedCallsRun());
    ASSERT_TRUE(controller->state().isLoading);

    picker.choose("relay");
    // The pick changes the controller's state at once, with no spin, while the load is still
    // pending.
    EXPECT_EQ(controller->state().activeProviderId, "relay");
    busy.reset();
    ASSERT_TRUE(spinUntil([&] { return !controller->state().isLoading; }));
    // After the load ends, waiting for the spawned tasks makes sure the pick's save has finished
    // before the stored chat is read.
    ASSERT_TRUE(testing_support::spawnedTasksEnd());
    EXPECT_EQ(controller->state().activeProviderId, "relay");
    EXPECT_EQ(controller->state().pinnedProviderId, QString("relay"));
    EXPECT_EQ(picker.name(), "Relay CLI");
    const auto stored = runTask(agents.scope().read(projectRepositoryProvider)->getSession(chatId));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->pinnedProviderId, QString("relay"));
    EXPECT_EQ(stored->activeProviderId, QString("relay"));
}
