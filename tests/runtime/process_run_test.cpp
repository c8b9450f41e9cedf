// Agent runs through real children: the fake agent program plays each script.

#include "runtime/process_run_helpers.h"

#include "platform/child_process.h"
#include "runtime/builtin_providers.h"
#include "runtime/process_run.h"
#include "runtime/retry_notices.h"

#include "harness/async_helpers.h"
#include "harness/process_helpers.h"
#include "runtime/parser_fixture_helpers.h"

#include <QDir>
#include <QElapsedTimer>

#include <algorithm>
#include <functional>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace run_testing;
using namespace varnel;
using parser_testing::describe;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing_support::processAlive;
using testing_support::readPid;
using testing_support::spinUntil;

namespace {

std::string text(const QString &t)
{
    return describe(TextChunkEvent {t});
}
std::string error(const QString &message)
{
    return describe(ErrorEvent {message});
}
std::string limit(const QString &message)
{
    return describe(LimitHitEvent {message});
}
std::string done(std::optional<QString> session = {}, std::optional<QString> result = {})
{
    return describe(DoneEvent {std::move(session), std::move(result)});
}

const QString resultLine = QStringLiteral(R"({"type":"result","is_error":false,"result":"ok","session_id":"s1"})");

// Plays the output through one run per place it can be cut, the second part written only once the
// adapter has read the first, and checks each run's recording. The runs go a few at a time, so
// that each run's limit is about that run, not about a hundred-odd children started at once on a
// slow or loaded machine.
void forEveryCut(const QByteArray &output, Format format, const std::function<void(const Recording &)> &check)
{
    constexpr qsizetype together = 8;
    Workspace workspace;
    for (qsizetype first = 0; first <= output.size(); first += together) {
        ReadPauses pauses(workspace);
        std::vector<std::pair<qsizetype, std::unique_ptr<AgentRun>>> runs;
        for (qsizetype cut = first; cut <= std::min(output.size(), first + together - 1); ++cut) {
            RunSetup setup;
            setup.format = format;
            setup.script = rawStep(output.first(cut)) + pauses.pause() + rawStep(output.sliced(cut));
            runs.emplace_back(cut, workspace.start(setup));
        }
        ASSERT_TRUE(pauses.releaseUntil([&] {
            return std::all_of(
                runs.cbegin(), runs.cend(), [](const auto &run) { return run.second->recording().closed(); });
        })) << "runs from the cut at "
            << first << " did not end";
        for (const auto &[cut, run] : runs) {
            SCOPED_TRACE(testing::Message() << "cut at " << cut);
            check(run->recording());
        }
    }
}

} // namespace

TEST(ProcessRun, EndingDecision)
{
    const QString errors5000 = QString(4990, u'e') + QStringLiteral("0123456789");
    const QString errors4000 = QString(4000, u'f');
    struct Case {
        const char *name;
        Format format;
        QString script;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"answer and exit 0", Format::plain, QStringLiteral("out Hi there\n"),
            {text(QStringLiteral("Hi there\n")), done()}},
        {"nothing at all and exit 0", Format::plain, QString(), {done()}},
        {"only blank output and exit 0", Format::plain, QStringLiteral("out   \n"), {done()}},
        {"limit phrase on error output, no answer", Format::plain,
            QStringLiteral("err   \nerr You reached your Usage Limit. \nexit 0\n"),
            {limit(QStringLiteral("You reached your Usage Limit."))}},
        {"limit phrase after an answer and exit 0", Format::plain,
            QStringLiteral("out Answer\nerr usage limit\nexit 0\n"), {text(QStringLiteral("Answer\n")), done()}},
        {"limit phrase after an answer and exit 1", Format::plain,
            QStringLiteral("out Answer\nerr usage limit\nexit 1\n"),
            {text(QStringLiteral("Answer\n")), limit(QStringLiteral("usage limit"))}},
        // A script that prints its error where it prints everything else.
        {"limit phrase on standard output and exit 1", Format::plain,
            QStringLiteral("out Error: usage limit reached. Try again in 2 minutes.\nexit 1\n"),
            {text(QStringLiteral("Error: usage limit reached. Try again in 2 minutes.\n")),
                limit(QStringLiteral("Error: usage limit reached. Try again in 2 minutes."))}},
        {"limit phrase on standard output and other error output, exit 1", Format::plain,
            QStringLiteral("outraw \\e[31mYou hit your usage limit.\\e[0m\\n\nerr Traceback: boom\nexit 1\n"),
            {text(QStringLiteral("You hit your usage limit.\n")), limit(QStringLiteral("You hit your usage limit."))}},
        {"limit phrase on standard output and exit 0", Format::plain,
            QStringLiteral("out The usage limit is 5 per day.\nexit 0\n"),
            {text(QStringLiteral("The usage limit is 5 per day.\n")), done()}},
        {"exit 1 without error output", Format::plain, QStringLiteral("exit 1\n"),
            {error(QStringLiteral("Fake exited with code 1."))}},
        {"exit 2 after an answer", Format::plain, QStringLiteral("out partial\nexit 2\n"),
            {text(QStringLiteral("partial\n")), error(QStringLiteral("Fake exited with code 2."))}},
        {"exit 1 with error lines", Format::plain,
            QStringLiteral("err \nerr   first problem\nerr\nerrraw second\\r\\nthird\\rfourth  \nexit 1\n"),
            {error(QStringLiteral("first problem\nsecond\nthird\nfourth"))}},
        {"exit 1 with 5000 characters of error output", Format::plain,
            QStringLiteral("err %1\nexit 1\n").arg(errors5000), {error(QStringLiteral("…") + errors5000.right(4000))}},
        {"exit 1 with 4000 characters of error output", Format::plain,
            QStringLiteral("err %1\nexit 1\n").arg(errors4000), {error(errors4000)}},
        {"result line, then exit 1", Format::claude, QStringLiteral("out %1\nerr crashed\nexit 1\n").arg(resultLine),
            {done(QStringLiteral("s1"), QStringLiteral("ok"))}},
        {"result line, then a limit on error output", Format::claude,
            QStringLiteral("out %1\nerr usage limit\nexit 1\n").arg(resultLine),
            {done(QStringLiteral("s1"), QStringLiteral("ok"))}},
        {"limit line on standard output that is not JSON", Format::claude,
            QStringLiteral("out Claude usage limit reached|1760000000\n"),
            {limit(QStringLiteral("Claude usage limit reached|1760000000")), done()}},
        {"json answer without a result line", Format::claude,
            QStringLiteral(R"(out {"type":"assistant","message":{"content":[{"type":"text","text":"Hi"}]}})"
                           "\nexit 0\n"),
            {text(QStringLiteral("Hi")), done()}},
        {"codex turn completed, then exit 3", Format::codex,
            QStringLiteral(R"(out {"type":"thread.started","thread_id":"t9"})"
                           "\n"
                           R"(out {"type":"turn.completed"})"
                           "\nexit 3\n"),
            {done(QStringLiteral("t9"))}},
    };
    Workspace workspace;
    for (const Case &c : cases) {
        RunSetup setup;
        setup.format = c.format;
        setup.script = c.script;
        const Recording recording = workspace.run(setup);
        EXPECT_THAT(recording.described(), ElementsAreArray(c.expected)) << c.name;
        EXPECT_EQ(recording.closes, 1) << c.name;
    }
}

TEST(ProcessRun, SameEventsWhereverTheOutputIsCut)
{
    // Multi-byte characters, a Windows line end and a final line without its line feed.
    const QByteArray output = QByteArray(R"({"type":"stream_event","event":{"type":"content_block_delta",)"
                                         R"("delta":{"type":"text_delta","text":"Grüße 😀"}}})"
                                         "\r\n")
        + resultLine.toUtf8();
    const std::vector<std::string> expected
        = {text(QStringLiteral("Grüße 😀")), done(QStringLiteral("s1"), QStringLiteral("ok"))};

    forEveryCut(output, Format::claude,
        [&](const Recording &recording) { EXPECT_THAT(recording.described(), ElementsAreArray(expected)); });
}

TEST(ProcessRun, PlainTextCutInsideAnEscapeOrALineEndComesOutClean)
{
    const QByteArray output = "\x1b[32mgreen\x1b[0m\r\nnext";
    forEveryCut(output, Format::plain, [](const Recording &recording) {
        EXPECT_EQ(recording.text(), QStringLiteral("green\nnext"));
        ASSERT_FALSE(recording.described().empty());
        EXPECT_EQ(recording.described().back(), done());
    });
}

TEST(ProcessRun, LineIsHandedOnWhenItsLineFeedArrives)
{
    Workspace workspace;
    const QString pidFile = workspace.path(QStringLiteral("agent.pid"));
    const QString written = workspace.path(QStringLiteral("half-written"));
    const QString goOn = workspace.path(QStringLiteral("go-on"));
    RunSetup setup;
    setup.format = Format::claude;
    // Half a line, then nothing until the test lets the agent finish it.
    setup.script = QStringLiteral("pidfile %1\n").arg(pidFile)
        + QStringLiteral(R"(outraw {"type":"system","subtype":"init",)")
        + QStringLiteral("\nwrite-file %1\nwait-for %2\n").arg(written, goOn)
        + QStringLiteral(R"(outraw "model":"m1"}\n)") + QStringLiteral("\nsleep 5000\n");
    std::unique_ptr<AgentRun> run = workspace.start(setup);
    ASSERT_TRUE(spinUntil([&] { return QFile::exists(written) && readPid(pidFile) > 0; }, 10s));
    // The adapter has read the half line out of the pipe, and handled what it read.
    ASSERT_TRUE(spinUntil([&] { return testing_support::unreadPipeBytes(readPid(pidFile), 1) == 0; }, 5s));
    ASSERT_TRUE(testing_support::letQueuedCallsRun());
    EXPECT_TRUE(run->recording().events.empty()) << "parsed before its line ended";
    ASSERT_TRUE(QFile(goOn).open(QIODevice::WriteOnly));
    ASSERT_TRUE(spinUntil([&] { return !run->recording().events.empty(); }, 3s));
    EXPECT_THAT(run->recording().described(), ElementsAre(describe(ModelInfoEvent {QStringLiteral("m1")})));
    EXPECT_FALSE(run->recording().closed());
    run->cancel();
    EXPECT_TRUE(run->waitClosed());
}

// The first run starts its supervisor with it; it leaves one started ahead for the next run, which
// gets the folder, the environment of its own time and the words all the same.
TEST(ProcessRun, ChildRunsInTheProjectFolderWithTheApplicationsEnvironment)
{
    (void)platform::takeReadyChild();
    Workspace workspace;
    RunSetup setup;
    setup.script = QStringLiteral("cwd\nenv VARNEL_RUN_TEST_VARIABLE\nargs\n");
    setup.prompt = QStringLiteral("the prompt; $HOME `x`");
    setup.arguments = {QStringLiteral("two words"), QStringLiteral("--message={prompt}")};
    for (const char *value : {"for the first run", "for the next run"}) {
        SCOPED_TRACE(value);
        qputenv("VARNEL_RUN_TEST_VARIABLE", value);
        const Recording recording = workspace.run(setup);
        EXPECT_EQ(recording.described().back(), done());
        EXPECT_EQ(recording.text(),
            QDir(workspace.folder()).canonicalPath() + QLatin1Char('\n') + QString::fromLatin1(value)
                + QStringLiteral("\narg:two words\narg:--message=the prompt; $HOME `x`\n"));
        // The run has ended once its tree has, and left a supervisor ready for the next.
        ASSERT_TRUE(testing_support::spawnedTasksEnd());
    }
    qunsetenv("VARNEL_RUN_TEST_VARIABLE");
    EXPECT_TRUE(platform::takeReadyChild());
}

TEST(ProcessRun, PromptOnStandardInput)
{
    Workspace workspace;
    RunSetup setup;
    setup.arguments = {};
    setup.prompt = QStringLiteral("Héllo\nwörld 😀");
    setup.script = QStringLiteral("expect-stdin Héllo\\nwörld 😀\nout received\n");
    EXPECT_THAT(workspace.run(setup).described(), ElementsAre(text(QStringLiteral("received\n")), done()));

    // With the prompt among the arguments the child sees its standard input closed at once.
    setup.arguments = {QStringLiteral("{prompt}")};
    setup.script = QStringLiteral("expect-stdin \nout empty\n");
    EXPECT_THAT(workspace.run(setup).described(), ElementsAre(text(QStringLiteral("empty\n")), done()));
}

TEST(ProcessRun, LargePromptNeverBlocksTheRun)
{
    const QString prompt(8 * 1024 * 1024, u'p');
    const QString line(200, u'o');
    Workspace workspace;
    RunSetup setup;
    setup.arguments = {};
    setup.prompt = prompt;

    // The child exits without reading a byte of it.
    setup.script = QStringLiteral("out bye\nexit 0\n");
    EXPECT_THAT(workspace.run(setup).described(), ElementsAre(text(QStringLiteral("bye\n")), done()));

    // The child writes megabytes before it reads: neither side may wait for the other.
    setup.script = QStringLiteral("repeat 20000 %1\nstdin\nout read it\n").arg(line);
    const Recording recording = workspace.run(setup);
    ASSERT_TRUE(recording.closed());
    const QString all = recording.text();
    EXPECT_EQ(all.size(), 20000 * 201 + 8);
    EXPECT_TRUE(all.endsWith(QStringLiteral("read it\n")));
    EXPECT_EQ(recording.described().back(), done());
}

TEST(ProcessRun, IdleLimit)
{
    Workspace workspace;
    RunSetup setup;
    // Long enough for a sanitizer build of the agent to start on a loaded machine.
    setup.idleTimeout = 2s;

    // Silence past the limit: the tree is killed and the run says why.
    const QString grandchildPid = workspace.path(QStringLiteral("idle-grandchild.pid"));
    setup.script = QStringLiteral("out started\nchild 60000 %1\nsleep 60000\n").arg(grandchildPid);
    QElapsedTimer clock;
    clock.start();
    Recording recording = workspace.run(setup);
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_THAT(recording.described(),
        ElementsAre(text(QStringLiteral("started\n")), error(QStringLiteral("Fake timed out waiting for output."))));
    EXPECT_TRUE(spinUntil([&] { return !processAlive(readPid(grandchildPid)); }, 5s));

    // Error lines alone do not keep it alive: an agent that only logs gets nowhere.
    QString ticks;
    for (int i = 0; i < 30; ++i)
        ticks += QStringLiteral("err tick %1\nsleep 100\n").arg(i);
    setup.script = ticks + QStringLiteral("out finished\n");
    recording = workspace.run(setup);
    EXPECT_THAT(recording.described(), ElementsAre(error(QStringLiteral("Fake timed out waiting for output."))));

    // Output pieces restart it as well.
    QString pieces;
    for (int i = 0; i < 15; ++i)
        pieces += QStringLiteral("outraw .\nsleep 100\n");
    setup.script = pieces;
    recording = workspace.run(setup);
    EXPECT_EQ(recording.described().back(), done());

    // A run whose output already reported its end gets no time-out after it.
    setup.format = Format::claude;
    setup.script = QStringLiteral("out %1\nsleep 60000\n").arg(resultLine);
    recording = workspace.run(setup);
    EXPECT_THAT(recording.described(), ElementsAre(done(QStringLiteral("s1"), QStringLiteral("ok"))));
}

TEST(ProcessRun, AnAgentThatOnlyReconnectsTimesOutWithItsLastMessage)
{
    Workspace workspace;
    RunSetup setup;
    setup.format = Format::codex;
    setup.idleTimeout = 800ms;
    // As the Codex CLI prints with the network down, every 100 ms, with log lines on standard error.
    QString script = QStringLiteral(R"(out {"type":"thread.started","thread_id":"t1"})"
                                    "\n"
                                    R"(out {"type":"turn.started"})"
                                    "\n");
    for (int i = 1; i <= 30; ++i)
        script += QStringLiteral(R"x(out {"type":"error","message":"Reconnecting... %1/30 (stream disconnected)"})x"
                                 "\nerr ERROR codex_api: failed to connect\nsleep 100\n")
                      .arg(i);
    setup.script = script
        + QStringLiteral(R"(out {"type":"turn.completed"})"
                         "\n");
    const Recording recording = workspace.run(setup);
    const std::vector<std::string> events = recording.described();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events.front(), describe(StatusEvent {QStringLiteral("Reconnecting... 1/30 (stream disconnected)")}));
    // The run ends with what held it up, the last message it saw.
    const std::string last = events[events.size() - 2];
    EXPECT_EQ(events.back(), error(QString::fromStdString(nlohmann::json::parse(last)["status"].get<std::string>())));
    EXPECT_EQ(recording.closes, 1);

    // Once the turn moves on, the limit starts over.
    const QString step = QStringLiteral(R"(out {"type":"item.started","item":{"id":"x","type":"reasoning"}})");
    setup.script = script.replace(QStringLiteral("sleep 100"), step + QStringLiteral("\nsleep 100"))
        + QStringLiteral(R"(out {"type":"turn.completed"})"
                         "\n");
    EXPECT_EQ(workspace.run(setup).described().back(), done(QStringLiteral("t1")));
}

TEST(ProcessRun, ErrorOutputLosesItsTerminalEscapes)
{
    // Gemini's answer in a folder it does not trust, as it printed it.
    const QString captured = parser_testing::readFixture(QStringLiteral("parsers/gemini_untrusted_folder.stderr"));
    ASSERT_TRUE(captured.contains(u'\x1b'));
    Workspace workspace;
    RunSetup setup;
    setup.script
        = QStringLiteral("errraw %1\nexit 55\n").arg(captured.trimmed().replace(u'\x1b', QStringLiteral("\\e")));
    const Recording recording = workspace.run(setup);
    EXPECT_THAT(recording.described(),
        ElementsAre(error(QStringLiteral("Gemini CLI is not running in a trusted directory. To proceed, either use "
                                         "`--skip-trust`, set the `GEMINI_CLI_TRUST_WORKSPACE=true` environment "
                                         "variable, or trust this directory in interactive mode. For more details, see "
                                         "https://geminicli.com/docs/cli/trusted-folders/"
                                         "#headless-and-automated-environments"))));
}

TEST(ProcessRun, PlainOutputOneByteAtATimeGivesTheTextItGivesWhole)
{
    const QByteArray output = "\x1b]\n\x07"
                              "after \x1b[1mbold\x1b[0m\r\n";
    Workspace workspace;
    RunSetup setup;
    setup.script = rawStep(output);
    const QString whole = workspace.run(setup).text();
    EXPECT_EQ(whole, QStringLiteral("after bold\n"));
    // Each byte read on its own.
    ReadPauses pauses(workspace);
    QString bytes;
    for (const char byte : output)
        bytes += rawStep(QByteArray(1, byte)) + pauses.pause();
    setup.script = bytes;
    const std::unique_ptr<AgentRun> run = workspace.start(setup);
    ASSERT_TRUE(pauses.releaseUntil([&] { return run->recording().closed(); }));
    EXPECT_EQ(run->recording().text(), whole);
}

TEST(ProcessRun, AnswerPastTheTextLimitIsCutWithANote)
{
    Workspace workspace;
    RunSetup setup;
    setup.textLimit = 1000;
    ReadPauses pauses(workspace);
    setup.script = QStringLiteral("fill 600 a\n") + pauses.pause() + QStringLiteral("fill 600 b\n") + pauses.pause()
        + QStringLiteral("fill 600 c\nexit 0\n");
    const std::unique_ptr<AgentRun> run = workspace.start(setup);
    ASSERT_TRUE(pauses.releaseUntil([&] { return run->recording().closed(); }));
    const Recording &recording = run->recording();
    EXPECT_EQ(recording.text(), QString(600, u'a') + QString(400, u'b') + TextBound::cutNote(1000));
    EXPECT_EQ(recording.described().back(), done());

    TextBound bound(5);
    EXPECT_EQ(bound.admit(QStringLiteral("abcd")), QStringLiteral("abcd"));
    // Never between the two halves of a pair.
    EXPECT_EQ(bound.admit(QStringLiteral("\U0001F600")), TextBound::cutNote(5));
    EXPECT_EQ(bound.admit(QStringLiteral("more")), std::nullopt);
}

TEST(ProcessRun, CancelWhileRunningKillsTheTreeWithoutAFinalEvent)
{
    Workspace workspace;
    const QString grandchildPid = workspace.path(QStringLiteral("grandchild.pid"));
    const QString childPid = workspace.path(QStringLiteral("child.pid"));
    RunSetup setup;
    setup.script = QStringLiteral("ignore-term\npidfile %1\nchild 60000 %2\nout working\nsleep 60000\n")
                       .arg(childPid, grandchildPid);
    std::unique_ptr<AgentRun> run = workspace.start(setup);
    ASSERT_TRUE(spinUntil([&] { return !run->recording().events.empty() && readPid(grandchildPid) > 0; }));
    const qint64 child = readPid(childPid);
    const qint64 grandchild = readPid(grandchildPid);
    ASSERT_TRUE(processAlive(grandchild));

    run->cancel();
    EXPECT_FALSE(processAlive(child));
    EXPECT_TRUE(spinUntil([&] { return !processAlive(grandchild); }, 5s));
    ASSERT_TRUE(run->waitClosed());
    EXPECT_THAT(run->recording().described(), ElementsAre(text(QStringLiteral("working\n"))));
    EXPECT_EQ(run->recording().closes, 1);
}

TEST(ProcessRun, CancelBeforeTheStartStartsNoChild)
{
    Workspace workspace;
    const QString pidFile = workspace.path(QStringLiteral("never.pid"));
    RunSetup setup;
    setup.script = QStringLiteral("pidfile %1\nout should not run\n").arg(pidFile);
    std::unique_ptr<AgentRun> run = workspace.start(setup, true);
    ASSERT_TRUE(run->waitClosed());
    EXPECT_TRUE(run->recording().events.empty());
    // A child started all the same would have been waited for, pid file and all, by then.
    ASSERT_TRUE(testing_support::spawnedTasksEnd());
    EXPECT_FALSE(QFile::exists(pidFile));
}

TEST(ProcessRun, ProgramThatCannotBeStarted)
{
    Workspace workspace;
    RunSetup setup;
    setup.executable = workspace.path(QStringLiteral("missing-agent"));
    const Recording recording = workspace.run(setup);
    ASSERT_EQ(recording.events.size(), 1u);
    const QString message = std::get<ErrorEvent>(recording.events[0]).message;
    EXPECT_TRUE(message.startsWith(QStringLiteral("Failed to start \"%1\": ").arg(setup.executable)))
        << message.toStdString();
    EXPECT_GT(message.size(), QStringLiteral("Failed to start \"%1\": ").arg(setup.executable).size());
    EXPECT_EQ(recording.closes, 1);
}

TEST(ProcessRun, EmptyRunCommand)
{
    Workspace workspace;
    RunSetup setup;
    setup.emptyRunCommand = true;
    const Recording recording = workspace.run(setup);
    EXPECT_THAT(recording.described(),
        ElementsAre(error(QStringLiteral("Fake: Bad state: Provider \"fake\" has an empty runCommand."))));
    EXPECT_EQ(recording.closes, 1);
}

TEST(ProcessRun, SendReturnsBeforeTheChildStarts)
{
    Workspace workspace;
    const QString pidFile = workspace.path(QStringLiteral("started.pid"));
    RunSetup setup;
    setup.script = QStringLiteral("pidfile %1\n").arg(pidFile);
    std::unique_ptr<AgentRun> run = workspace.start(setup);
    EXPECT_FALSE(QFile::exists(pidFile));
    EXPECT_TRUE(run->recording().events.empty());
    ASSERT_TRUE(run->waitClosed());
    EXPECT_TRUE(QFile::exists(pidFile));
}

TEST(ProcessRun, ExitWhileAGrandchildHoldsTheOutputOpen)
{
    // The agent is done when it exits; a tool it left behind does not hold the run open.
    Workspace workspace;
    RunSetup setup;
    setup.script = QStringLiteral("child 3000\nout answer\nexit 0\n");
    QElapsedTimer clock;
    clock.start();
    const Recording recording = workspace.run(setup);
    EXPECT_THAT(recording.described(), ElementsAre(text(QStringLiteral("answer\n")), done()));
    EXPECT_LT(clock.elapsed(), 2500);
}

namespace {

// The fake agent's step that writes the bytes to its error output in one write.
QString errorStep(const QByteArray &bytes)
{
    return rawStep(bytes).replace(0, 6, QStringLiteral("errraw"));
}

// The fixture's lines up to the line that starts the next notice after the first one.
QByteArray firstNoticeOf(const QString &printed)
{
    QStringList kept;
    for (const QString &line : printed.split(u'\n')) {
        if (line.startsWith(QStringLiteral("Attempt 2 ")))
            break;
        kept << line;
    }
    return (kept.join(u'\n') + u'\n').toUtf8();
}

} // namespace

TEST(ProcessRun, ARetryThatNamesTheQuotaEndsTheRunAtOnceAsALimit)
{
    // Gemini CLI 0.61 with the model API answering 429 "Quota exceeded ...": it retries with
    // backoff for minutes, saying so on its error output, before it gives up.
    const QString printed = parser_testing::readFixture(QStringLiteral("parsers/gemini_quota_retry.stderr"));
    QString attempt;
    for (const QString &line : printed.split(u'\n')) {
        if (line.startsWith(QStringLiteral("Attempt 1 ")))
            attempt = line;
    }
    ASSERT_FALSE(attempt.isEmpty());

    Workspace workspace;
    RunSetup setup;
    setup.limitPatterns = geminiProvider().limitPatterns;
    const QString grandchildPid = workspace.path(QStringLiteral("retrying-grandchild.pid"));
    setup.script = QStringLiteral("child 60000 %1\n").arg(grandchildPid) + errorStep(firstNoticeOf(printed))
        + QStringLiteral("sleep 60000\nout too late\n");
    const auto run = workspace.start(setup);
    ASSERT_TRUE(run->waitClosed(20s)) << "the run waited for the agent to give up";
    EXPECT_THAT(run->recording().described(),
        ElementsAre(describe(StatusEvent {attempt.first(RetryNotices::longestStatus - 1) + QStringLiteral("…")}),
            limit(attempt)));
    EXPECT_EQ(run->recording().closes, 1);
    // Nothing of the agent goes on retrying behind the chat's back.
    EXPECT_TRUE(spinUntil([&] { return !processAlive(readPid(grandchildPid)); }, 10s));
}

TEST(ProcessRun, RetryNoticesAreTheStatusButDoNotKeepTheRunAlive)
{
    // The same CLI when the 429 names no limit it knows: its notices are shown, but an agent that
    // only retries gets nowhere, and the idle limit ends it with the last thing it said.
    const QByteArray notice
        = firstNoticeOf(parser_testing::readFixture(QStringLiteral("parsers/gemini_exhausted_retry.stderr")));
    Workspace workspace;
    RunSetup setup;
    setup.limitPatterns = geminiProvider().limitPatterns;
    setup.idleTimeout = 800ms;
    QString script;
    for (int i = 0; i < 40; ++i)
        script += errorStep(notice) + QStringLiteral("sleep 100\n");
    setup.script = script + QStringLiteral("out finished\n");
    const Recording recording = workspace.run(setup);
    const std::vector<std::string> events = recording.described();
    ASSERT_GE(events.size(), 2u);
    const QString status = QStringLiteral("Attempt 1 failed with status 429. Retrying with backoff... _ApiError: "
                                          "{\"error\":{\"code\":429,\"message\":\"Resource has been exhausted (e.g. "
                                          "check quota).\",\"status\":\"RESOURCE_EXHAUSTED\"}}");
    for (size_t i = 0; i + 1 < events.size(); ++i)
        EXPECT_EQ(events[i], describe(StatusEvent {status})) << i;
    EXPECT_EQ(events.back(), error(status));
    EXPECT_LT(events.size(), 40u);
}

TEST(ProcessRun, AnAgentWritesOnWhileTheEventLoopIsBusyAndEverythingArrivesInOrder)
{
    // The event loop held up (a view laying out a long reply, say) while the agent writes far more
    // than a pipe holds: the agent is not made to wait, and what it wrote arrives whole, in order.
    Workspace workspace;
    const QString pidFile = workspace.path(QStringLiteral("agent.pid"));
    const QString written = workspace.path(QStringLiteral("all-written"));
    const QString goOn = workspace.path(QStringLiteral("go-on"));
    constexpr qsizetype lines = 40'000;
    RunSetup setup;
    setup.format = Format::claude;
    setup.script = QStringLiteral("pidfile %1\nwait-for %2\n").arg(pidFile, goOn)
        + QStringLiteral(R"(repeat %1 {"type":"stream_event","event":{"type":"content_block_delta",)"
                         R"("delta":{"type":"text_delta","text":"Grüße, one more line of the answer 😀 "}}})")
              .arg(lines)
        + QStringLiteral("\nwrite-file %1 done\nout ").arg(written) + resultLine + u'\n';
    std::unique_ptr<AgentRun> run = workspace.start(setup);
    ASSERT_TRUE(spinUntil([&] { return readPid(pidFile) > 0; }, 10s));

    // From here on the event loop does not turn until the agent has written everything.
    ASSERT_TRUE(QFile(goOn).open(QIODevice::WriteOnly));
    QElapsedTimer clock;
    clock.start();
    while (!QFile::exists(written) && clock.elapsed() < 30'000)
        std::this_thread::yield();
    EXPECT_TRUE(QFile::exists(written)) << "the agent waited on a full pipe while the event loop was busy";

    ASSERT_TRUE(run->waitClosed(60s));
    QString expected;
    for (qsizetype i = 0; i < lines; ++i)
        expected += QStringLiteral("Grüße, one more line of the answer 😀 ");
    EXPECT_EQ(run->recording().text(), expected);
    ASSERT_FALSE(run->recording().described().empty());
    EXPECT_EQ(run->recording().described().back(), done(QStringLiteral("s1"), QStringLiteral("ok")));
}
