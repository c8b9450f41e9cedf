// One message's whole road through the real application: the chat controller of a real scope,
// the database file, the git project and agent processes that print what real agents print.

#include "chat_view.h"
#include "integration_world.h"

#include "app/agent_settings_controller.h"
#include "app/chat/streaming_sessions.h"
#include "app/data_providers.h"
#include "app/provider_statuses_controller.h"
#include "data/agent_session_repository.h"
#include "data/cooldown_repository.h"
#include "data/project_repository.h"
#include "data/transcript_repository.h"
#include "harness/async_helpers.h"
#include "harness/process_helpers.h"
#include "harness/qt_printers.h"
#include "harness/scope_database.h"
#include "models/message_role.h"
#include "support/spawn.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QProcess>

#include <csignal>

#include <gtest/gtest.h>

namespace integration_testing {
namespace {

using namespace varnel;
using testing_support::runTask;

// Builds the values for a fully answered turn, handed to world.script with a steps file. The
// caller sets the session id and the two halves of the reply, and every call writes "notes of the
// agent" to notes.txt. Callers may override keys afterwards, as the restore test does for
// WRITTEN_FILE and WRITTEN_TEXT.
ScriptValues answer(const QString &session, const QString &head, const QString &tail)
{
    return {
        {QStringLiteral("SESSION"), session},
        {QStringLiteral("MODEL"), QStringLiteral("m1")},
        {QStringLiteral("REPLY_HEAD"), head},
        {QStringLiteral("REPLY_TAIL"), tail},
        {QStringLiteral("WRITTEN_FILE"), QStringLiteral("notes.txt")},
        {QStringLiteral("WRITTEN_TEXT"), QStringLiteral("notes of the agent")},
    };
}

// Fixture for the tests below, each of which gets a fresh World as the member. The helpers read
// the agent session the application stored per chat and agent, and play one complete answered
// turn.
class TurnRoadTest : public ::testing::Test
{
protected:
    // Reads the agent session id kept for this chat and agent straight from the repository, so
    // tests see what was persisted rather than what the view shows. An empty optional means no
    // session is kept, which the restore test waits for.
    std::optional<QString> storedSession(const QString &chatId, const QString &agentId)
    {
        return runTask(world.scope().read(agentSessionRepositoryProvider)->get(chatId, agentId));
    }

    // A turn the first agent answers in full, with its session id.
    void answeredTurn(
        ChatView &view, const QString &request, const QString &session, const QString &head, const QString &tail)
    {
        // The script must be set before send, because the agent process started by the turn runs
        // whatever script is in place at that moment.
        world.script(streamScript, QStringLiteral("stream_json_turn.steps"), answer(session, head, tail));
        view.send(request);
        // ASSERT inside a void helper only returns from the helper, so callers go on even if the
        // turn never became idle.
        ASSERT_TRUE(view.waitIdle());
    }

    // Shared by the helpers and every TEST_F body, and built anew for each test.
    World world;
};

// The first turn starts a new session and stores it; the second turn must pass that id after
// --resume.
TEST_F(TurnRoadTest, AFirstTurnSettlesAndTheNextResumesItsSession)
{
    const ChatSession chat = world.newChat();
    ChatView view(world, chat.id);
    answeredTurn(view, QStringLiteral("Write the notes file"), QStringLiteral("sess-first-1"),
        QStringLiteral("Here is "), QStringLiteral("the plan."));

    const ChatState &state = view.state();
    EXPECT_EQ(state.errorMessage, std::nullopt);
    EXPECT_EQ(view.shown(MessageRole::user), QStringList {QStringLiteral("Write the notes file")});
    EXPECT_EQ(view.shown(MessageRole::assistant), QStringList {QStringLiteral("Here is the plan.")});
    EXPECT_EQ(state.activeProviderId, streamAgent);
    // liveTexts records what the view showed while streaming. Its last entry equalling the settled
    // text shows the streamed halves were joined before the turn ended.
    ASSERT_FALSE(view.liveTexts().isEmpty()) << "the reply was never shown while it streamed";
    EXPECT_EQ(view.liveTexts().last(), QStringLiteral("Here is the plan."));
    // Read back from the file: the reply as settled, by its agent and model.
    const QList<ChatMessage> stored = view.stored();
    // Expects exactly the user request and the reply. On failure, any handoff notices are printed
    // joined by '|' to show why extra rows appeared.
    ASSERT_EQ(stored.size(), 2) << contentsOf(stored, MessageRole::handoff).join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(stored[1].content, QStringLiteral("Here is the plan."));
    EXPECT_EQ(stored[1].providerId, streamAgent);
    EXPECT_EQ(stored[1].model, QStringLiteral("m1"));
    // After the first turn, the chat's title is no longer the repository default.
    EXPECT_NE(runTask(world.projects()->getSession(chat.id))->title, ProjectRepository::defaultTitle);
    // Usage is stored once the turn has ended.
    const QString usage = QStringLiteral("SELECT provider_id, model, input_tokens, cached_input_tokens, "
                                         "output_tokens, CAST(ROUND(cost_usd * 10000) AS INTEGER) FROM usage_records");
    // Polls because the usage row may land only after the view is idle. The next line then checks
    // its exact values.
    EXPECT_TRUE(testing_support::spinUntil([&] { return !world.query(usage).isEmpty(); }));
    // The cost column is stored as ROUND(cost_usd * 10000), so the expected 421 means a cost of
    // 0.0421.
    EXPECT_EQ(world.query(usage),
        (QList<QStringList> {{streamAgent, QStringLiteral("m1"), QStringLiteral("4312"), QStringLiteral("4000"),
            QStringLiteral("250"), QStringLiteral("421")}}));
    EXPECT_EQ(storedSession(chat.id, streamAgent), QStringLiteral("sess-first-1"));
    EXPECT_EQ(world.promptOf(streamScript), QStringLiteral("Write the notes file"));
    // A first turn has no stored session, so no --resume flag may appear.
    EXPECT_FALSE(world.argsOf(streamScript).contains(QStringLiteral("--resume")));
    EXPECT_EQ(world.projectFile(QStringLiteral("notes.txt")), "notes of the agent");

    view.send(QStringLiteral("Now add a heading"));
    ASSERT_TRUE(view.waitIdle());
    EXPECT_EQ(view.state().errorMessage, std::nullopt);
    const QStringList args = world.argsOf(streamScript);
    // The session id must be the argument straight after --resume; args.value returns an empty
    // string if the flag were last.
    const qsizetype resume = args.indexOf(QStringLiteral("--resume"));
    ASSERT_GE(resume, 0) << args.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(args.value(resume + 1), QStringLiteral("sess-first-1"));
    // A resumed session already knows the conversation: the request goes alone.
    EXPECT_EQ(world.promptOf(streamScript), QStringLiteral("Now add a heading"));
    EXPECT_EQ(view.shown(MessageRole::assistant).size(), 2);
}

// Values for a run that hits its usage limit after streaming some partial text. Every call uses
// session sess-first-1, and the reset moment is given as seconds since the epoch.
ScriptValues limitAt(qint64 resetAt, const QString &partial, const QString &model)
{
    return {
        {QStringLiteral("SESSION"), QStringLiteral("sess-first-1")},
        {QStringLiteral("MODEL"), model},
        {QStringLiteral("PARTIAL"), partial},
        {QStringLiteral("RESET_EPOCH"), QString::number(resetAt)},
    };
}

// Both models of the stream agent hit their limits one after the other. The turn then goes to the
// Codex agent, which gets a handoff prompt.
TEST_F(TurnRoadTest, ALimitFallsBackToTheNextModelThenHandsTheTurnToTheNextAgent)
{
    const ChatSession chat = world.newChat();
    ChatView view(world, chat.id);
    answeredTurn(view, QStringLiteral("First request"), QStringLiteral("sess-first-1"), QStringLiteral("Here is "),
        QStringLiteral("the plan."));

    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Worked example: the first model resets in 3 hours and the second in 2 hours. The agent's own
    // cooldown is expected at the earlier of the two, secondReset.
    const qint64 firstReset = now + 3 * 3600;
    const qint64 secondReset = now + 2 * 3600;
    world.script(streamScript, QStringLiteral("stream_json_limit.steps"),
        limitAt(firstReset, QStringLiteral("Started on the parser"), QStringLiteral("m1")));
    world.script(streamSecondModelScript, QStringLiteral("stream_json_limit.steps"),
        limitAt(secondReset, QStringLiteral("Parser half done"), QStringLiteral("m2")));
    world.script(codexScript, QStringLiteral("codex_json_turn.steps"),
        answer(QStringLiteral("thread-7"), QStringLiteral("Picked it up"), QStringLiteral("Finished")));
    // Leaves the working tree dirty so the handoff prompt's git status shows " M main.txt" and its
    // diff shows "+second version".
    world.writeProjectFile(QStringLiteral("main.txt"), "second version\n");

    view.send(QStringLiteral("Second request"));
    ASSERT_TRUE(view.waitIdle());
    EXPECT_EQ(view.state().errorMessage, std::nullopt);
    EXPECT_EQ(view.state().activeProviderId, codexAgent);

    // Each limited attempt keeps what it wrote; the next agent's answer follows.
    EXPECT_EQ(contentsOf(view.stored(), MessageRole::assistant),
        (QStringList {QStringLiteral("Here is the plan."), QStringLiteral("Started on the parser"),
            QStringLiteral("Parser half done"), QStringLiteral("Picked it up\n\nFinished")}));
    // Two notices, one for each switch: m1 to m2, then Streamer to Coder.
    const QStringList notices = contentsOf(view.stored(), MessageRole::handoff);
    ASSERT_EQ(notices.size(), 2) << notices.join(QLatin1Char('|')).toStdString();
    // Only the start and end of each notice are checked, because the reset time between them
    // depends on the current clock.
    EXPECT_TRUE(notices[0].startsWith(QStringLiteral("Streamer (m1) hit its usage limit (resets ")));
    EXPECT_TRUE(notices[0].endsWith(QStringLiteral("). Switched to Streamer (m2)."))) << notices[0].toStdString();
    EXPECT_TRUE(notices[1].startsWith(QStringLiteral("Streamer (m2) hit its usage limit (resets ")));
    EXPECT_TRUE(notices[1].endsWith(QStringLiteral("). Switched to Coder."))) << notices[1].toStdString();

    // The model limits and the agent's own, which is the earlier of its two models'.
    const QMap<QString, qint64> cooldowns = runTask(world.scope().read(cooldownRepositoryProvider)->getAll());
    // Keys are agent#model for model limits and the bare agent id for the agent limit. With the
    // numbers above, the bare entry equals secondReset (now+2h), not firstReset (now+3h).
    EXPECT_EQ(cooldowns,
        (QMap<QString, qint64> {{streamAgent + QStringLiteral("#m1"), firstReset},
            {streamAgent + QStringLiteral("#m2"), secondReset}, {streamAgent, secondReset}}));

    // The new agent starts a session of its own from a handoff that carries the task on.
    EXPECT_FALSE(world.argsOf(codexScript).contains(QStringLiteral("--resume")));
    const QString prompt = world.promptOf(codexScript);
    // Each fragment is checked on its own, so their order inside the prompt is not asserted. Only
    // the ending is pinned, by the check after the loop.
    for (const QString &part : {
             QStringLiteral("You are continuing work started by another AI agent (Streamer)."),
             QStringLiteral("You are Coder."),
             QStringLiteral("## Recent conversation (oldest first)\n\n### User\nFirst request\n\n### Streamer\nHere is "
                            "the plan.\n"),
             QStringLiteral("## Unfinished reply from Streamer (cut off by its usage limit)\nParser half done\n"),
             QStringLiteral("## Repository state\ngit status:\n```\n"),
             QStringLiteral(" M main.txt"),
             QStringLiteral("git diff HEAD (may be truncated):\n```diff\n"),
             QStringLiteral("+second version"),
         }) {
        // The failure message prints the whole prompt so a changed layout can be seen at once.
        EXPECT_TRUE(prompt.contains(part)) << "missing: " << part.toStdString() << "\nin:\n" << prompt.toStdString();
    }
    EXPECT_TRUE(prompt.endsWith(QStringLiteral("## Current request\nSecond request\n"))) << prompt.toStdString();
    EXPECT_EQ(storedSession(chat.id, codexAgent), QStringLiteral("thread-7"));
}

// Restoring to the checkpoint of the first request undoes the agent's edits and adds a note.
// Restoring that note then puts the agent's edits back.
TEST_F(TurnRoadTest, RestoringBeforeATurnPutsItsFilesBackAndTheNoteUndoesThat)
{
    const ChatSession chat = world.newChat();
    // Overrides the default notes.txt so the agent's tool rewrites main.txt, whose committed
    // content is checked after the restore.
    ScriptValues values = answer(QStringLiteral("sess-r"), QStringLiteral("Changed "), QStringLiteral("it."));
    values.insert(QStringLiteral("WRITTEN_FILE"), QStringLiteral("main.txt"));
    values.insert(QStringLiteral("WRITTEN_TEXT"), QStringLiteral("the agent's version"));
    // This script call is followed by world.steps, which sets the full steps for the same script
    // name.
    world.script(streamScript, QStringLiteral("stream_json_turn.steps"), values);
    // One more file the agent adds besides its tool's own.
    world.steps(streamScript,
        QStringLiteral("write-file added.txt new file\n") + scriptText(QStringLiteral("stream_json_turn.steps"), [&] {
            // Builds the full value set: the script's base values, overlaid with this test's
            // values.
            ScriptValues all = world.baseValues(streamScript);
            all.insert(values);
            return all;
        }()));
    // HEAD is recorded before the turn so the test can show later that restoring never moves the
    // user's branch.
    const QString head = world.git({QStringLiteral("rev-parse"), QStringLiteral("HEAD")});
    ChatView view(world, chat.id);
    view.send(QStringLiteral("Rewrite main"));
    ASSERT_TRUE(view.waitIdle());
    ASSERT_EQ(world.projectFile(QStringLiteral("main.txt")), "the agent's version");
    ASSERT_TRUE(world.projectFileExists(QStringLiteral("added.txt")));
    ASSERT_EQ(storedSession(chat.id, streamAgent), QStringLiteral("sess-r"));

    // The first message of the chat is the user request, and its id keys the checkpoint to
    // restore.
    const ChatMessage request = view.state().messages.first();
    ASSERT_EQ(request.role, MessageRole::user);
    ASSERT_TRUE(view.state().checkpointIds.contains(request.id));
    EXPECT_EQ(view.state().isGitRepo, true);

    // spawn starts the restore without awaiting it. The following waitFor polls until restoring
    // has ended and a handoff note has appeared.
    spawn(view.controller().restoreCheckpoint(request));
    ASSERT_TRUE(view.waitFor([&] {
        return !view.state().isRestoring && !contentsOf(view.state().messages, MessageRole::handoff).isEmpty();
    }));
    EXPECT_EQ(view.state().errorMessage, std::nullopt);
    // The committed text, which the agent's write had replaced.
    EXPECT_EQ(world.projectFile(QStringLiteral("main.txt")), "first version\n");
    EXPECT_FALSE(world.projectFileExists(QStringLiteral("added.txt")));
    const ChatMessage note = view.state().messages.last();
    EXPECT_EQ(note.content, QStringLiteral("Files restored to before \"Rewrite main\". Restore this note to undo."));
    // The note gets its own checkpoint, which is what lets it be restored to undo the restore.
    EXPECT_TRUE(view.state().checkpointIds.contains(note.id));
    // The agent's session describes files that are gone.
    EXPECT_TRUE(view.waitFor([&] { return !storedSession(chat.id, streamAgent); }, 5s));
    // The user's own history and index are not touched.
    EXPECT_EQ(world.git({QStringLiteral("rev-parse"), QStringLiteral("HEAD")}), head);
    // An empty name list means the restore left nothing staged in the user's index.
    EXPECT_EQ(
        world.git({QStringLiteral("diff"), QStringLiteral("--cached"), QStringLiteral("--name-only")}), QString());

    spawn(view.controller().restoreCheckpoint(note));
    // Four messages: the request, the reply, the first note and the note this second restore adds.
    ASSERT_TRUE(view.waitFor([&] { return !view.state().isRestoring && view.state().messages.size() == 4; }));
    EXPECT_EQ(view.state().errorMessage, std::nullopt);
    EXPECT_EQ(world.projectFile(QStringLiteral("main.txt")), "the agent's version");
    // The added file comes back too, not only the one tracked by git.
    EXPECT_EQ(world.projectFile(QStringLiteral("added.txt")), "new file");
    EXPECT_EQ(view.state().messages.last().content,
        QStringLiteral("Files restored to how they were before the last restore. Restore this note to undo."));
}

// The agent and the helper process it started, by the ids they wrote down.
struct AgentProcesses {
    // Stays 0 until the agent has written its pid file; readProcesses yields 0 for an empty or
    // unreadable file, since toLongLong returns 0 on failure.
    qint64 agent = 0;
    // Like agent, 0 until the helper's pid file has content, which the waits below use as a
    // readiness signal.
    qint64 helper = 0;
};

// Reads both pid files from the world's scratch folder, trimming the trailing whitespace a shell
// echo leaves.
AgentProcesses readProcesses(const World &world)
{
    return {readText(world.scratch(QStringLiteral("agent.pid"))).trimmed().toLongLong(),
        readText(world.scratch(QStringLiteral("helper.pid"))).trimmed().toLongLong()};
}

// Values for a run that streams its partial text and never ends. It has no reply keys, so no full
// answer arrives.
ScriptValues streamingForever()
{
    return {
        {QStringLiteral("SESSION"), QStringLiteral("sess-long")},
        {QStringLiteral("MODEL"), QStringLiteral("m1")},
        {QStringLiteral("PARTIAL"), QStringLiteral("Working through the files")},
    };
}

// Adds the two pid file paths so the forever script can report the agent's pid and its helper's
// pid to readProcesses.
void scriptStreamingForever(World &world)
{
    ScriptValues values = streamingForever();
    values.insert(QStringLiteral("PID_FILE"), world.scratch(QStringLiteral("agent.pid")));
    values.insert(QStringLiteral("CHILD_PID_FILE"), world.scratch(QStringLiteral("helper.pid")));
    world.script(streamScript, QStringLiteral("stream_json_stream_forever.steps"), values);
}

// Stopping a running reply must end both the agent and the helper it started, and must keep the
// text that had already streamed as the reply.
TEST_F(TurnRoadTest, StopDuringAReplyEndsTheAgentsWholeProcessTreeAndKeepsTheText)
{
    const ChatSession chat = world.newChat();
    scriptStreamingForever(world);
    ChatView view(world, chat.id);
    view.send(QStringLiteral("Take your time"));
    // Waits for three things before stopping: the exact partial text, a running tool, and a helper
    // pid on disk. This way the stop cuts a turn whose whole process tree is up.
    ASSERT_TRUE(view.waitFor([&] {
        return view.controller().streamingText() == QStringLiteral("Working through the files")
            && !view.state().activeTools.isEmpty() && readProcesses(world).helper != 0;
    }));
    const AgentProcesses processes = readProcesses(world);
    ASSERT_TRUE(testing_support::processAlive(processes.agent));
    ASSERT_TRUE(testing_support::processAlive(processes.helper));

    // stopStreaming is spawned, not awaited; waitIdle then gives the turn up to 10 seconds to
    // settle.
    spawn(view.controller().stopStreaming());
    ASSERT_TRUE(view.waitIdle(10s));
    // A separate wait, because the view can become idle before the killed processes have actually
    // exited.
    EXPECT_TRUE(view.waitFor(
        [&] {
            return !testing_support::processAlive(processes.agent) && !testing_support::processAlive(processes.helper);
        },
        10s))
        << "the agent or its helper still runs";
    // The partial text stays as the stored reply, with no interrupted mark, unlike the closing
    // tests below.
    EXPECT_EQ(
        contentsOf(view.stored(), MessageRole::assistant), QStringList {QStringLiteral("Working through the files")});
    EXPECT_EQ(view.state().errorMessage, std::nullopt);
}

// Closing the application mid-reply must end the agent. After reopening, earlier turns are intact
// and the cut-off reply is kept and marked interrupted.
TEST_F(TurnRoadTest, ClosingTheAppDuringAReplyLosesNothingStoredAndTheReplyReadsInterrupted)
{
    const ChatSession chat = world.newChat();
    // Declared outside the block so the pids survive the view and scope being torn down.
    AgentProcesses processes;
    {
        // The view lives only inside this block, so its destructor runs as part of closing the
        // application.
        ChatView view(world, chat.id);
        answeredTurn(view, QStringLiteral("An earlier request"), QStringLiteral("sess-keep"), QStringLiteral("Kept "),
            QStringLiteral("answer."));
        // Replaces the answered script after the first turn, so the second send starts the
        // never-ending agent.
        scriptStreamingForever(world);
        view.send(QStringLiteral("A request cut off"));
        ASSERT_TRUE(view.waitFor(
            [&] { return !view.controller().streamingText().isEmpty() && readProcesses(world).helper != 0; }));
        // Read before closing so the test knows which processes must die after the close.
        processes = readProcesses(world);
        view.close();
        // Closing the scope stands for the application ending. The pids read above are then
        // checked without any view.
        world.closeScope();
    }
    // spinUntil rather than view.waitFor, because the view no longer exists at this point.
    EXPECT_TRUE(testing_support::spinUntil(
        [&] {
            return !testing_support::processAlive(processes.agent) && !testing_support::processAlive(processes.helper);
        },
        10s))
        << "the agent outlived the application";

    // Reopens over the same database file, so everything checked below has been read back from
    // storage.
    world.reopenScope();
    ChatView reopened(world, chat.id);
    EXPECT_EQ(reopened.shown(MessageRole::user),
        (QStringList {QStringLiteral("An earlier request"), QStringLiteral("A request cut off")}));
    // What had streamed is kept, marked as cut off.
    EXPECT_EQ(reopened.shown(MessageRole::assistant),
        (QStringList {QStringLiteral("Kept answer."), QStringLiteral("Working through the files\n\n(Interrupted)")}));
    EXPECT_FALSE(reopened.state().isStreaming);
    EXPECT_EQ(reopened.state().errorMessage, std::nullopt);
    // The stored session is still the one from the finished turn; the cut-off run left it
    // unchanged.
    EXPECT_EQ(storedSession(chat.id, streamAgent), QStringLiteral("sess-keep"));
    // Only the finished turn wrote usage; the interrupted one added no row.
    EXPECT_EQ(
        world.query(QStringLiteral("SELECT COUNT(*) FROM usage_records")), QList<QStringList> {{QStringLiteral("1")}});
    // The cut-off run never reported its session: the next turn resumes the one of the last finished reply.
    answeredTurn(reopened, QStringLiteral("Go on"), QStringLiteral("sess-keep"), QStringLiteral("Back "),
        QStringLiteral("again."));
    // The next turn resumed sess-keep, as the stored session says it should.
    EXPECT_TRUE(world.argsOf(streamScript).contains(QStringLiteral("sess-keep")));
    EXPECT_EQ(reopened.shown(MessageRole::assistant).last(), QStringLiteral("Back again."));
}

// The application killed outright in the middle of a reply: the engine runs in a child process
// (this test program itself, running the child test below) and is sent SIGKILL once it has saved
// the running reply.
TEST_F(TurnRoadTest, AReplyStreamingWhenTheAppIsKilledComesBackWithItsTextAndInterrupted)
{
    // Uses the never-ending script so the child's turn is still streaming when it is killed.
    const ChatSession chat = world.newChat();
    scriptStreamingForever(world);
    // The parent closes its own scope so that only the child's engine works on the shared files
    // while the child runs.
    world.closeScope();
    const QString saved = world.scratch(QStringLiteral("saved"));
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The child finds the support folder, chat id and marker path through these variables. Its
    // test skips itself when any of them is empty.
    environment.insert(QStringLiteral("VARNEL_CHILD_SUPPORT"), world.supportFolder());
    environment.insert(QStringLiteral("VARNEL_CHILD_CHAT"), chat.id);
    environment.insert(QStringLiteral("VARNEL_CHILD_SAVED"), saved);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Runs this same test binary, filtered to the disabled child test.
    // --gtest_also_run_disabled_tests is what lets that DISABLED_ test run at all.
    child.start(QCoreApplication::applicationFilePath(),
        {QStringLiteral("--gtest_filter=KilledAppChild.DISABLED_RunsATurnUntilKilled"),
            QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(child.waitForStarted());
    const pid_t childPid = pid_t(child.processId());
    ASSERT_GT(childPid, 0);
    // True only if the marker exists. The spin also stops when the child has exited, and the
    // second exists check turns that case into false.
    const bool wasSaved
        = testing_support::spinUntil([&] { return QFile::exists(saved) || child.state() == QProcess::NotRunning; }, 30s)
        && QFile::exists(saved);
    // The child is killed outright with SIGKILL so it gets no chance to run any shutdown of its
    // own.
    if (child.state() != QProcess::NotRunning)
        ::kill(childPid, SIGKILL);
    // Reaps the child before its agent processes are cleaned up.
    child.waitForFinished();
    // Nobody is left to end the agent: its whole group goes here.
    const AgentProcesses processes = readProcesses(world);
    // A negative pid sends SIGKILL to the process group whose id is the agent's pid, so its
    // descendants in that group go too.
    if (processes.agent > 0)
        ::kill(-pid_t(processes.agent), SIGKILL);
    // The helper is killed on its own as well, in case it is not in the agent's group.
    if (processes.helper > 0)
        ::kill(pid_t(processes.helper), SIGKILL);
    // Checked only after the cleanup above, because a failed ASSERT returns at once and would
    // otherwise leave the agent running.
    ASSERT_TRUE(wasSaved) << "the running reply was never saved: " << child.readAllStandardOutput().toStdString();

    // Reopens over the files the killed child wrote, so the reply shown comes from storage alone.
    world.reopenScope();
    ChatView reopened(world, chat.id);
    EXPECT_EQ(reopened.shown(MessageRole::assistant),
        QStringList {QStringLiteral("Working through the files\n\n(Interrupted)")});
    EXPECT_FALSE(reopened.state().isStreaming);
}

// The child of the test above: the app's engine over the parent's files, sending one message
// until the running reply is saved; then it waits to be killed.
TEST(KilledAppChild, DISABLED_RunsATurnUntilKilled)
{
    // Read from the environment the parent test sets.
    const QString support = qEnvironmentVariable("VARNEL_CHILD_SUPPORT");
    const QString chatId = qEnvironmentVariable("VARNEL_CHILD_CHAT");
    const QString saved = qEnvironmentVariable("VARNEL_CHILD_SAVED");
    // Without all three values this test was not started by its parent, so it does nothing.
    if (support.isEmpty() || chatId.isEmpty() || saved.isEmpty())
        GTEST_SKIP() << "run only by its parent test";
    // A fresh scope in this process, with its database opened over the parent's support folder.
    AppScope scope;
    std::weak_ptr<AppDatabase> database;
    testing_support::openDatabaseIn(scope, support, &database);
    const auto settings = scope.read(agentSettingsProvider);
    // The agent settings must be loaded before the message is sent.
    ASSERT_TRUE(testing_support::spinUntil([&] { return settings->isLoaded(); }, 10s));
    auto chat = scope.watch(chatControllerProvider, chatId);
    // The chat controller must finish loading before sendMessage is called.
    ASSERT_TRUE(testing_support::spinUntil([&] { return !chat->state().isLoading; }, 10s));
    // Sent without awaiting; the turn streams in the background while the loop below polls
    // storage.
    spawn(chat->sendMessage(QStringLiteral("A request cut off")));
    const auto transcript = scope.read(transcriptRepositoryProvider);
    ASSERT_TRUE(testing_support::spinUntil(
        [&] {
            // Reads the transcript back from storage, so the condition holds only once the running
            // reply has actually been saved, not just shown.
            const QList<ChatMessage> stored = runTask(transcript->loadLatest(chatId));
            return !stored.isEmpty() && stored.last().role == MessageRole::assistant
                && stored.last().content.startsWith(QStringLiteral("Working"));
        },
        20s));
    // An empty marker file tells the parent the running reply is on disk and this process may be
    // killed.
    QFile marker(saved);
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    // The turn runs on until the parent test kills this process (or, should the parent go first,
    // a minute has passed).
    (void)testing_support::spinUntil([parent = ::getppid()] { return ::getppid() != parent; }, 60s);
}

// A resume the agent rejects must be retried once as a new session. That new session gets a prompt
// with the earlier conversation, and its id replaces the old one.
TEST_F(TurnRoadTest, AResumeTheAgentNoLongerKnowsIsRetriedOnceAsANewSessionWithTheHandoff)
{
    const ChatSession chat = world.newChat();
    ChatView view(world, chat.id);
    // Pins the Codex agent so both turns go to it.
    spawn(view.controller().selectProvider(codexAgent));
    ASSERT_TRUE(view.waitFor([&] { return view.state().pinnedProviderId == codexAgent; }));
    world.script(codexScript, QStringLiteral("codex_json_turn.steps"),
        answer(QStringLiteral("thread-old"), QStringLiteral("First "), QStringLiteral("answer")));
    view.send(QStringLiteral("Start the work"));
    ASSERT_TRUE(view.waitIdle());
    ASSERT_EQ(storedSession(chat.id, codexAgent), QStringLiteral("thread-old"));

    // The resumed run uses its own script name, so the failing resume and the retried fresh run
    // can be scripted and checked apart.
    const QString resumeScript = codexAgent + QStringLiteral("-resume.steps");
    world.script(resumeScript, QStringLiteral("codex_json_lost_session.steps"),
        {{QStringLiteral("SESSION"), QStringLiteral("thread-old")}});
    world.script(codexScript, QStringLiteral("codex_json_turn.steps"),
        answer(QStringLiteral("thread-new"), QStringLiteral("Second "), QStringLiteral("answer")));
    view.send(QStringLiteral("Go on with it"));
    ASSERT_TRUE(view.waitIdle());

    EXPECT_EQ(view.state().errorMessage, std::nullopt);
    // Shows the first attempt did try to resume the old thread.
    EXPECT_TRUE(world.argsOf(resumeScript).contains(QStringLiteral("thread-old")));
    // The resume attempt got the request alone, since a resumed session is taken to know the
    // conversation.
    EXPECT_EQ(world.promptOf(resumeScript), QStringLiteral("Go on with it"));
    // The new session is told the conversation it cannot remember.
    const QString prompt = world.promptOf(codexScript);
    EXPECT_TRUE(prompt.startsWith(QStringLiteral("You are continuing an earlier conversation with this user.")))
        << prompt.toStdString();
    // The earlier turn is replayed with the user's text and Coder's stored reply, as the reply was
    // settled with the blank line between its halves.
    EXPECT_TRUE(prompt.contains(QStringLiteral("### User\nStart the work\n\n### Coder\nFirst \n\nanswer\n")))
        << prompt.toStdString();
    EXPECT_TRUE(prompt.endsWith(QStringLiteral("## Current request\nGo on with it\n")));
    // The failed attempt leaves no row; the retry's answer is the reply.
    EXPECT_EQ(contentsOf(view.stored(), MessageRole::assistant),
        (QStringList {QStringLiteral("First \n\nanswer"), QStringLiteral("Second \n\nanswer")}));
    EXPECT_EQ(storedSession(chat.id, codexAgent), QStringLiteral("thread-new"));
}

// An agent that reports it is signed out is marked as needing login, and the turn moves on to the
// next agent.
TEST_F(TurnRoadTest, AnAgentWhoseSignInRanOutIsMarkedAndTheTurnMovesOn)
{
    const ChatSession chat = world.newChat();
    ChatView view(world, chat.id);
    world.script(streamScript, QStringLiteral("stream_json_signed_out.steps"),
        {{QStringLiteral("SESSION"), QStringLiteral("sess-out")}, {QStringLiteral("MODEL"), QStringLiteral("m1")}});
    world.script(codexScript, QStringLiteral("codex_json_turn.steps"),
        answer(QStringLiteral("thread-in"), QStringLiteral("Took "), QStringLiteral("over")));
    view.send(QStringLiteral("Fix the build"));
    ASSERT_TRUE(view.waitIdle());

    EXPECT_EQ(view.state().errorMessage, std::nullopt);
    EXPECT_EQ(view.state().activeProviderId, codexAgent);
    // The refused attempt leaves no reply, even with the text it had begun.
    EXPECT_EQ(contentsOf(view.stored(), MessageRole::assistant), QStringList {QStringLiteral("Took \n\nover")});
    EXPECT_EQ(contentsOf(view.stored(), MessageRole::handoff),
        QStringList {QStringLiteral("Streamer is not signed in. Switched to Coder.")});
    // Reads the provider status board; a null entry would mean the stream agent was never given a
    // status.
    const auto board = world.scope().read(providerStatusesProvider);
    const ProviderStatus *status = board->state().status(streamAgent);
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->state, ProviderState::loginRequired);
    // The chat had no earlier messages, and the prompt Coder gets is the request alone.
    EXPECT_EQ(world.promptOf(codexScript), QStringLiteral("Fix the build"));
}

// The project's instructions file is wrapped into the first prompt. It is left out of a resumed
// turn unless its content has changed.
TEST_F(TurnRoadTest, TheProjectsInstructionsGoToANewSessionAndToAResumedOneOnlyWhenChanged)
{
    // Written before the chat starts, so the very first prompt includes it.
    world.writeProjectFile(QStringLiteral("NOBRA.md"), "Indent with tabs.\n");
    const ChatSession chat = world.newChat();
    ChatView view(world, chat.id);
    answeredTurn(
        view, QStringLiteral("First"), QStringLiteral("sess-i"), QStringLiteral("One "), QStringLiteral("reply."));
    const QString first = world.promptOf(streamScript);
    EXPECT_TRUE(first.startsWith(QStringLiteral("<nobra-instructions>"))) << first.toStdString();
    EXPECT_TRUE(first.contains(QStringLiteral("Indent with tabs.")));
    // The instructions block comes first, then a blank line, then the request.
    EXPECT_TRUE(first.endsWith(QStringLiteral("</nobra-instructions>\n\nFirst"))) << first.toStdString();

    answeredTurn(
        view, QStringLiteral("Second"), QStringLiteral("sess-i"), QStringLiteral("Two "), QStringLiteral("reply."));
    // The file is unchanged and the session is resumed, so only the request is sent.
    EXPECT_EQ(world.promptOf(streamScript), QStringLiteral("Second"));

    // Changing the file makes the next prompt carry the new instructions and drop the old ones.
    world.writeProjectFile(QStringLiteral("NOBRA.md"), "Indent with four spaces.\n");
    answeredTurn(
        view, QStringLiteral("Third"), QStringLiteral("sess-i"), QStringLiteral("Three "), QStringLiteral("reply."));
    const QString third = world.promptOf(streamScript);
    EXPECT_TRUE(third.contains(QStringLiteral("Indent with four spaces."))) << third.toStdString();
    EXPECT_FALSE(third.contains(QStringLiteral("Indent with tabs.")));
    EXPECT_TRUE(third.endsWith(QStringLiteral("</nobra-instructions>\n\nThird"))) << third.toStdString();
    // The third turn still resumes the same session even though instructions were re-sent.
    EXPECT_TRUE(world.argsOf(streamScript).contains(QStringLiteral("sess-i")));
}

// Every agent answers with its usage limit: the stream agent's models until streamReset, the
// Codex agent for five hours, the plain agent until plainReset.
void scriptEveryAgentLimited(World &world, qint64 streamReset, qint64 plainReset)
{
    // The stream agent's limit values. MODEL is added below for each script.
    ScriptValues streamLimit {{QStringLiteral("SESSION"), QStringLiteral("sess-q")},
        {QStringLiteral("PARTIAL"), QStringLiteral("Beginning")},
        {QStringLiteral("RESET_EPOCH"), QString::number(streamReset)}};
    streamLimit.insert(QStringLiteral("MODEL"), QStringLiteral("m1"));
    world.script(streamScript, QStringLiteral("stream_json_limit.steps"), streamLimit);
    // insert replaces MODEL, so the second-model script differs from the first only in its model.
    streamLimit.insert(QStringLiteral("MODEL"), QStringLiteral("m2"));
    world.script(streamSecondModelScript, QStringLiteral("stream_json_limit.steps"), streamLimit);
    // The Codex limit is given as a relative "5 hours" rather than an epoch.
    world.script(codexScript, QStringLiteral("codex_json_limit.steps"),
        {{QStringLiteral("SESSION"), QStringLiteral("thread-q")},
            {QStringLiteral("RESET_IN"), QStringLiteral("5 hours")}});
    // The plain agent's reset is given as an ISO date string in UTC, built from plainReset.
    world.script(plainScript, QStringLiteral("plain_limit.steps"),
        {{QStringLiteral("RESET_ISO"), QDateTime::fromSecsSinceEpoch(plainReset, Qt::UTC).toString(Qt::ISODate)}});
}

// When every agent is limited, the message waits for the earliest reset, is sent then, and the
// chat later returns to the first agent.
TEST(QueuedTurn, WaitsWhileEveryAgentIsLimitedAndGoesOutAtTheEarliestReset)
{
    // The injected clock lets timers().jumpTo move time without waiting.
    World world(World::Options {.injectedClock = true});
    const ChatSession chat = world.newChat();
    const qint64 now = world.timers().now;
    const qint64 streamReset = now + 3 * 3600;
    // Worked example: the stream agent resets at now+3h, Codex in 5 hours, the plain agent at
    // now+1h. So the earliest reset is the plain agent's, which the waiting checks below expect.
    const qint64 plainReset = now + 3600;
    scriptEveryAgentLimited(world, streamReset, plainReset);
    ChatView view(world, chat.id);
    // Used to show that a queued chat has no streaming session entry.
    const auto streaming = world.scope().read(streamingSessionsProvider);

    view.send(QStringLiteral("Queued request"));
    ASSERT_TRUE(view.waitQueued());
    EXPECT_EQ(view.state().waitingForName, QStringLiteral("Plainer"));
    EXPECT_EQ(view.state().waitingUntil, plainReset);
    EXPECT_FALSE(streaming->state().contains(chat.id)) << "a queued chat is not streaming";
    const QStringList notices = contentsOf(view.stored(), MessageRole::handoff);
    ASSERT_FALSE(notices.isEmpty());
    EXPECT_TRUE(notices.last().contains(QStringLiteral("All agents are at their limit. Your message will be sent when "
                                                       "Plainer resets (")))
        << notices.join(QLatin1Char('|')).toStdString();
    // The plain agent's limit was stored from its ISO reset string.
    EXPECT_EQ(runTask(world.scope().read(cooldownRepositoryProvider)->getResetAt(plainAgent)), plainReset);

    // Nothing happens before the reset, however long the chat waits.
    world.script(plainScript, QStringLiteral("plain_turn.steps"),
        {{QStringLiteral("REPLY_HEAD"), QStringLiteral("Sent after")},
            {QStringLiteral("REPLY_TAIL"), QStringLiteral("the wait")}});
    // Moves to 120 seconds before the plain reset. Any early wake-up runs here, and the chat must
    // still be waiting afterwards.
    world.timers().jumpTo(plainReset - 120);
    // The statuses the early wake-up asks for have all come in.
    ASSERT_TRUE(testing_support::spawnedTasksEnd());
    EXPECT_TRUE(view.state().waitingUntil.has_value());

    // One second past the reset, the queued message is sent.
    world.timers().jumpTo(plainReset + 1);
    ASSERT_TRUE(view.waitIdle()) << "the queued message was not sent";
    EXPECT_EQ(view.state().errorMessage, std::nullopt);
    EXPECT_EQ(view.state().activeProviderId, plainAgent);
    // The plain agent's reply keeps a trailing newline in the stored text.
    EXPECT_EQ(contentsOf(view.stored(), MessageRole::assistant).last(), QStringLiteral("Sent after\n\nthe wait\n"));
    EXPECT_TRUE(contentsOf(view.stored(), MessageRole::handoff)
            .contains(QStringLiteral("Plainer is available again. Sending your message.")));
    EXPECT_TRUE(world.promptOf(plainScript).endsWith(QStringLiteral("Queued request\n")));

    // When the first agent's limit ends, the idle chat goes back to it.
    world.timers().jumpTo(streamReset + 1);
    // Moving past streamReset lets the now idle chat switch back to the stream agent without a new
    // message.
    ASSERT_TRUE(view.waitFor([&] { return view.state().activeProviderId == streamAgent; }))
        << view.state().activeProviderId.toStdString();
    EXPECT_TRUE(view.waitFor([&] {
        return view.shown(MessageRole::handoff)
            .contains(QStringLiteral("Streamer is available again. Switched back from Plainer."));
    }));
    // The switch back is persisted in the chat's session row, not only in the view state.
    EXPECT_EQ(runTask(world.projects()->getSession(chat.id))->activeProviderId, streamAgent);
}

// Closing the application while a message waits for a reset keeps the message and stores no
// interrupted reply.
TEST(QueuedTurn, ClosingTheAppWhileATurnWaitsKeepsTheMessageWithoutAReply)
{
    World world(World::Options {.injectedClock = true});
    const ChatSession chat = world.newChat();
    const qint64 now = world.timers().now;
    // Same limits as the test above: the plain agent would reset first, after one hour.
    scriptEveryAgentLimited(world, now + 3 * 3600, now + 3600);
    {
        ChatView view(world, chat.id);
        view.send(QStringLiteral("Waiting request"));
        ASSERT_TRUE(view.waitQueued());
        // The view goes; the waiting turn keeps its controller until the application ends.
        view.close();
        // A container nobody watches goes at the next turn of the event loop.
        ASSERT_TRUE(testing_support::letQueuedCallsRun());
        // The controller still exists after the view closed, because the waiting turn holds it.
        ASSERT_TRUE(world.scope().exists(chatControllerProvider, chat.id));
        // The scope is closed while the turn is still waiting, standing for the application
        // ending.
        world.closeScope();
    }
    world.reopenScope();
    ChatView reopened(world, chat.id);
    EXPECT_FALSE(reopened.state().isStreaming);
    EXPECT_EQ(reopened.shown(MessageRole::user), QStringList {QStringLiteral("Waiting request")});
    // Each limited attempt kept what it wrote before its limit; nothing pretends to be the answer.
    EXPECT_EQ(reopened.shown(MessageRole::assistant),
        (QStringList {QStringLiteral("Beginning"), QStringLiteral("Beginning")}));
    // A waiting turn that was never running gets no interrupted mark.
    EXPECT_FALSE(reopened.shown(MessageRole::assistant).contains(QStringLiteral("(Interrupted)")));
}

} // namespace
} // namespace integration_testing
