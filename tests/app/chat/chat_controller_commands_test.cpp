// The chat commands: stop before an attempt, compact, plan, skills, agent and model choice,
// restore and its undo.

#include "app/chat/chat_controller_helpers.h"

#include "app/data_providers.h"
#include "app/service_providers.h"
#include "conversation/checkpoint_service.h"
#include "conversation/git_helper.h"
#include "conversation/skill.h"
#include "data/agent_session_repository.h"
#include "data/chat_model_repository.h"
#include "data/project_repository.h"
#include "data/transcript_repository.h"
#include "harness/async_helpers.h"
#include "harness/database_hold.h"
#include "runtime/command_runner.h"
#include "support/spawn.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

using namespace varnel;
using namespace chat_testing;
using testing_support::runTask;
using testing_support::spawnedTasksEnd;
using testing_support::spinUntil;

// Adds helpers to the chat fixture that finish a fake agent run and read or write files in the
// project folder.
class ChatCommandsTest : public ChatFixture
{
protected:
    // Streams the reply unless it is empty, finishes the run with the optional agent session id
    // and waits until the chat is idle; a null run fails the test and is returned unchanged.
    std::shared_ptr<FakeRun> answer(ChatController &chat, std::shared_ptr<FakeRun> run, const QString &reply,
        std::optional<QString> agentSession = std::nullopt)
    {
        EXPECT_TRUE(run);
        if (!run)
            return run;
        // An empty reply sends no text at all, which is how the tests fake an agent that produced
        // no output.
        if (!reply.isEmpty())
            run->text(reply);
        run->done(agentSession);
        waitIdle(chat);
        return run;
    }

    // ASSERT in this void helper only leaves the helper, so the calling test goes on and fails at
    // its next check.
    void writeFile(const QString &name, const QByteArray &content)
    {
        QFile file(m_projectFolder + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    QByteArray readFile(const QString &name)
    {
        QFile file(m_projectFolder + QLatin1Char('/') + name);
        // Returns "<missing>" for a file that cannot be opened, so a check can tell a deleted file
        // from an empty one.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
};

TEST_F(ChatCommandsTest, stoppingBeforeAnyAttemptEndsTheTurnWithoutAReply)
{
    const QString chatId = createChat();
    auto chat = open(chatId);
    // The database is held busy until the stop, so the message is still being stored when it
    // comes: a database that answers at once would let the turn reach its attempt first.
    testing_support::DatabaseHold hold(*scope().read(databaseProvider));
    // spawn starts the send without waiting for it, so the chat is streaming while the message is
    // still being stored.
    spawn(chat->sendMessage(QStringLiteral("never sent")));
    EXPECT_TRUE(chat->state().isStreaming);
    // The stop comes before the hold is released, that is before the turn has reached any agent
    // attempt.
    run(chat->stopStreaming());
    hold.release();
    EXPECT_FALSE(chat->state().isStreaming);
    ASSERT_TRUE(spawnedTasksEnd()) << "the stopped turn did not end";
    EXPECT_TRUE(m_agents->runs.empty());
    // Checked again after the spawned turn has ended, so the late finish does not switch streaming
    // back on.
    EXPECT_FALSE(chat->state().isStreaming);
    const auto stored = storedMessages(chatId);
    // The user's message is still stored, with no reply added next to it.
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first().content, QStringLiteral("never sent"));
    EXPECT_EQ(chat->state().messages.size(), 1);
}

TEST_F(ChatCommandsTest, compactionStoresTheSummaryAndTheNextTurnStartsFreshWithIt)
{
    const QString chatId = createChat();
    auto chat = open(chatId);
    // The first turn ends with agent session "s-1", which the compaction run must resume.
    answer(*chat.get(), sendAndWaitForRun(*chat.get(), QStringLiteral("first request")), QStringLiteral("first reply"),
        QStringLiteral("s-1"));

    spawn(chat->compact());
    // Compaction is a second agent run, resuming "s-1" in plan mode with a summary request as its
    // prompt.
    ASSERT_TRUE(spinUntil([&] { return m_agents->runs.size() == 2; }));
    const auto compacting = m_agents->last();
    EXPECT_EQ(compacting->options.resumeSessionId, QStringLiteral("s-1"));
    EXPECT_TRUE(compacting->prompt.startsWith(QStringLiteral("Summarize our conversation so far")));
    EXPECT_EQ(compacting->mode, PermissionMode::plan);
    // The summary arrives padded with spaces; the next prompt below shows it stored trimmed.
    answer(*chat.get(), compacting, QStringLiteral("  The goal is X.  "), QStringLiteral("s-2"));
    ASSERT_TRUE(spinUntil([&] { return notices(chatId).size() == 1; }));
    EXPECT_EQ(notices(chatId).first(),
        QStringLiteral("Chat compacted. From here on, agents get the summary above instead of the earlier messages."));
    // Index 2 follows the first request and its reply: the compaction shows as a "/compact"
    // message.
    EXPECT_EQ(chat->state().messages[2].content, QStringLiteral("/compact"));
    // The stored agent session for alpha is cleared, which is why the next run has no session to
    // resume.
    EXPECT_FALSE(runTask(scope().read(agentSessionRepositoryProvider)->get(chatId, QStringLiteral("alpha"))));

    const auto next = sendAndWaitForRun(*chat.get(), QStringLiteral("go on"));
    ASSERT_TRUE(next);
    EXPECT_FALSE(next->options.resumeSessionId.has_value());
    // The next prompt carries the summary under its own heading and none of the earlier messages.
    EXPECT_TRUE(
        next->prompt.contains(QStringLiteral("## Summary of the conversation before this point\nThe goal is X.\n")));
    EXPECT_FALSE(next->prompt.contains(QStringLiteral("first reply")));
    EXPECT_FALSE(next->prompt.contains(QStringLiteral("## Earlier requests")));
    answer(*chat.get(), next, QStringLiteral("went on"));
}

TEST_F(ChatCommandsTest, compactNeedsARealReplyAndAnEmptySummaryCompactsNothing)
{
    const QString chatId = createChat();
    auto chat = open(chatId);
    const auto stopped = sendAndWaitForRun(*chat.get(), QStringLiteral("hello"));
    // The stopped turn leaves no real reply, so the compaction below is refused.
    run(chat->stopStreaming());
    run(chat->compact());
    EXPECT_EQ(chat->state().errorMessage, QStringLiteral("Nothing to compact yet."));
    // Only the stopped run exists: the refusal starts no agent run.
    EXPECT_EQ(m_agents->runs.size(), 1u);

    answer(*chat.get(), sendAndWaitForRun(*chat.get(), QStringLiteral("again")), QStringLiteral("a reply"));
    spawn(chat->compact());
    // Three runs: the stopped one, "again", and the compaction.
    ASSERT_TRUE(spinUntil([&] { return m_agents->runs.size() == 3; }));
    // An empty summary shows as "(No output)", sets the error and stores no summary.
    answer(*chat.get(), m_agents->last(), QString());
    ASSERT_TRUE(spinUntil([&] { return chat->state().errorMessage.has_value(); }));
    EXPECT_EQ(chat->state().errorMessage, QStringLiteral("The agent returned no summary. Nothing was compacted."));
    EXPECT_EQ(chat->state().messages.last().content, QStringLiteral("(No output)"));
    EXPECT_FALSE(runTask(transcript()->loadSummary(chatId)).has_value());
}

TEST_F(ChatCommandsTest, aPlanTurnAsksForAPlanInPlanModeWithoutARestorePoint)
{
    initGitRepo();
    writeFile(QStringLiteral("notes.txt"), "v1\n");
    const QString chatId = createChat();
    auto chat = open(chatId);
    // A task of only spaces is refused with a hint instead of starting a run.
    run(chat->sendPlan(QStringLiteral("   ")));
    EXPECT_EQ(chat->state().errorMessage, QStringLiteral("Type the task after /plan, e.g. \"/plan add login\"."));

    spawn(chat->sendPlan(QStringLiteral(" add login ")));
    ASSERT_TRUE(spinUntil([&] { return !m_agents->runs.empty(); }));
    const auto plan = m_agents->last();
    // The task is trimmed before it goes into the plan request.
    EXPECT_EQ(plan->prompt, ChatController::planRequest(QStringLiteral("add login")));
    EXPECT_TRUE(plan->prompt.endsWith(QStringLiteral("numbered plan for this task.\n\nTask: add login")));
    EXPECT_EQ(plan->mode, PermissionMode::plan);
    answer(*chat.get(), plan, QStringLiteral("1. do it"));
    EXPECT_EQ(chat->state().messages.first().content, QStringLiteral("/plan add login"));
    // A plan turn records no restore point for its message, and the chat title becomes the "/plan"
    // text.
    EXPECT_TRUE(chat->state().checkpointIds.isEmpty());
    EXPECT_EQ(runTask(projects()->getSession(chatId))->title, QStringLiteral("/plan add login"));
}

TEST_F(ChatCommandsTest, aPlanTurnOfAnAgentWithoutPlanFlagsAsks)
{
    auto alpha = agentConfig(QStringLiteral("alpha"), QStringLiteral("Alpha"), 1);
    // With no permission flags the agent has no plan mode, so the plan turn falls back to ask
    // mode.
    alpha.permissionFlags = {};
    setConfigs({alpha});
    auto chat = open(createChat());
    spawn(chat->sendPlan(QStringLiteral("add login")));
    ASSERT_TRUE(spinUntil([&] { return !m_agents->runs.empty(); }));
    EXPECT_EQ(m_agents->last()->mode, PermissionMode::ask);
    answer(*chat.get(), m_agents->last(), QStringLiteral("1."));
}

TEST_F(ChatCommandsTest, aSkillRunsAsAnOrdinaryTurnWithItsFilledBody)
{
    auto chat = open(createChat());
    Skill skill;
    skill.name = QStringLiteral("review");
    skill.body = QStringLiteral("Review {project_name} carefully.");
    // The skill's argument is trimmed, and the body's placeholder is filled as the expected prompt
    // shows.
    spawn(chat->runSkill(skill, QStringLiteral("  src/  ")));
    ASSERT_TRUE(spinUntil([&] { return !m_agents->runs.empty(); }));
    const auto run = m_agents->last();
    EXPECT_EQ(run->prompt, skillPrompt(skill, QStringLiteral("Review project carefully."), QStringLiteral("src/")));
    EXPECT_EQ(run->mode, PermissionMode::ask);
    answer(*chat.get(), run, QStringLiteral("reviewed"));
    // The user message shows the skill as a slash command followed by its trimmed argument.
    EXPECT_EQ(chat->state().messages.first().content, QStringLiteral("/review src/"));
}

TEST_F(ChatCommandsTest, pinningAnAgentAndGoingBackToAuto)
{
    const QString chatId = createChat();
    auto chat = open(chatId);
    // Pinning updates the shown agent name and stores both the pinned and the active agent.
    run(chat->selectProvider(QStringLiteral("beta")));
    EXPECT_EQ(chat->state().pinnedProviderId, QStringLiteral("beta"));
    EXPECT_EQ(chat->state().activeProviderName, QStringLiteral("Beta"));
    auto stored = runTask(projects()->getSession(chatId));
    EXPECT_EQ(stored->pinnedProviderId, QStringLiteral("beta"));
    EXPECT_EQ(stored->activeProviderId, QStringLiteral("beta"));

    // An id that matches no agent is ignored and the earlier pin stays.
    run(chat->selectProvider(QStringLiteral("no-such-agent")));
    EXPECT_EQ(chat->state().pinnedProviderId, QStringLiteral("beta"));

    const auto pinned = sendAndWaitForRun(*chat.get(), QStringLiteral("hi"));
    EXPECT_EQ(pinned->agentId, QStringLiteral("beta"));
    // Unpinning while a turn runs is ignored; it takes effect only once the turn is answered.
    run(chat->selectProvider(std::nullopt));
    EXPECT_EQ(chat->state().pinnedProviderId, QStringLiteral("beta")) << "changed while a turn runs";
    answer(*chat.get(), pinned, QStringLiteral("hello"));

    run(chat->selectProvider(std::nullopt));
    EXPECT_FALSE(chat->state().pinnedProviderId.has_value());
    // Back on auto, the agent last used stays active.
    EXPECT_EQ(chat->state().activeProviderId, QStringLiteral("beta"));
    stored = runTask(projects()->getSession(chatId));
    EXPECT_FALSE(stored->pinnedProviderId.has_value());
}

TEST_F(ChatCommandsTest, choosingAModelPerAgent)
{
    auto alpha = agentConfig(QStringLiteral("alpha"), QStringLiteral("Alpha"), 1);
    alpha.modelArgs = {QStringLiteral("--model"), QStringLiteral("{model}")};
    alpha.defaultModel = QStringLiteral("a-default");
    setConfigs({alpha, agentConfig(QStringLiteral("beta"), QStringLiteral("Beta"), 2)});
    const QString chatId = createChat();
    auto chat = open(chatId);

    struct Case {
        QString agent;
        QString model;
        std::optional<QString> answer;
        std::optional<QString> shown;
    };
    // Cases traced: an unknown agent and an agent without model arguments are refused; a name with
    // a space or ";" is refused and the default stays; a padded valid name is trimmed and used; a
    // blank name goes back to the default.
    const Case cases[] = {
        {QStringLiteral("nobody"), QStringLiteral("m"), QStringLiteral("Unknown agent."), std::nullopt},
        {QStringLiteral("beta"), QStringLiteral("m"), QStringLiteral("Beta's model can't be chosen from Varnel."),
            std::nullopt},
        {QStringLiteral("alpha"), QStringLiteral("bad model; rm"),
            QStringLiteral("Model names can only use letters, digits and . _ - : / @ [ ]."),
            QStringLiteral("a-default")},
        {QStringLiteral("alpha"), QStringLiteral("  org/model-2:latest  "), std::nullopt,
            QStringLiteral("org/model-2:latest")},
        {QStringLiteral("alpha"), QStringLiteral("   "), std::nullopt, QStringLiteral("a-default")},
    };
    for (const auto &each : cases) {
        EXPECT_EQ(runTask(chat->setModel(each.agent, each.model)), each.answer) << each.model.toStdString();
        EXPECT_EQ(chat->modelFor(each.agent), each.shown) << each.model.toStdString();
    }
    // Nothing is stored after the table because its last case, a blank name, cleared the choice.
    EXPECT_TRUE(runTask(scope().read(chatModelRepositoryProvider)->load(chatId)).isEmpty());

    runTask(chat->setModel(QStringLiteral("alpha"), QStringLiteral("a-big")));
    EXPECT_EQ(runTask(scope().read(chatModelRepositoryProvider)->load(chatId)).value(QStringLiteral("alpha")),
        QStringLiteral("a-big"));
    // The stored model reaches the agent run's options.
    const auto run = sendAndWaitForRun(*chat.get(), QStringLiteral("hi"));
    EXPECT_EQ(run->options.model, QStringLiteral("a-big"));
    answer(*chat.get(), run, QStringLiteral("hello"));
}

TEST_F(ChatCommandsTest, restoringFilesAndUndoingTheRestore)
{
    initGitRepo();
    writeFile(QStringLiteral("notes.txt"), "v1\n");
    const QString chatId = createChat();
    auto chat = open(chatId);
    const auto run = sendAndWaitForRun(*chat.get(), QStringLiteral("change the notes to version two please"));
    // Files change while the run is open, as an agent's edits would, after the restore point for
    // the message was taken.
    writeFile(QStringLiteral("notes.txt"), "v2\n");
    writeFile(QStringLiteral("added.txt"), "new\n");
    answer(*chat.get(), run, QStringLiteral("changed"));
    const auto userMessage = chat->state().messages.first();
    ASSERT_TRUE(chat->state().checkpointIds.contains(userMessage.id));

    // The restore puts back the tracked version and removes the file added since.
    this->run(chat->restoreCheckpoint(userMessage));
    EXPECT_FALSE(chat->state().isRestoring);
    EXPECT_FALSE(chat->state().errorMessage.has_value()) << chat->state().errorMessage->toStdString();
    EXPECT_EQ(readFile(QStringLiteral("notes.txt")), "v1\n");
    EXPECT_EQ(readFile(QStringLiteral("added.txt")), "<missing>");
    const auto undo = chat->state().messages.last();
    EXPECT_EQ(undo.content,
        QStringLiteral(
            "Files restored to before \"change the notes to version two please\". Restore this note to undo."));
    // The undo note gets a restore point of its own, so restoring it returns the files to their
    // edited state.
    EXPECT_TRUE(chat->state().checkpointIds.contains(undo.id));

    this->run(chat->restoreCheckpoint(undo));
    EXPECT_EQ(readFile(QStringLiteral("notes.txt")), "v2\n");
    EXPECT_EQ(readFile(QStringLiteral("added.txt")), "new\n");
    EXPECT_EQ(chat->state().messages.last().content,
        QStringLiteral("Files restored to how they were before the last restore. Restore this note to undo."));
    EXPECT_TRUE(chat->state().checkpointIds.contains(chat->state().messages.last().id));
}

TEST_F(ChatCommandsTest, aRestoreNamesTheNestedRepositoriesItLeftAsTheyAre)
{
    initGitRepo();
    writeFile(QStringLiteral("notes.txt"), "v1\n");
    // A repository started inside the project that has no commit yet.
    ASSERT_TRUE(QDir().mkpath(m_projectFolder + QStringLiteral("/scratch")));
    writeFile(QStringLiteral("scratch/draft.txt"), "draft\n");
    QProcess init;
    init.setWorkingDirectory(m_projectFolder + QStringLiteral("/scratch"));
    init.start(QStringLiteral("git"), {QStringLiteral("init"), QStringLiteral("-q")});
    ASSERT_TRUE(init.waitForFinished(10000));
    const QString chatId = createChat();
    auto chat = open(chatId);
    const auto run = sendAndWaitForRun(*chat.get(), QStringLiteral("edit"));
    writeFile(QStringLiteral("notes.txt"), "v2\n");
    answer(*chat.get(), run, QStringLiteral("edited"));
    EXPECT_TRUE(notices(chatId).isEmpty()) << notices(chatId).join(QLatin1Char('\n')).toStdString();

    this->run(chat->restoreCheckpoint(chat->state().messages.first()));
    EXPECT_FALSE(chat->state().errorMessage.has_value()) << chat->state().errorMessage->toStdString();
    EXPECT_EQ(readFile(QStringLiteral("notes.txt")), "v1\n");
    EXPECT_EQ(chat->state().messages.last().content,
        QStringLiteral("Files restored to before \"edit\". Restore this note to undo. "
                       "Nested git repositories were left as they are: scratch."));
}

TEST_F(ChatCommandsTest, aRestoreThatFailsHalfWayStillOffersItsUndo)
{
    initGitRepo();
    writeFile(QStringLiteral("notes.txt"), "v1\n");
    // git writes the work tree in its "restore" step: that one fails, everything before it runs.
    m_checkpoints = std::make_shared<CheckpointService>(
        [](QString program, QStringList arguments, std::chrono::milliseconds timeout,
            std::optional<EnvironmentMap> env) -> QCoro::Task<CommandResult> {
            if (arguments.contains(QStringLiteral("restore")))
                co_return CommandResult {128, QString(), QStringLiteral("error: unable to write notes.txt")};
            co_return co_await runCommandLeniently(program, arguments, timeout, env);
        });
    const QString chatId = createChat();
    auto chat = open(chatId);
    const auto run = sendAndWaitForRun(*chat.get(), QStringLiteral("edit"));
    writeFile(QStringLiteral("notes.txt"), "v2\n");
    answer(*chat.get(), run, QStringLiteral("edited"));

    // The failed write sets the error, yet the undo note is still added with its restore point.
    this->run(chat->restoreCheckpoint(chat->state().messages.first()));
    ASSERT_TRUE(chat->state().errorMessage.has_value());
    EXPECT_TRUE(chat->state().errorMessage->startsWith(QStringLiteral("Could not restore files: ")));
    EXPECT_FALSE(chat->state().isRestoring);
    const auto undo = chat->state().messages.last();
    EXPECT_EQ(undo.content, QStringLiteral("Files restored to before \"edit\". Restore this note to undo."));
    EXPECT_TRUE(chat->state().checkpointIds.contains(undo.id));
}

TEST_F(ChatCommandsTest, restoringAPrunedPointSaysItIsGone)
{
    initGitRepo();
    writeFile(QStringLiteral("notes.txt"), "v1\n");
    const QString chatId = createChat();
    auto chat = open(chatId);
    answer(*chat.get(), sendAndWaitForRun(*chat.get(), QStringLiteral("edit")), QStringLiteral("edited"));
    const auto message = chat->state().messages.first();
    // Deleting the chat's checkpoints removes the restore point the message still refers to.
    runTask(scope().read(checkpointServiceProvider)->deleteChats(m_projectFolder, {chatId}));

    run(chat->restoreCheckpoint(message));
    EXPECT_EQ(chat->state().errorMessage, QStringLiteral("Could not restore files: This checkpoint no longer exists."));
    // No note is added: the reply is still the last message.
    EXPECT_EQ(chat->state().messages.last().content, QStringLiteral("edited"));
    // dismissError returns the state with the error already cleared.
    EXPECT_FALSE(chat->dismissError().errorMessage.has_value());
    EXPECT_FALSE(chat->state().errorMessage.has_value());
}

} // namespace
