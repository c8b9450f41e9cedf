/*
 * Tests the agent editor model against a fresh ViewWorld scope. Each test builds a model through
 * the fixture's editor helper and drives it with setters and with save, remove, resetToDefaults,
 * runTest, browse or dismiss. It then checks the model's own fields or what the provider registry
 * holds afterwards. Stores finish asynchronously, so tests wait on closeRequested with spinUntil,
 * and they call spawnedTasksEnd before any check that something did not happen. Test runs launch
 * the fake agent binary with a steps file written under the world's scripts folder.
 */
#include "ui/view_world.h"

#include "app/agent_settings_controller.h"
#include "app/data_providers.h"
#include "data/app_database.h"
#include "data/connection.h"
#include "harness/async_helpers.h"
#include "harness/debug_capture.h"
#include "harness/process_helpers.h"
#include "runtime/provider_registry.h"
#include "ui/agents/agent_editor_model.h"
#include "ui/shell/file_picker.h"

#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace varnel;
using namespace view_testing;
using testing_support::processAlive;
using testing_support::readPid;
using testing_support::runTask;
using testing_support::spinUntil;

namespace {

class AgentEditorModelTest : public testing::Test
{
protected:
    // Sets the agent id and the detected executable, then attaches the world's scope and hands the
    // model to the caller. An empty id opens the editor for a new agent, as the first rows of the
    // opening test show.
    std::unique_ptr<AgentEditorModel> editor(const QString &agentId, const QString &detected = QString())
    {
        auto model = std::make_unique<AgentEditorModel>();
        model->setAgentId(agentId);
        model->setDetectedExecutable(detected);
        model->setScope(&world.scope());
        return model;
    }

    // Reads the registry from the scope on every call, so it reflects stores that finished after
    // the model was made. It returns a null pointer when no agent has the id, which the tests use
    // to check removal and that no duplicate was stored.
    ProviderConfigPtr stored(const QString &id) { return world.scope().read(providerRegistryProvider)->byId(id); }

    // Writes the steps byte for byte and returns the full path for the fake agent's --script
    // argument. A failed open is only recorded as a test failure, and the path is still returned.
    QString script(const QString &name, const QByteArray &steps)
    {
        const QString path = world.path(QStringLiteral("scripts")) + QLatin1Char('/') + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(steps);
        return path;
    }

    // Makes every write of the settings fail until restored.
    void settingsOutOfReach(bool away)
    {
        // Renaming the table instead of dropping it keeps its rows, so renaming it back restores
        // the settings unchanged.
        const QString sql = away ? QStringLiteral("ALTER TABLE settings RENAME TO settings_away")
                                 : QStringLiteral("ALTER TABLE settings_away RENAME TO settings");
        // runTask waits for the database task, so the rename has taken effect before the test goes
        // on.
        runTask(world.scope().read(databaseProvider)->run([sql](Connection &connection) { connection.exec(sql); }));
    }

    ViewWorld world;
};

} // namespace

TEST_F(AgentEditorModelTest, OpensWithTheFieldsOfTheAgentItEdits)
{
    struct Case {
        QString agentId;
        QString detected;
        QString title;
        bool isNew;
        bool builtIn;
        QString modelChoice;
        QString primary;
        bool canRemove;
        QString name;
    };
    // An empty id is a new agent: the title and primary button both read "Add agent", and it
    // cannot be removed. A detected executable pre-fills the name. The custom fake agent can be
    // removed, while the built-in one reports the builtIn model choice and cannot.
    const std::vector<Case> cases {
        {"", "", "Add agent", true, false, "custom", "Add agent", false, ""},
        {"", "aider", "Add agent", true, false, "custom", "Add agent", false, "Aider"},
        {fakeAgentId, "", "Edit Fake Agent", false, false, "custom", "Save", true, "Fake Agent"},
        {"claude", "", "Edit Claude Code", false, true, "builtIn", "Save", false, "Claude Code"},
    };
    // Every check carries the case title so a failing row can be found. The two new-agent rows
    // share a title and differ only in the name.
    for (const Case &c : cases) {
        const auto model = editor(c.agentId, c.detected);
        EXPECT_EQ(model->title(), c.title) << c.title.toStdString();
        EXPECT_EQ(model->isNew(), c.isNew) << c.title.toStdString();
        EXPECT_EQ(model->isBuiltIn(), c.builtIn) << c.title.toStdString();
        EXPECT_EQ(model->modelChoice(), c.modelChoice) << c.title.toStdString();
        EXPECT_EQ(model->primaryText(), c.primary) << c.title.toStdString();
        EXPECT_EQ(model->canRemove(), c.canRemove) << c.title.toStdString();
        EXPECT_EQ(model->name(), c.name) << c.title.toStdString();
    }
    // The built-in agent has a fixed run command and opens switched off in this world.
    const auto claude = editor("claude");
    EXPECT_TRUE(claude->builtInRunCommand().startsWith("claude -p --output-format stream-json"));
    EXPECT_FALSE(claude->agentEnabled());
    EXPECT_TRUE(editor("", "aider")->runHelp().endsWith("without a terminal."));
}

TEST_F(AgentEditorModelTest, SavingANewAgentStoresItOnceAndAsksToClose)
{
    // The fields are set without a scope round trip, and save reads them as they stand at the
    // press.
    const auto model = editor("");
    QSignalSpy closing(model.get(), &AgentEditorModel::closeRequested);
    model->setName("Fake Agent");
    model->setRunCommand("aider --message {prompt}");
    model->setAgentEnabled(false);

    model->save();
    // A second press while the first is stored does not add the agent a second time.
    model->save();

    ASSERT_TRUE(spinUntil([&] { return closing.count() > 0; }));
    // Nor does one after it was stored, before the dialog has closed.
    model->save();
    // Waiting for every spawned task lets a late duplicate store or close request show up before
    // the counts are checked.
    ASSERT_TRUE(testing_support::spawnedTasksEnd()) << "the save did not end";
    EXPECT_EQ(closing.count(), 1);
    // The stored id is derived from the name, "Fake Agent" giving "fake-agent". A duplicate would
    // have been stored under "fake-agent-2", which the last check rules out.
    const auto saved = stored("fake-agent");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->name, "Fake Agent");
    EXPECT_FALSE(saved->enabled);
    // No detect command was typed, so it is derived from the first word of the run command
    // followed by --version.
    EXPECT_EQ(saved->detectCommand, (QStringList {"aider", "--version"}));
    EXPECT_FALSE(stored("fake-agent-2"));
}

TEST_F(AgentEditorModelTest, AFailedCheckKeepsTheDialogOpenWithTheMessage)
{
    const auto model = editor("");
    QSignalSpy closing(model.get(), &AgentEditorModel::closeRequested);
    model->setRunCommand("aider");
    // The empty name is refused at once: errorText is checked without waiting, and nothing is
    // stored.
    model->save();
    EXPECT_EQ(model->errorText(), "Give the agent a name.");
    model->setName("A");
    // "((" is an unbalanced group. runTest checks the fields first and reports the error instead
    // of showing the test panel.
    model->setResetPattern("((");
    model->runTest();
    EXPECT_EQ(model->errorText(), "The reset time pattern is not a valid regular expression.");
    EXPECT_FALSE(model->test()->isShown());
    ASSERT_TRUE(testing_support::spawnedTasksEnd());
    EXPECT_EQ(closing.count(), 0);
}

TEST_F(AgentEditorModelTest, RemovesACustomAgentAndResetsABuiltInOne)
{
    const auto fake = editor(fakeAgentId);
    QSignalSpy fakeClosing(fake.get(), &AgentEditorModel::closeRequested);
    fake->remove();
    ASSERT_TRUE(spinUntil([&] { return fakeClosing.count() == 1; }));
    EXPECT_FALSE(stored(fakeAgentId));

    const auto claude = editor("claude");
    QSignalSpy claudeClosing(claude.get(), &AgentEditorModel::closeRequested);
    // Saving the built-in agent stores only the changed default model as an override of its
    // built-in settings.
    claude->setDefaultModel("opus");
    claude->save();
    ASSERT_TRUE(spinUntil([&] { return claudeClosing.count() == 1; }));
    EXPECT_EQ(stored("claude")->defaultModel, "opus");

    const auto again = editor("claude");
    QSignalSpy againClosing(again.get(), &AgentEditorModel::closeRequested);
    EXPECT_EQ(again->defaultModel(), "opus");
    // resetToDefaults clears the stored override, so defaultModel reads back as an empty optional,
    // and it also asks the dialog to close.
    again->resetToDefaults();
    ASSERT_TRUE(spinUntil([&] { return againClosing.count() == 1; }));
    EXPECT_FALSE(stored("claude")->defaultModel);
    // The built-in itself is never removed.
    again->remove();
    EXPECT_TRUE(stored("claude"));
}

TEST_F(AgentEditorModelTest, AStoreFailureIsShownAndReachesTheLastResortHandler)
{
    const auto model = editor(fakeAgentId);
    QSignalSpy closing(model.get(), &AgentEditorModel::closeRequested);
    // From here until the table is renamed back, the save's store fails inside its spawned task.
    settingsOutOfReach(true);
    QStringList printed;
    {
        // DebugCapture collects the messages printed while it is in scope. The scope ends before
        // the table is restored so that only the failed save's output is captured.
        testing_support::DebugCapture capture;
        model->save();
        EXPECT_TRUE(spinUntil([&] { return !model->errorText().isEmpty(); }));
        // The failed store reaches the last-resort handler as its task ends.
        EXPECT_TRUE(testing_support::spawnedTasksEnd()) << "the save did not end";
        printed = capture.messages();
    }
    settingsOutOfReach(false);
    // The shown error comes from the database failure and names the missing settings table. The
    // dialog stays open.
    EXPECT_TRUE(model->errorText().contains("settings")) << model->errorText().toStdString();
    EXPECT_EQ(closing.count(), 0);
    EXPECT_TRUE(std::any_of(printed.cbegin(), printed.cend(), [](const QString &line) {
        return line.startsWith("Varnel: unhandled");
    })) << printed.join('\n').toStdString();

    // Once the store works again the same press saves.
    model->save();
    EXPECT_TRUE(spinUntil([&] { return closing.count() == 1; }));
}

TEST_F(AgentEditorModelTest, BrowsePutsTheChosenProgramInThePathField)
{
    const auto model = editor(fakeAgentId);
    // The fake picker answers with a fixed path. browse copies it into programPath asynchronously,
    // hence the wait.
    world.filePicker().setAnswer(QStringLiteral("/opt/tools/aider"));
    model->browse();
    ASSERT_TRUE(spinUntil([&] { return model->programPath() == "/opt/tools/aider"; }));
    EXPECT_EQ(world.filePicker().lastAcceptLabel(), "Use this program");

    // A nullopt answer stands for a cancelled picker, and the path chosen before must stay.
    world.filePicker().setAnswer(std::nullopt);
    model->browse();
    ASSERT_TRUE(testing_support::spawnedTasksEnd()) << "the browse did not end";
    EXPECT_EQ(model->programPath(), "/opt/tools/aider");
}

TEST_F(AgentEditorModelTest, TestsTheFieldsAsTheyAreEvenWhenSwitchedOffAndStoresNothing)
{
    const auto model = editor(fakeAgentId);
    const QString steps = script("ok.steps", "stdin\nout It is OK\n");
    // The run command is set only in the editor and is never saved, so the test run uses the
    // fields as typed.
    model->setRunCommand(QStringLiteral("%1 --script %2").arg(FAKE_AGENT_PATH, steps));
    model->setAgentEnabled(false);
    model->runTest();
    EXPECT_TRUE(model->test()->isRunning());
    // Pressed again while it runs: the same run goes on.
    model->runTest();
    // The generous timeout allows for starting a real process.
    ASSERT_TRUE(spinUntil([&] { return !model->test()->isRunning(); }, 20s));
    EXPECT_EQ(model->test()->status(), AgentTestRun::Status::passed) << model->test()->statusText().toStdString();
    EXPECT_EQ(model->test()->output(), "It is OK");
    // The stored agent is still enabled and its run command does not hold the steps path. This
    // shows that the test neither applied the switch nor stored the typed command.
    EXPECT_TRUE(stored(fakeAgentId)->enabled);
    EXPECT_NE(stored(fakeAgentId)->runCommand.value(2), steps);
}

TEST_F(AgentEditorModelTest, ClosingTheEditorEndsARunningTestWithItsProcessTree)
{
    const auto model = editor(fakeAgentId);
    const QString pids = world.path(QStringLiteral("pids"));
    // The steps write the agent's and a child's pids to files and then sleep long enough that only
    // the dismiss can end them.
    const QString steps = script(
        "hang.steps", ("pidfile " + pids + "/agent.pid\nchild 60000 " + pids + "/child.pid\nsleep 60000\n").toUtf8());
    model->setRunCommand(QStringLiteral("%1 --script %2").arg(FAKE_AGENT_PATH, steps));
    model->runTest();
    // Both pid files must be written before the test can know which processes to watch.
    ASSERT_TRUE(spinUntil([&] { return readPid(pids + "/agent.pid") > 0 && readPid(pids + "/child.pid") > 0; }, 10s));
    const qint64 agent = readPid(pids + "/agent.pid");
    const qint64 child = readPid(pids + "/child.pid");

    // dismiss closes the editor, which cancels the running test and hides its panel.
    model->dismiss();

    EXPECT_FALSE(model->test()->isShown());
    // Both the agent and the child it spawned must go, not only the direct process.
    EXPECT_TRUE(spinUntil([&] { return !processAlive(agent) && !processAlive(child); }, 15s));
    // What the dialog does after it closed is dropped: no save goes through.
    model->save();
    ASSERT_TRUE(testing_support::spawnedTasksEnd()) << "the save did not end";
    EXPECT_NE(stored(fakeAgentId)->runCommand.value(2), steps);
}
