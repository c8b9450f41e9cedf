// Sending a turn and what each attempt's events make of it: the prompt an agent gets (request,
// resumed session, handoff, standing instructions), the stored reply, retries, sign-in problems,
// stopping, usage and budget notices.

#include "app/chat/chat_controller_helpers.h"

#include "app/data_providers.h"
#include "conversation/instructions.h"
#include "data/agent_session_repository.h"
#include "data/project_repository.h"
#include "data/transcript_repository.h"
#include "harness/async_helpers.h"
#include "runtime/process_cli_adapter.h"
#include "support/spawn.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

using namespace varnel;
using namespace chat_testing;
using testing_support::letQueuedCallsRun;
using testing_support::runTask;
using testing_support::spawnedTasksEnd;
using testing_support::spinUntil;

class ChatTurnTest : public ChatFixture
{
protected:
    // One whole turn: the message, the agent's reply text and its end with the session id.
    std::shared_ptr<FakeRun> turn(ChatController &chat, const QString &text, const QString &reply,
        std::optional<QString> agentSession = std::nullopt)
    {
        // sendAndWaitForRun yields no run when no attempt started. EXPECT_TRUE is used rather than
        // ASSERT_TRUE because googletest's fatal assertions can only sit in functions returning
        // void, so the helper hands the empty run back instead.
        auto run = sendAndWaitForRun(chat, text);
        EXPECT_TRUE(run);
        if (!run)
            return run;
        // The reply text must stream before the end event that carries the session id. waitIdle
        // then lets the controller store both before any caller inspects state or storage.
        run->text(reply);
        run->done(agentSession);
        waitIdle(chat);
        return run;
    }

    std::optional<QString> storedAgentSession(const QString &chatId, const QString &agentId)
    {
        // Reads the agent session id stored for this chat and agent straight from the repository.
        // It is empty when none is stored, which the retry test relies on after a failed resume.
        return runTask(scope().read(agentSessionRepositoryProvider)->get(chatId, agentId));
    }

    // The one agent is the fake agent program playing the script, through the process adapter;
    // answers the chat after one message of it has been answered.
    QString runRealAgent(const QByteArray &script, OutputFormat format, const QString &text)
    {
        // The script lives under m_root, and the fake agent program reads it through its --script
        // argument in runCommand.
        const QString path = m_root.filePath(QStringLiteral("script.txt"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(script);
        file.close();
        auto config = agentConfig(QStringLiteral("alpha"), QStringLiteral("Alpha"), 1);
        config.runCommand = {QStringLiteral(FAKE_AGENT_PATH), QStringLiteral("--script"), path};
        // The resume command and new-session arguments are emptied, which leaves runCommand as
        // this agent's only configured command.
        config.resumeCommand.clear();
        config.newSessionArgs.clear();
        config.outputFormat = format;
        setConfigs({config});
        // Swapping in createAdapter makes runs go through the real process adapter instead of the
        // fake runs. The scope is reopened after the configuration and factory change so that the
        // providers are built again from them.
        m_adapterFactory = createAdapter;
        closeScope();
        openScope();

        const QString chatId = createChat();
        auto chat = open(chatId);
        spawn(chat->sendMessage(text));
        // sendMessage is only spawned, so waiting for streaming to begin keeps waitIdle from
        // returning before the attempt has even started.
        EXPECT_TRUE(spinUntil([&] { return chat->state().isStreaming; }));
        waitIdle(*chat.get());
        // The streamed failure message is built only when the expectation fails, so errorMessage
        // is dereferenced only when it holds a value.
        EXPECT_FALSE(chat->state().errorMessage.has_value()) << chat->state().errorMessage->toStdString();
        return chatId;
    }

    // Reduces messages to their text so that whole transcripts compare as plain string lists.
    static QStringList contents(const QList<ChatMessage> &messages)
    {
        QStringList list;
        for (const auto &message : messages)
            list.append(message.content);
        return list;
    }
};

TEST_F(ChatTurnTest, theFirstTurnSendsTheRequestInANewSessionAndStoresTheReply)
{
    const QString chatId = createChat();
    auto chat = open(chatId);
    // The request is sent with surrounding spaces. The prompt, the stored user row and the chat
    // title all show it trimmed to "hello there".
    const auto run = turn(*chat.get(), QStringLiteral("  hello there  "), QStringLiteral("Hi!"), QStringLiteral("s-1"));
    ASSERT_TRUE(run);

    EXPECT_EQ(run->agentId, QStringLiteral("alpha"));
    EXPECT_EQ(run->prompt, QStringLiteral("hello there"));
    // No session is stored yet for alpha, so the attempt resumes nothing and gets a freshly made
    // session id instead.
    EXPECT_FALSE(run->options.resumeSessionId.has_value());
    EXPECT_TRUE(run->options.newSessionId.has_value());
    EXPECT_EQ(run->mode, PermissionMode::ask);
    EXPECT_EQ(run->folder, m_projectFolder);

    const auto &state = chat->state();
    EXPECT_EQ(contents(state.messages), (QStringList {QStringLiteral("hello there"), QStringLiteral("Hi!")}));
    EXPECT_FALSE(state.messages[1].isStreaming);
    EXPECT_EQ(state.messages[1].providerId, QStringLiteral("alpha"));
    EXPECT_FALSE(state.streamingMessageId.has_value());
    EXPECT_FALSE(state.errorMessage.has_value());
    EXPECT_EQ(contents(storedMessages(chatId)), contents(state.messages));
    // The id passed with the end event, s-1, becomes the stored session for this chat and agent.
    EXPECT_EQ(storedAgentSession(chatId, QStringLiteral("alpha")), QStringLiteral("s-1"));
    // The chat title is taken from the trimmed first request, and the answering agent becomes the
    // chat's active provider.
    EXPECT_EQ(runTask(projects()->getSession(chatId))->title, QStringLiteral("hello there"));
    EXPECT_EQ(runTask(projects()->getSession(chatId))->activeProviderId, QStringLiteral("alpha"));
}

TEST_F(ChatTurnTest, theSameAgentResumesItsSessionWithTheRequestAlone)
{
    auto chat = open(createChat());
    turn(*chat.get(), QStringLiteral("one"), QStringLiteral("first"), QStringLiteral("s-1"));
    const auto second = turn(*chat.get(), QStringLiteral("two"), QStringLiteral("second"));
    ASSERT_TRUE(second);
    // Resuming s-1 carries the bare request, with no handoff text, because the agent already holds
    // the earlier exchange in its session.
    EXPECT_EQ(second->prompt, QStringLiteral("two"));
    EXPECT_EQ(second->options.resumeSessionId, QStringLiteral("s-1"));
    EXPECT_FALSE(second->options.newSessionId.has_value());
    // One adapter while the agent's configuration stays the same object.
    EXPECT_EQ(m_agents->adaptersMade, 1);
}

TEST_F(ChatTurnTest, anAgentSessionIdOutsideTheSafeSetIsNotResumed)
{
    const QString chatId = createChat();
    auto chat = open(chatId);
    turn(*chat.get(), QStringLiteral("one"), QStringLiteral("first"), QStringLiteral("s-1"));
    // Overwrites the stored session with an id that contains a space and a semicolon.
    runTask(scope()
            .read(agentSessionRepositoryProvider)
            ->set(chatId, QStringLiteral("alpha"), QStringLiteral("x; rm -rf")));
    const auto second = turn(*chat.get(), QStringLiteral("two"), QStringLiteral("second"));
    ASSERT_TRUE(second);
    // That id is not resumed. Even though the agent is the same, the prompt opens with the
    // continuation text instead.
    EXPECT_FALSE(second->options.resumeSessionId.has_value());
    EXPECT_TRUE(second->prompt.startsWith(QStringLiteral(
        "You are continuing an earlier conversation with this user. Review the repo state, then continue.\n")));
}

// One handoff situation. alphaCanResume false removes alpha's resume command. secondAgent, when
// set, is pinned before the second turn. opening is the prefix the second prompt must start with.
struct HandoffCase {
    const char *name;
    bool alphaCanResume;
    std::optional<QString> secondAgent; // pinned for the second turn
    QString opening;
};

class ChatHandoffTest
    : public ChatTurnTest
    , public testing::WithParamInterface<HandoffCase>
{ };

TEST_P(ChatHandoffTest, anAttemptThatCannotResumeGetsTheHandoffPrompt)
{
    const auto &param = GetParam();
    auto alpha = agentConfig(QStringLiteral("alpha"), QStringLiteral("Alpha"), 1);
    // Without a resume command, alpha cannot pick up s-1 even though it is stored.
    if (!param.alphaCanResume)
        alpha.resumeCommand.clear();
    setConfigs({alpha, agentConfig(QStringLiteral("beta"), QStringLiteral("Beta"), 2)});
    auto chat = open(createChat());
    turn(*chat.get(), QStringLiteral("build the parser"), QStringLiteral("parser built"), QStringLiteral("s-1"));
    // Pinning beta makes the second turn go to an agent that has no session in this chat.
    if (param.secondAgent)
        run(chat->selectProvider(param.secondAgent));
    const auto second = turn(*chat.get(), QStringLiteral("now the tests"), QStringLiteral("ok"));
    ASSERT_TRUE(second);

    // In both cases the second attempt starts fresh and gets the earlier exchange through the
    // prompt instead.
    EXPECT_FALSE(second->options.resumeSessionId.has_value());
    EXPECT_TRUE(second->prompt.startsWith(param.opening)) << second->prompt.toStdString();
    // The handoff prompt carries the transcript under role headings, the user's text and the Alpha
    // reply under the agent's display name. The project folder is not a git repository here, so
    // the prompt carries that note in place of repository state.
    EXPECT_TRUE(second->prompt.contains(QStringLiteral("### User\nbuild the parser\n")));
    EXPECT_TRUE(second->prompt.contains(QStringLiteral("### Alpha\nparser built\n")));
    EXPECT_TRUE(second->prompt.contains(QStringLiteral("Not a git repository. Inspect the files directly.")));
    EXPECT_TRUE(second->prompt.contains(QStringLiteral("Chat: build the parser")));
    // The new request always comes last, under its own heading, after the transcript and the
    // context.
    EXPECT_TRUE(second->prompt.endsWith(QStringLiteral("## Current request\nnow the tests\n")));
}

// Two cases are covered: alpha itself when it cannot resume, and beta taking over from alpha. For
// beta, the opening names the earlier agent and then tells the new one who it is.
INSTANTIATE_TEST_SUITE_P(Handoffs, ChatHandoffTest,
    testing::Values(HandoffCase {"sameAgentWithoutResume", false, std::nullopt,
                        QStringLiteral("You are continuing an earlier conversation with this user.")},
        HandoffCase {"anotherAgent", true, QStringLiteral("beta"),
            QStringLiteral("You are continuing work started by another AI agent (Alpha). Review the repo state, then "
                           "continue.\nYou are Beta.")}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ChatTurnTest, aFailedResumeIsRetriedOnceInANewSessionAndASecondFailureEndsTheTurn)
{
    const QString chatId = createChat();
    auto chat = open(chatId);
    turn(*chat.get(), QStringLiteral("one"), QStringLiteral("first"), QStringLiteral("s-1"));

    const auto resumed = sendAndWaitForRun(*chat.get(), QStringLiteral("two"));
    ASSERT_TRUE(resumed);
    EXPECT_EQ(resumed->options.resumeSessionId, QStringLiteral("s-1"));
    resumed->error(QStringLiteral("No conversation found with session ID s-1"));
    // Three runs: the first turn, the failed resume of s-1, and the retry that the controller
    // starts on its own.
    ASSERT_TRUE(spinUntil([&] { return m_agents->runs.size() == 3; }));
    const auto fresh = m_agents->last();
    EXPECT_FALSE(fresh->options.resumeSessionId.has_value());
    EXPECT_TRUE(fresh->options.newSessionId.has_value());
    EXPECT_TRUE(fresh->prompt.startsWith(QStringLiteral("You are continuing an earlier conversation with this user.")));
    // After the failed resume, the stored session s-1 is dropped, so a later turn will not try it
    // again.
    EXPECT_TRUE(spinUntil([&] { return !storedAgentSession(chatId, QStringLiteral("alpha")); }));

    fresh->error(QStringLiteral("still broken"));
    waitIdle(*chat.get());
    // The fresh attempt's failure ends the turn with no fourth run, and its message becomes the
    // chat's error.
    EXPECT_EQ(m_agents->runs.size(), 3u);
    EXPECT_EQ(chat->state().errorMessage, QStringLiteral("still broken"));
    // Neither failed attempt left a reply row behind.
    EXPECT_EQ(contents(storedMessages(chatId)),
        (QStringList {QStringLiteral("one"), QStringLiteral("first"), QStringLiteral("two")}));
}

TEST_F(ChatTurnTest, anErrorAfterTextKeepsTheTextAndShowsTheError)
{
    const QString chatId = createChat();
    auto chat = open(chatId);
    const auto run = sendAndWaitForRun(*chat.get(), QStringLiteral("go"));
    // Text that streamed before the error is kept as the stored reply, while the error still shows
    // on the chat.
    run->text(QStringLiteral("half an answer"));
    run->error(QStringLiteral("connection reset"));
    waitIdle(*chat.get());
    EXPECT_EQ(chat->state().errorMessage, QStringLiteral("connection reset"));
    EXPECT_EQ(storedMessages(chatId).last().content, QStringLiteral("half an answer"));
}

TEST_F(ChatTurnTest, aSignInErrorRemovesTheRowMarksTheAgentAndRoutesOn)
{
    const QString chatId = createChat();
    auto chat = open(chatId);
    const auto first = sendAndWaitForRun(*chat.get(), QStringLiteral("hello"));
    ASSERT_TRUE(first);
    first->text(QStringLiteral("some text"));
    // The error text is a sign-in complaint. It is told apart from an ordinary error such as
    // "connection reset" in the previous test.
    first->error(QStringLiteral("Invalid API key. Please log in again."));
    // The controller starts a second attempt by itself, on beta, the agent configured next after
    // alpha.
    ASSERT_TRUE(spinUntil([&] { return m_agents->runs.size() == 2; }));
    const auto second = m_agents->last();
    EXPECT_EQ(second->agentId, QStringLiteral("beta"));
    // The status board gets a sign-in mark for alpha that tells the user how to sign in again.
    EXPECT_TRUE(m_board->marks.contains(
        QStringLiteral("sign in alpha: Run \"alpha\" in a terminal and sign in, then press refresh.")));
    second->text(QStringLiteral("beta here"));
    second->done();
    waitIdle(*chat.get());

    // alpha's partial "some text" row is gone. In its place is a notice of the switch, followed by
    // beta's reply.
    EXPECT_EQ(contents(storedMessages(chatId)),
        (QStringList {QStringLiteral("hello"), QStringLiteral("Alpha is not signed in. Switched to Beta."),
            QStringLiteral("beta here")}));
    // beta stays the active provider for later turns.
    EXPECT_EQ(chat->state().activeProviderId, QStringLiteral("beta"));
}

// One stop case. streamed is the text sent before stopping, and stored is what the reply row must
// hold afterwards.
struct StopCase {
    const char *name;
    QString streamed;
    QString stored;
};

class ChatStopTest
    : public ChatTurnTest
    , public testing::WithParamInterface<StopCase>
{ };

TEST_P(ChatStopTest, stoppingARunningAttemptKillsItAndSettlesTheRow)
{
    const auto &param = GetParam();
    const QString chatId = createChat();
    auto chat = open(chatId);
    const auto run = sendAndWaitForRun(*chat.get(), QStringLiteral("long task"));
    ASSERT_TRUE(run);
    // The withoutText case streams nothing. Its wait below is then met at once by an empty
    // streaming text.
    if (!param.streamed.isEmpty())
        run->text(param.streamed);
    // Stopping only after the streamed text has reached the controller makes the settled row
    // depend on that text.
    ASSERT_TRUE(spinUntil([&] { return chat->streamingText() == param.streamed; }));
    // this-> is needed because the local run shadows the fixture's run helper.
    this->run(chat->stopStreaming());
    EXPECT_TRUE(run->cancelled);
    EXPECT_FALSE(chat->state().isStreaming);
    // A stop with text keeps that text. A stop without text stores the "(Stopped)" placeholder,
    // both in state and in storage.
    EXPECT_EQ(chat->state().messages.last().content, param.stored);
    EXPECT_TRUE(spinUntil([&] { return storedMessages(chatId).last().content == param.stored; }));

    // A stopped attempt without text is no reply: the next turn of the same agent starts over
    // with the handoff, since nothing was answered in a session it could resume.
    const auto next = turn(*chat.get(), QStringLiteral("again"), QStringLiteral("done"));
    ASSERT_TRUE(next);
    // Only the case without text is checked, and there the next prompt is exactly the bare
    // request.
    if (param.streamed.isEmpty()) {
        EXPECT_EQ(next->prompt, QStringLiteral("again"));
    }
}

// The two cases are a stop after partial work and a stop before any text.
INSTANTIATE_TEST_SUITE_P(Stops, ChatStopTest,
    testing::Values(StopCase {"withText", QStringLiteral("partial work"), QStringLiteral("partial work")},
        StopCase {"withoutText", QString(), QStringLiteral("(Stopped)")}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ChatTurnTest, aRunThatEndsWithoutTextStoresNoOutputAndTheFinalResultWhenGiven)
{
    const QString chatId = createChat();
    auto chat = open(chatId);
    auto run = sendAndWaitForRun(*chat.get(), QStringLiteral("quiet"));
    // An end with neither streamed text nor a final result stores the "(No output)" placeholder.
    run->done(QStringLiteral("s-1"));
    waitIdle(*chat.get());
    EXPECT_EQ(chat->state().messages.last().content, QStringLiteral("(No output)"));

    run = sendAndWaitForRun(*chat.get(), QStringLiteral("result only"));
    // An end with only a final result stores that result as the reply.
    run->done(QStringLiteral("s-1"), QStringLiteral("the final answer"));
    waitIdle(*chat.get());
    EXPECT_EQ(chat->state().messages.last().content, QStringLiteral("the final answer"));

    run = sendAndWaitForRun(*chat.get(), QStringLiteral("both"));
    run->text(QStringLiteral("streamed"));
    // When text has streamed, it wins over the final result given at the end.
    run->done(QStringLiteral("s-1"), QStringLiteral("result"));
    waitIdle(*chat.get());
    EXPECT_EQ(chat->state().messages.last().content, QStringLiteral("streamed"));
}

TEST_F(ChatTurnTest, toolBadgesWithTheSameIdReplaceEachOtherAndResultsAreIgnored)
{
    auto chat = open(createChat());
    const auto run = sendAndWaitForRun(*chat.get(), QStringLiteral("use tools"));
    // t1 is reported twice with different details, so the second report replaces the first badge
    // in place: Read a.txt becomes Read b.txt at index 0.
    run->stream->add(ToolActivityEvent {QStringLiteral("t1"), QStringLiteral("Read"), QStringLiteral("a.txt")});
    // Events without an id never replace one another. The two Bash badges stay separate, in
    // arrival order.
    run->stream->add(ToolActivityEvent {std::nullopt, QStringLiteral("Bash"), QStringLiteral("ls")});
    run->stream->add(ToolActivityEvent {QStringLiteral("t1"), QStringLiteral("Read"), QStringLiteral("b.txt")});
    run->stream->add(ToolActivityEvent {std::nullopt, QStringLiteral("Bash"), QStringLiteral("pwd")});
    // The flagged t1 event is a result, and it changes neither the badge count nor t1's detail.
    run->stream->add(ToolActivityEvent {QStringLiteral("t1"), QStringLiteral("Read"), std::nullopt, true});
    // The model name lands on the reply row being streamed.
    run->stream->add(ModelInfoEvent {QStringLiteral("m-big")});
    ASSERT_TRUE(spinUntil([&] { return chat->state().activeTools.size() == 3; }));
    // Letting queued calls run means any late handling of the events is applied before the tools
    // are copied. The count of 3 is then final, not merely reached.
    ASSERT_TRUE(letQueuedCallsRun());
    const auto tools = chat->state().activeTools;
    ASSERT_EQ(tools.size(), 3);
    EXPECT_EQ(tools[0], (ToolBadge {QStringLiteral("t1"), QStringLiteral("Read"), QStringLiteral("b.txt")}));
    EXPECT_EQ(tools[1].detail, QStringLiteral("ls"));
    EXPECT_EQ(tools[2].detail, QStringLiteral("pwd"));
    EXPECT_EQ(chat->state().messages.last().model, QStringLiteral("m-big"));
    // Ending the run leaves the chat idle before the test finishes.
    run->done();
    waitIdle(*chat.get());
}

TEST_F(ChatTurnTest, standingInstructionsGoToNewSessionsAndToResumedOnesOnlyWhenChanged)
{
    auto chat = open(createChat());
    // Builds the expected instructions block from global instructions alone, with the second
    // instruction field empty.
    const auto blockOf = [](const QString &global) {
        return *Instructions {global, QString()}.block();
    };
    const QString removed = QStringLiteral("<nobra-instructions>The earlier standing instructions were removed and no "
                                           "longer apply.</nobra-instructions>\n\n");

    storeSetting(QStringLiteral("global_instructions"), QStringLiteral("Be brief."));
    // A new session gets the block, a blank line, and then the request.
    const auto first = turn(*chat.get(), QStringLiteral("one"), QStringLiteral("1"), QStringLiteral("s-1"));
    EXPECT_EQ(first->prompt, blockOf(QStringLiteral("Be brief.")) + QStringLiteral("\n\none"));

    // Resuming with unchanged instructions sends the bare request, since the session has already
    // seen them.
    const auto same = turn(*chat.get(), QStringLiteral("two"), QStringLiteral("2"), QStringLiteral("s-1"));
    EXPECT_EQ(same->prompt, QStringLiteral("two"));

    // Changed instructions are sent again to the resumed session, as a new block in front of the
    // request.
    storeSetting(QStringLiteral("global_instructions"), QStringLiteral("Use tabs."));
    const auto changed = turn(*chat.get(), QStringLiteral("three"), QStringLiteral("3"), QStringLiteral("s-1"));
    EXPECT_EQ(changed->prompt, blockOf(QStringLiteral("Use tabs.")) + QStringLiteral("\n\nthree"));

    // Instructions of only whitespace count as removed. The resumed session is told once that the
    // earlier block no longer applies.
    storeSetting(QStringLiteral("global_instructions"), QStringLiteral("  "));
    const auto gone = turn(*chat.get(), QStringLiteral("four"), QStringLiteral("4"), QStringLiteral("s-1"));
    EXPECT_EQ(gone->prompt, removed + QStringLiteral("four"));

    // Once the removal has been sent, later turns carry nothing extra.
    const auto after = turn(*chat.get(), QStringLiteral("five"), QStringLiteral("5"), QStringLiteral("s-1"));
    EXPECT_EQ(after->prompt, QStringLiteral("five"));
}

// Costs in USD are reported one usage event each. notices lists the handoff-role rows expected, in
// order.
struct BudgetCase {
    const char *name;
    QList<double> costs;
    QStringList notices;
};

class ChatBudgetTest
    : public ChatTurnTest
    , public testing::WithParamInterface<BudgetCase>
{ };

TEST_P(ChatBudgetTest, usageIsRecordedAndEachBudgetThresholdIsAnnouncedOnce)
{
    const auto &param = GetParam();
    // Budget notices apply to an agent that is connected and billed by API key. The monthly USD
    // budget here is 10.
    m_board->setStatus(QStringLiteral("alpha"), ProviderState::connected, std::nullopt, Billing::apiKey);
    m_board->budgets.insert(QStringLiteral("alpha"), AgentBudget {.kind = BudgetKind::usd, .limit = 10});
    const QString chatId = createChat();
    auto chat = open(chatId);
    const auto run = sendAndWaitForRun(*chat.get(), QStringLiteral("spend"));
    for (const double cost : param.costs)
        run->stream->add(UsageEvent {.inputTokens = 100, .cachedInputTokens = 10, .outputTokens = 5, .costUsd = cost});
    // Let every usage report be recorded before the turn ends.
    ASSERT_TRUE(spawnedTasksEnd()) << "the usage was not recorded";
    run->text(QStringLiteral("spent"));
    run->done();
    waitIdle(*chat.get());
    ASSERT_TRUE(spawnedTasksEnd());

    const auto totals
        = runTask(scope().read(usageRepositoryProvider)->apiKeyTotals(QStringLiteral("alpha"), std::nullopt));
    // Each usage event reports 100 input tokens, so the total is 500 for the five-event case and
    // 100 for the one-event case.
    EXPECT_EQ(totals.totalInputTokens, 100 * param.costs.size());
    QStringList notices;
    for (const auto &message : storedMessages(chatId)) {
        // Budget notices are stored as handoff-role rows, so only those rows are gathered.
        if (message.role == MessageRole::handoff)
            notices.append(message.content);
    }
    EXPECT_EQ(notices, param.notices) << notices.join(QStringLiteral(" / ")).toStdString();
}

// stepByStep adds 3 at a time. The total reaches 9, which is 90% of 10, and announces that. At 12
// the limit is passed and that is announced. The fifth cost, reaching 15, adds nothing.
// pastBothAtOnce jumps straight to 12, so only the reached notice appears and the 90% notice is
// never written.
INSTANTIATE_TEST_SUITE_P(Budgets, ChatBudgetTest,
    testing::Values(BudgetCase {"stepByStep", {3, 3, 3, 3, 3},
                        {QStringLiteral("Alpha has used 90% of its Varnel budget ($9 of $10 this month)."),
                            QStringLiteral("Alpha reached its Varnel budget ($12 of $10 this month). New messages go "
                                           "to the next agent. This counts only what ran in Varnel; your provider's "
                                           "dashboard shows your full bill.")}},
        BudgetCase {"pastBothAtOnce", {12},
            {QStringLiteral("Alpha reached its Varnel budget ($12 of $10 this month). New messages go to the next "
                            "agent. This counts only what ran in Varnel; your provider's dashboard shows your full "
                            "bill.")}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ChatTurnTest, anAgentWithoutAnApiKeyRecordsUsageButNoBudgetNotice)
{
    // No API-key status is set for alpha. A cost of 5 against a limit of 1 therefore produces no
    // handoff-role row.
    m_board->budgets.insert(QStringLiteral("alpha"), AgentBudget {.kind = BudgetKind::usd, .limit = 1});
    const QString chatId = createChat();
    auto chat = open(chatId);
    const auto run = sendAndWaitForRun(*chat.get(), QStringLiteral("spend"));
    run->stream->add(UsageEvent {.inputTokens = 7, .outputTokens = 1, .costUsd = 5});
    ASSERT_TRUE(spawnedTasksEnd()) << "the usage was not recorded";
    run->done();
    waitIdle(*chat.get());
    for (const auto &message : storedMessages(chatId))
        EXPECT_NE(message.role, MessageRole::handoff) << message.content.toStdString();
}

TEST_F(ChatTurnTest, anOrdinaryTurnTakesARestorePointFirst)
{
    // With a git repository and a tracked file in place, the controller can take a restore point
    // before the agent runs.
    initGitRepo();
    QFile file(m_projectFolder + QStringLiteral("/notes.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("before\n");
    file.close();
    const QString chatId = createChat();
    auto chat = open(chatId);
    const auto run = turn(*chat.get(), QStringLiteral("change notes"), QStringLiteral("changed"));
    // Restore points are keyed by the id of the turn's user message, here the first message.
    const auto userId = chat->state().messages.first().id;
    EXPECT_EQ(chat->state().isGitRepo, true);
    EXPECT_TRUE(chat->state().checkpointIds.contains(userId));
}

TEST_F(ChatTurnTest, aTurnNamesTheUntrackedFilesItsRestorePointLeftOut)
{
    initGitRepo();
    QFile big(m_projectFolder + QStringLiteral("/big.bin"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // Untracked files left out of a restore point are named in a notice with their size. 150 ×
    // 1024 × 1024 = 157,286,400 bytes shows as 150 MB.
    ASSERT_TRUE(big.resize(150LL * 1024 * 1024)); // sparse: nothing is written
    big.close();
    const QString chatId = createChat();
    auto chat = open(chatId);
    turn(*chat.get(), QStringLiteral("build it"), QStringLiteral("built"));
    EXPECT_TRUE(chat->state().checkpointIds.contains(chat->state().messages.first().id));
    EXPECT_EQ(notices(chatId), QStringList {QStringLiteral("Not in the restore point: big.bin (150 MB)")});
}

TEST_F(ChatTurnTest, editingTheAgentBetweenTurnsMakesANewAdapter)
{
    auto chat = open(createChat());
    turn(*chat.get(), QStringLiteral("one"), QStringLiteral("1"), QStringLiteral("s-1"));
    auto edited = agentConfig(QStringLiteral("alpha"), QStringLiteral("Alpha"), 1);
    // The configuration values are the same as before, but they are new objects. Unlike the
    // resumed turn earlier, which kept one adapter, this makes the controller build a second
    // adapter.
    setConfigs({edited, agentConfig(QStringLiteral("beta"), QStringLiteral("Beta"), 2)});
    turn(*chat.get(), QStringLiteral("two"), QStringLiteral("2"), QStringLiteral("s-1"));
    EXPECT_EQ(m_agents->adaptersMade, 2);
}

TEST_F(ChatTurnTest, aRealAgentProcessAnswersThroughTheProcessAdapter)
{
    const QString chatId
        = runRealAgent("out Hello from the agent\nexit 0\n", OutputFormat::plain, QStringLiteral("say hello"));
    // The reply is compared trimmed, so a line ending carried over from the printed line does not
    // matter.
    EXPECT_EQ(storedMessages(chatId).last().content.trimmed(), QStringLiteral("Hello from the agent"));
}

TEST_F(ChatTurnTest, anAgentThatKeepsRunningAfterItsResultIsKilled)
{
    const QString pidFile = m_root.filePath(QStringLiteral("agent.pid"));
    const QString chatId
        = runRealAgent(QStringLiteral("pidfile %1\n"
                                      "out {\"type\":\"result\",\"subtype\":\"success\",\"is_error\":false,"
                                      "\"result\":\"All done.\",\"session_id\":\"abc-1\"}\n"
                                      "sleep 30000\n")
                           .arg(pidFile)
                           .toUtf8(),
            OutputFormat::streamJson, QStringLiteral("finish quickly"));
    // The result text from the event becomes the stored reply, even though the process has not
    // ended on its own.
    EXPECT_EQ(storedMessages(chatId).last().content, QStringLiteral("All done."));
    ASSERT_TRUE(spinUntil([&] { return QFile::exists(pidFile); }));
    QFile pid(pidFile);
    ASSERT_TRUE(pid.open(QIODevice::ReadOnly));
    const QByteArray id = pid.readAll().trimmed();
    // The chat shows the agent idle: its process must be gone, not still changing files.
    EXPECT_TRUE(spinUntil(
        [&] { return !QFile::exists(QStringLiteral("/proc/") + QString::fromLatin1(id)); }, std::chrono::seconds(5)))
        << "the agent process " << id.toStdString() << " still runs";
}

} // namespace
