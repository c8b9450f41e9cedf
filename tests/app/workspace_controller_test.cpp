/*
 * Tests the workspace controller, which tracks the open chat: restoring it after a restart,
 * opening chats when folders are added or chats made, and cleaning up deleted chats, removed
 * projects and their restore points. WorkspaceTest pairs a git sandbox with a TestScope over a
 * real temporary database, and wraps the checkpoint service so the folder of each git command is
 * recorded. WorkspaceTurnsTest uses the chat fixture's agents and status board to check that
 * deletions end running and waiting turns. Much of this happens in background tasks, so tests spin
 * until a condition holds or until spawned tasks end.
 */
#include "app/workspace_controller.h"

#include "app/chat/chat_controller_helpers.h"
#include "app/chat/streaming_sessions.h"
#include "app/data_providers.h"
#include "app/service_providers.h"
#include "app/state_test_helpers.h"
#include "conversation/checkpoint_service.h"
#include "data/db_error.h"
#include "data/project_repository.h"
#include "harness/async_helpers.h"
#include "harness/database_hold.h"
#include "harness/git_sandbox.h"
#include "support/spawn.h"

#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QUuid>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace varnel;
using testing_support::runTask;
using testing_support::spawnedTasksEnd;
using testing_support::spinUntil;

namespace varnel {

// Lets googletest print an ActiveChat in failure messages; it sits in namespace varnel so
// argument-dependent lookup finds it.
void PrintTo(const ActiveChat &chat, std::ostream *os)
{
    *os << "chat " << chat.sessionId.toStdString() << " of " << chat.projectId.toStdString();
}

} // namespace varnel

namespace {

class WorkspaceTest : public testing_support::GitSandbox
{
protected:
    void SetUp() override
    {
        GitSandbox::SetUp();
        // Installed in SetUp, so the override is in place before any test reads the checkpoint
        // service.
        watchGitCommands();
    }

    // Every restore-point command goes through the real git, and is noted with its folder. The
    // clean-up runs in the background and may outlive the test's own members.
    void watchGitCommands()
    {
        // The lambda copies the shared pointer instead of capturing this, so recording still works
        // if the clean-up runs after the fixture is destroyed.
        m_t.scope().override(checkpointServiceProvider, [folders = m_gitFolders](const Ref &) {
            return std::make_shared<CheckpointService>(
                [folders](QString executable, QStringList arguments, std::chrono::milliseconds timeout,
                    std::optional<EnvironmentMap> env) {
                    // The argument at index 1 is recorded as the folder; QStringList::value yields
                    // an empty string when there are fewer arguments.
                    folders->append(arguments.value(1));
                    return runCommandLeniently(executable, arguments, timeout, env);
                });
        });
    }

    std::shared_ptr<WorkspaceController> workspace()
    {
        // Reading the provider builds the controller, which starts restoring the last chat in the
        // background; waiting for spawned tasks lets tests see the settled state.
        auto controller = m_t.scope().read(workspaceControllerProvider);
        EXPECT_TRUE(spawnedTasksEnd()) << "the restore of the last chat did not end";
        return controller;
    }
    std::shared_ptr<ProjectRepository> projects() { return m_t.scope().read(projectRepositoryProvider); }

    // A project over a new git repository (or a plain folder).
    Project addProject(const QString &name, bool git = true)
    {
        // mkpath makes sure the folder exists whether or not it is a repository, before the
        // repository adds it as a project.
        const QString folder = git ? initRepo(name) : path(name);
        QDir().mkpath(folder);
        return runTask(projects()->addProject(folder)).project;
    }
    ChatSession createChat(const Project &project, qint64 updatedAt = 0)
    {
        const ChatSession chat = runTask(projects()->createSession(project.id));
        // Zero keeps the timestamp the repository wrote; other values let tests fix which chat
        // counts as newest, such as 300 above 200 and 100.
        if (updatedAt)
            m_t.exec(QStringLiteral("UPDATE sessions SET updated_at = %1 WHERE id = '%2'").arg(updatedAt).arg(chat.id));
        return chat;
    }
    QList<ChatSession> chatsOf(const Project &project) { return runTask(projects()->listSessions(project.id)); }

    // Restore points made and listed through the scope's own service.
    void makeRestorePoint(const Project &project, const ChatSession &chat)
    {
        const auto checkpoints = m_t.scope().read(checkpointServiceProvider);
        // Each chat writes its own id into notes.txt first, so the working tree differs between
        // the restore points made for different chats.
        writeFile(project.folderPath + QStringLiteral("/notes.txt"), chat.id.toUtf8());
        ASSERT_TRUE(runTask(
            checkpoints->create(project.folderPath, QUuid::createUuid().toString(QUuid::WithoutBraces), chat.id)));
    }
    int restorePoints(const Project &project, const ChatSession &chat)
    {
        const auto checkpoints = m_t.scope().read(checkpointServiceProvider);
        return int(runTask(checkpoints->list(project.folderPath, chat.id)).size());
    }

    qint64 lastOpenedAt(const Project &project)
    {
        const auto database = m_t.scope().read(databaseProvider);
        return runTask(database->run([id = project.id](Connection &c) {
            return c.queryOne("SELECT last_opened_at FROM projects WHERE id = ?", {id})->integer(0);
        }));
    }

    static ActiveChat activeOf(const ChatSession &chat) { return {chat.projectId, chat.id}; }

    state_testing::TestScope m_t;
    std::shared_ptr<QStringList> m_gitFolders = std::make_shared<QStringList>();
};

TEST_F(WorkspaceTest, TheChatOpenedLastIsOpenAgainAfterARestart)
{
    const Project project = addProject("app");
    const ChatSession first = createChat(project);
    const ChatSession second = createChat(project);
    {
        auto controller = workspace();
        EXPECT_EQ(controller->state(), std::nullopt);
        // Zeroed after the controller has been built, so the spin below can only pass if opening
        // the chat wrote a new time.
        m_t.exec("UPDATE projects SET last_opened_at = 0");
        controller->openChat(second);
        EXPECT_EQ(controller->state(), activeOf(second)) << "open at once";
        EXPECT_EQ(controller->activeSessionId(), second.id);
        EXPECT_TRUE(spinUntil([&] { return lastOpenedAt(project) > 0; })) << "opening touches the project";
        EXPECT_EQ(m_t.stored("last_session_id"), second.id);
    }
    // Zeroed again before the restart, so the final check shows whether the restore wrote to the
    // project.
    m_t.exec("UPDATE projects SET last_opened_at = 0");
    m_t.reopen();
    // Overrides vanish with the old scope, so the git watcher is installed again on the new one.
    watchGitCommands();
    const auto restored = m_t.scope().read(workspaceControllerProvider);
    // The restore runs asynchronously after the controller is read, so the test spins rather than
    // checking once.
    EXPECT_TRUE(spinUntil([&] { return restored->state() == activeOf(second); }));
    EXPECT_EQ(m_t.stored("last_session_id"), second.id);

    EXPECT_EQ(lastOpenedAt(project), 0) << "the restore writes nothing";
    (void)first;
}

TEST_F(WorkspaceTest, NothingOpensForAMissingOrVanishedRememberedChat)
{
    const Project project = addProject("app");
    const ChatSession chat = createChat(project);
    // An empty id and an unknown one; each is stored and followed by a restart, so the restore
    // reads it afresh.
    for (const char *stored : {"", "no-such-chat"}) {
        m_t.store("last_session_id", stored);
        m_t.reopen();
        EXPECT_EQ(workspace()->state(), std::nullopt) << stored;
    }
    m_t.reopen();
    // With the settings table renamed, the restore's read of last_session_id fails; renaming it
    // back makes the table available again for anything that follows.
    m_t.exec("ALTER TABLE settings RENAME TO settings_away");
    EXPECT_EQ(workspace()->state(), std::nullopt) << "an unreadable setting opens nothing";
    m_t.exec("ALTER TABLE settings_away RENAME TO settings");
    (void)chat;
}

TEST_F(WorkspaceTest, AChatOpenedBeforeTheRestoreFinishedStaysOpen)
{
    const Project project = addProject("app");
    const ChatSession remembered = createChat(project);
    const ChatSession chosen = createChat(project);
    m_t.store("last_session_id", remembered.id);
    m_t.reopen();
    // Read directly rather than through workspace(), which would wait for the restore to end
    // before the user's pick could come in between.
    auto controller = m_t.scope().read(workspaceControllerProvider);
    // The restore's first read is on its way when the user picks a chat.
    QCoreApplication::processEvents();
    controller->openChat(chosen);
    ASSERT_TRUE(spawnedTasksEnd()) << "the restore of the last chat did not end";
    // The restore ends after the pick, yet must not replace it with the remembered chat.
    EXPECT_EQ(controller->state(), activeOf(chosen));
}

// A click on "New chat" (or on adding a folder) and then, before that chat is made, on another chat:
// the chat clicked last stays open, and the new one is only listed.
TEST_F(WorkspaceTest, AChatPickedWhileANewOneIsMadeStaysOpen)
{
    auto controller = workspace();
    const Project project = addProject("app");
    const ChatSession picked = createChat(project);
    const QString folder = initRepo("other");
    struct Case {
        const char *name;
        std::function<QCoro::Task<>()> earlier;
    };
    const Case cases[] = {
        {"new chat",
            [&] {
                return controller->newChat(project.id);
            }},
        {"added folder",
            [&] {
                return controller->addProject(folder);
            }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Kept in an optional because the task must be started inside the hold's block but awaited
        // after it.
        std::optional<QCoro::Task<>> earlier;
        {
            // The earlier task is started and the other chat opened while the hold lives; the hold
            // is released at the closing brace, before the earlier task is run to the end.
            testing_support::DatabaseHold hold(*m_t.scope().read(databaseProvider));
            earlier.emplace(c.earlier());
            controller->openChat(picked);
        }
        runTask(std::move(*earlier));
        ASSERT_TRUE(spawnedTasksEnd());
        EXPECT_EQ(controller->state(), activeOf(picked));
    }
    // Only the new-chat case adds to this project, so it holds the picked chat and one new one.
    EXPECT_EQ(chatsOf(project).size(), 2) << "the new chat was made all the same";
}

TEST_F(WorkspaceTest, AddingAFolderOpensANewOrTheNewestChatOfItsProject)
{
    auto controller = workspace();
    const QString folder = initRepo("app");
    runTask(controller->addProject(folder));
    ASSERT_TRUE(controller->state());
    // The added folder becomes a new project with exactly one chat, titled New chat, and that chat
    // is the one opened.
    const QList<ChatSession> made = runTask(projects()->listSessions(controller->state()->projectId));
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(made.first().title, "New chat");
    EXPECT_EQ(controller->state(), activeOf(made.first()));

    // A known project opens its most recently updated chat.
    const Project project = *runTask(projects()->getProject(made.first().projectId));
    // The three chats get 100, 300 and 200, so the one at 300 must be opened.
    m_t.exec(QStringLiteral("UPDATE sessions SET updated_at = 100 WHERE id = '%1'").arg(made.first().id));
    const ChatSession newest = createChat(project, 300);
    createChat(project, 200);
    // A trailing slash still names the same project: it stays at three chats and no new one is
    // made.
    runTask(controller->addProject(folder + QStringLiteral("/")));
    EXPECT_EQ(controller->state(), activeOf(newest));
    EXPECT_EQ(chatsOf(project).size(), 3);

    // A known project without chats gets a new one.
    for (const ChatSession &chat : chatsOf(project))
        runTask(projects()->deleteSession(chat.id));
    runTask(controller->addProject(folder));
    const QList<ChatSession> fresh = chatsOf(project);
    ASSERT_EQ(fresh.size(), 1);
    EXPECT_EQ(fresh.first().title, "New chat");
    EXPECT_EQ(controller->state(), activeOf(fresh.first()));
}

TEST_F(WorkspaceTest, NewChatAndRenameGoThroughTheRepository)
{
    auto controller = workspace();
    const Project project = addProject("app");
    runTask(controller->newChat(project.id));
    const QList<ChatSession> chats = chatsOf(project);
    ASSERT_EQ(chats.size(), 1);
    EXPECT_EQ(controller->state(), activeOf(chats.first()));
    EXPECT_TRUE(spinUntil([&] { return m_t.stored("last_session_id") == chats.first().id; }));

    // Surrounding spaces are trimmed, and a title of only spaces is ignored, leaving Fix the
    // build.
    runTask(controller->renameChat(chats.first().id, QStringLiteral("  Fix the build  ")));
    runTask(controller->renameChat(chats.first().id, QStringLiteral("   ")));
    EXPECT_EQ(chatsOf(project).first().title, "Fix the build");

    EXPECT_THROW(runTask(controller->newChat(QStringLiteral("no-such-project"))), DbError);
}

TEST_F(WorkspaceTest, DeletingAChatRemovesItsRestorePointsAndMovesTheSelection)
{
    auto controller = workspace();
    const Project project = addProject("app");
    // Updated at 100, 200 and 50; with other deleted first, older is the newest chat left when
    // open goes.
    const ChatSession older = createChat(project, 100);
    const ChatSession open = createChat(project, 200);
    const ChatSession other = createChat(project, 50);
    for (const ChatSession &chat : {older, open, other})
        makeRestorePoint(project, chat);
    controller->openChat(open);

    // Deleting a chat that is not open leaves the open one as it was.
    runTask(controller->deleteChat(other));
    // Restore points are removed in the background, hence the spin, while the controller's state
    // is already set when deleteChat returns.
    EXPECT_TRUE(spinUntil([&] { return restorePoints(project, other) == 0; }));
    EXPECT_EQ(controller->state(), activeOf(open));
    EXPECT_EQ(restorePoints(project, older), 1);
    EXPECT_EQ(restorePoints(project, open), 1);

    // Deleting the open one opens the newest remaining chat of its project.
    runTask(controller->deleteChat(open));
    EXPECT_EQ(controller->state(), activeOf(older));
    EXPECT_TRUE(spinUntil([&] { return restorePoints(project, open) == 0; }));
    EXPECT_TRUE(spinUntil([&] { return m_t.stored("last_session_id") == older.id; }));

    // Deleting the only chat leaves none open and forgets it.
    runTask(controller->deleteChat(older));
    EXPECT_EQ(controller->state(), std::nullopt);
    // With no chat left, the stored id is cleared, not merely left pointing at the deleted chat.
    EXPECT_TRUE(spinUntil([&] { return !m_t.stored("last_session_id"); }));
    EXPECT_TRUE(spinUntil([&] { return restorePoints(project, older) == 0; }));
    EXPECT_TRUE(chatsOf(project).isEmpty());
}

TEST_F(WorkspaceTest, RemovingAProjectRemovesItsChatsAndTheirRestorePoints)
{
    auto controller = workspace();
    const Project removed = addProject("app");
    const Project kept = addProject("lib");
    const ChatSession first = createChat(removed);
    const ChatSession second = createChat(removed);
    const ChatSession elsewhere = createChat(kept);
    for (const ChatSession &chat : {first, second})
        makeRestorePoint(removed, chat);
    makeRestorePoint(kept, elsewhere);

    // The open chat of another project stays open.
    controller->openChat(elsewhere);
    // The project row is gone once removeProject returns; its restore points go later, hence the
    // spin.
    runTask(controller->removeProject(removed.id));
    EXPECT_EQ(controller->state(), activeOf(elsewhere));
    EXPECT_FALSE(runTask(projects()->getProject(removed.id)));
    EXPECT_TRUE(spinUntil([&] { return restorePoints(removed, first) + restorePoints(removed, second) == 0; }));
    EXPECT_EQ(restorePoints(kept, elsewhere), 1);

    // The open chat's own project: none is open afterwards.
    runTask(controller->removeProject(kept.id));
    EXPECT_EQ(controller->state(), std::nullopt);
    EXPECT_TRUE(spinUntil([&] { return !m_t.stored("last_session_id"); }));
}

TEST_F(WorkspaceTest, AFolderThatIsGoneIsSkippedWithoutRunningGit)
{
    auto controller = workspace();
    const Project gone = addProject("gone");
    const ChatSession chat = createChat(gone);
    const ChatSession other = createChat(gone);
    ASSERT_TRUE(QDir(gone.folderPath).removeRecursively());
    // Cleared after setup, so only git commands from the deletions below are counted.
    m_gitFolders->clear();

    runTask(controller->deleteChat(chat));
    runTask(controller->removeProject(gone.id));
    // The clean-up of the restore points runs in the background.
    ASSERT_TRUE(spawnedTasksEnd()) << "the clean-up did not end";
    EXPECT_TRUE(m_gitFolders->isEmpty()) << m_gitFolders->join(' ').toStdString();
    EXPECT_FALSE(runTask(projects()->getSession(other.id)));
}

// Chats with turns: agents that answer only when the test says so, and a status board it sets.
class WorkspaceTurnsTest : public chat_testing::ChatFixture
{
protected:
    void SetUp() override { initGitRepo(); }

    // Every agent at its limit for an hour: the next message waits for the reset.
    void limitEveryAgent()
    {
        // An hour ahead, far beyond any test's run, so waiting messages never go out on their own
        // during a test.
        const qint64 reset = QDateTime::currentSecsSinceEpoch() + 3600;
        for (const char *agent : {"alpha", "beta"})
            m_board->setStatus(QString::fromUtf8(agent), ProviderState::limitReached, reset);
    }
    void freeEveryAgent()
    {
        for (const char *agent : {"alpha", "beta"})
            m_board->setStatus(QString::fromUtf8(agent), ProviderState::connected);
    }

    // A chat whose message waits for a reset.
    void sendAndWait(ChatController &controller, const QString &text)
    {
        // Spawned and not awaited, since the send waits for the reset; the spin only confirms that
        // it was queued.
        spawn(controller.sendMessage(text));
        ASSERT_TRUE(spinUntil([&] { return controller.state().waitingUntil.has_value(); })) << "not queued";
    }

    [[nodiscard]] bool streaming(const QString &chatId)
    {
        return scope().read(streamingSessionsProvider)->contains(chatId);
    }
    [[nodiscard]] QString restoreRefs()
    {
        QProcess git;
        git.setWorkingDirectory(m_projectFolder);
        // Lists refs under refs/nobra/ in the project repository; empty output means no restore
        // point refs remain.
        git.start(QStringLiteral("git"), {QStringLiteral("for-each-ref"), QStringLiteral("refs/nobra/")});
        git.waitForFinished(10000);
        return QString::fromUtf8(git.readAllStandardOutput()).trimmed();
    }
};

TEST_F(WorkspaceTurnsTest, RemovingAProjectEndsItsRunningAndWaitingTurnsFirst)
{
    const QString runningId = createChat();
    const QString waitingId = createChat();
    auto running = open(runningId);
    auto waiting = open(waitingId);
    auto workspace = scope().read(workspaceControllerProvider);

    const auto run = sendAndWaitForRun(*running.get(), QStringLiteral("Refactor the parser"));
    ASSERT_TRUE(run);
    // Spins because the running turn's restore point is written asynchronously.
    ASSERT_TRUE(spinUntil([&] { return !restoreRefs().isEmpty(); })) << "the running turn saved a restore point";
    limitEveryAgent();
    sendAndWait(*waiting.get(), QStringLiteral("Write the docs"));
    EXPECT_TRUE(streaming(runningId));
    EXPECT_FALSE(streaming(waitingId)) << "a waiting turn is not in the streaming set";

    const QString projectId = runTask(projects()->getSession(runningId))->projectId;
    // The waiting chat is opened, so removing its project must also clear the selection.
    workspace->openChat(*runTask(projects()->getSession(waitingId)));
    // this->run is needed because the local named run hides the fixture's run method.
    this->run(workspace->removeProject(projectId));
    EXPECT_TRUE(run->cancelled);
    EXPECT_FALSE(running->state().isStreaming);
    EXPECT_FALSE(waiting->state().isStreaming);
    EXPECT_FALSE(streaming(runningId));
    EXPECT_FALSE(runTask(projects()->getProject(projectId)));
    EXPECT_EQ(workspace->state(), std::nullopt);
    EXPECT_TRUE(spinUntil([&] { return restoreRefs().isEmpty(); })) << restoreRefs().toStdString();

    // The agents are back, and the waiting message stays unsent.
    freeEveryAgent();
    // Whatever the freed agents set off has run its course.
    ASSERT_TRUE(spawnedTasksEnd());
    // Only the running turn's single run ever reached an agent; the waiting message was dropped
    // along with its chat.
    EXPECT_EQ(m_agents->runs.size(), 1u);
}

TEST_F(WorkspaceTurnsTest, DeletingAChatEndsItsTurnAndLeavesTheOthersRunning)
{
    struct Case {
        const char *name;
        bool waits;
    };
    for (const Case c : {Case {"running", false}, Case {"waiting", true}}) {
        // Agents are freed at the start of each case, so the other chat's run can start at once.
        freeEveryAgent();
        const QString doomedId = createChat();
        const QString otherId = createChat();
        auto doomed = open(doomedId);
        auto other = open(otherId);
        auto workspace = scope().read(workspaceControllerProvider);
        const auto otherRun = sendAndWaitForRun(*other.get(), QStringLiteral("Keep going"));
        ASSERT_TRUE(otherRun) << c.name;
        std::shared_ptr<chat_testing::FakeRun> doomedRun;
        if (c.waits) {
            limitEveryAgent();
            sendAndWait(*doomed.get(), QStringLiteral("Later"));
        } else {
            doomedRun = sendAndWaitForRun(*doomed.get(), QStringLiteral("Now"));
            ASSERT_TRUE(doomedRun) << c.name;
        }
        // Counted before the deletion, so any later send from the doomed chat would show up.
        const std::size_t runs = m_agents->runs.size();

        this->run(workspace->deleteChat(*runTask(projects()->getSession(doomedId))));
        EXPECT_FALSE(doomed->state().isStreaming) << c.name;
        // In the waiting case there is no run, so only the running case must show a cancelled run.
        EXPECT_TRUE(!doomedRun || doomedRun->cancelled) << c.name;
        EXPECT_FALSE(runTask(projects()->getSession(doomedId))) << c.name;
        EXPECT_TRUE(other->state().isStreaming) << c.name;
        EXPECT_FALSE(otherRun->cancelled) << c.name;

        freeEveryAgent();
        // Whatever the freed agents set off has run its course.
        ASSERT_TRUE(spawnedTasksEnd()) << c.name;
        EXPECT_EQ(m_agents->runs.size(), runs) << c.name << ": nothing more was sent";
        // The other chat's run is finished and its controller left idle, so the next case starts
        // without a turn in flight.
        otherRun->done();
        waitIdle(*other.get());
    }
}

} // namespace
