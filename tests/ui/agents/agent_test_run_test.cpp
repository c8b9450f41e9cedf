/*
 * Tests AgentTestRun, which runs one test prompt through a CliAdapter and reports a status, a
 * status text and the output. Most tests feed it a ScriptedAdapter, which plays fixed events after
 * a delay. These cover a pass, failures, a usage limit, empty output, replacement by a newer run
 * and cancellation. The fixture tests instead run the real fake agent process through
 * createAdapter. The formatting of the passed and running texts is checked on its own.
 */
#include "ui/agents/agent_test_run.h"

#include "harness/async_helpers.h"
#include "harness/process_helpers.h"
#include "runtime/process_cli_adapter.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace varnel;
using testing_support::processAlive;
using testing_support::readPid;
using testing_support::spinUntil;

namespace {

// Plays its events once the run starts and then ends the stream; a run given no ending waits
// until it is cancelled.
class ScriptedAdapter : public CliAdapter
{
public:
    // The default 1 ms delay still delivers the events from the event loop, never during send.
    ScriptedAdapter(std::vector<AdapterEvent> events, bool ends, std::chrono::milliseconds delay = 1ms)
        : CliAdapter(std::make_shared<const ProviderConfig>(ProviderConfig {.id = "s", .name = "Scripted"}))
        , m_events(std::move(events))
        , m_ends(ends)
        , m_delay(delay)
    { }

    // Each send makes a fresh stream and remembers it, so cancel closes the latest one; the send
    // arguments are ignored. The timer lambda captures its own stream, so the events go to the
    // stream of that call even after a later send. Using this as the timer's context drops the
    // callback if the adapter is destroyed first.
    EventStreamPtr send(QString, PermissionMode, SessionOptions, QString) override
    {
        m_stream = EventStream::create();
        QTimer::singleShot(m_delay, this, [this, stream = m_stream] {
            for (const auto &event : m_events)
                stream->add(event);
            if (m_ends)
                stream->close();
            played = true;
        });
        return m_stream;
    }

    QCoro::Task<> cancel() override
    {
        // Counts every call, even one made before any send.
        ++cancels;
        if (m_stream)
            m_stream->close();
        co_return;
    }

    int cancels = 0;
    // Its events went into the stream (a closed one drops them).
    bool played = false;

private:
    std::vector<AdapterEvent> m_events;
    bool m_ends;
    std::chrono::milliseconds m_delay;
    EventStreamPtr m_stream;
};

} // namespace

TEST(AgentTestRunTexts, SecondsWithOneDecimal)
{
    // The time is rounded to the nearest tenth of a second: 1234 ms gives 1.2, 999 ms gives 1.0
    // and 12049 ms gives 12.0.
    const std::vector<std::pair<int, QString>> cases {{1234, "It works (1.2 s)."}, {0, "It works (0.0 s)."},
        {999, "It works (1.0 s)."}, {12'049, "It works (12.0 s)."}, {90'000, "It works (90.0 s)."}};
    for (const auto &[ms, text] : cases)
        EXPECT_EQ(agentTestPassedText(std::chrono::milliseconds(ms)), text) << ms;
    EXPECT_EQ(agentTestRunningText(), "Running \"Reply with the single word OK.\" in an empty folder\u2026");
}

TEST(AgentTestRun, ShowsEachStateOfAScriptedRun)
{
    struct Case {
        const char *label;
        std::vector<AdapterEvent> events;
        AgentTestRun::Status status;
        QString statusText;
        QString output;
    };
    // Answer text is trimmed, so "  OK \n" shows as "OK". An error keeps the output seen before
    // it, and a limit hit fails with its message appended. A run that ends with no text fails with
    // a hint about where the prompt goes.
    const std::vector<Case> cases {
        {"answer", {TextChunkEvent {"  OK \n"}, DoneEvent {}}, AgentTestRun::Status::passed, "", "OK"},
        {"error with output", {TextChunkEvent {"partial"}, ErrorEvent {"Not signed in."}}, AgentTestRun::Status::failed,
            "Not signed in.", "partial"},
        {"limit", {LimitHitEvent {.message = "weekly limit"}}, AgentTestRun::Status::failed,
            "It works, but it is at its usage limit: weekly limit", ""},
        {"nothing printed", {DoneEvent {}}, AgentTestRun::Status::failed,
            "It ran but printed nothing. Check the run command: the prompt goes where {prompt} is, or on stdin when "
            "there is no {prompt}.",
            ""},
    };
    for (const Case &c : cases) {
        AgentTestRun run;
        EXPECT_FALSE(run.isShown());
        // The 50 ms delay leaves time to check the running state before any event arrives.
        run.start(std::make_shared<ScriptedAdapter>(c.events, true, 50ms));
        EXPECT_TRUE(run.isRunning()) << c.label;
        EXPECT_TRUE(run.isShown()) << c.label;
        EXPECT_EQ(run.statusText(), agentTestRunningText()) << c.label;
        EXPECT_EQ(run.output(), "") << c.label;

        ASSERT_TRUE(spinUntil([&] { return !run.isRunning(); })) << c.label;
        EXPECT_EQ(run.status(), c.status) << c.label;
        EXPECT_TRUE(run.isShown()) << c.label;
        // The passed text includes the measured time, so only its start can be compared.
        if (c.status == AgentTestRun::Status::passed)
            EXPECT_TRUE(run.statusText().startsWith("It works (")) << run.statusText().toStdString();
        else
            EXPECT_EQ(run.statusText(), c.statusText) << c.label;
        EXPECT_EQ(run.output(), c.output) << c.label;
    }
}

TEST(AgentTestRun, ANewRunReplacesTheResultAndAnOlderRunsAnswerIsDropped)
{
    AgentTestRun run;
    // The slow run would answer after 400 ms and the fast one after 10 ms. Starting the fast run
    // cancels the slow one exactly once.
    auto slow = std::make_shared<ScriptedAdapter>(std::vector<AdapterEvent> {TextChunkEvent {"slow"}}, true, 400ms);
    run.start(slow);
    auto fast = std::make_shared<ScriptedAdapter>(std::vector<AdapterEvent> {ErrorEvent {"fast"}}, true, 10ms);
    run.start(fast);
    EXPECT_EQ(slow->cancels, 1);
    ASSERT_TRUE(spinUntil([&] { return !run.isRunning(); }));
    EXPECT_EQ(run.statusText(), "fast");
    // The slow run's events came too, and whatever they would set off has run.
    ASSERT_TRUE(spinUntil([&] { return slow->played; }));
    ASSERT_TRUE(testing_support::spawnedTasksEnd());
    EXPECT_EQ(run.statusText(), "fast");
    EXPECT_EQ(run.output(), "");
}

TEST(AgentTestRun, CancellingEndsTheRunAndHidesThePanel)
{
    AgentTestRun run;
    int finished = 0;
    QObject::connect(&run, &AgentTestRun::finished, [&] { ++finished; });
    // With no events and no ending, the stream stays open, so only cancel can end this run.
    auto adapter = std::make_shared<ScriptedAdapter>(std::vector<AdapterEvent> {}, false);
    run.start(adapter);
    run.cancel();
    EXPECT_EQ(adapter->cancels, 1);
    EXPECT_FALSE(run.isShown());
    // The cancelled run's end has come through.
    ASSERT_TRUE(testing_support::spawnedTasksEnd());
    EXPECT_FALSE(run.isShown());
    // A cancelled run never emits finished, even after its task has wound down.
    EXPECT_EQ(finished, 0);
}

class AgentTestRunProcess : public testing::Test
{
protected:
    // Writes the steps into the temporary folder and points the run command at the fake agent with
    // that file. createAdapter then picks the adapter for the config.
    std::shared_ptr<CliAdapter> fakeAgent(const QByteArray &script)
    {
        const QString path = m_folder.filePath(QStringLiteral("agent.steps"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(script);
        file.close();
        ProviderConfig config;
        config.id = QStringLiteral("fake");
        config.name = QStringLiteral("Fake Agent");
        config.runCommand = {QStringLiteral(FAKE_AGENT_PATH), QStringLiteral("--script"), path};
        return createAdapter(std::make_shared<const ProviderConfig>(std::move(config)));
    }
    QString file(const QString &name) const { return m_folder.filePath(name); }

    QTemporaryDir m_folder;
};

TEST_F(AgentTestRunProcess, ARealRunOfTheFakeAgentWorks)
{
    AgentTestRun run;
    // The steps expect the standard input to be exactly the test prompt shown in the running text,
    // and wait a little before answering.
    run.start(fakeAgent("expect-stdin Reply with the single word OK.\nsleep 30\nout OK\n"));
    ASSERT_TRUE(spinUntil([&] { return !run.isRunning(); }, 20s));
    EXPECT_EQ(run.status(), AgentTestRun::Status::passed) << run.statusText().toStdString();
    EXPECT_EQ(run.output(), "OK");
    // The passed text must hold whole seconds, a point and exactly one decimal digit.
    EXPECT_TRUE(run.statusText().contains(QRegularExpression(R"(^It works \(\d+\.\d s\)\.$)")))
        << run.statusText().toStdString();
}

TEST_F(AgentTestRunProcess, AFailingRunShowsTheAgentsError)
{
    AgentTestRun run;
    // The steps write an error to standard error and exit with status 1, and the failure text must
    // carry that error.
    run.start(fakeAgent("stdin\nerr Error: not logged in\nexit 1\n"));
    ASSERT_TRUE(spinUntil([&] { return !run.isRunning(); }, 20s));
    EXPECT_EQ(run.status(), AgentTestRun::Status::failed);
    EXPECT_TRUE(run.statusText().contains("not logged in")) << run.statusText().toStdString();
}

TEST_F(AgentTestRunProcess, ARunWhoseOwnerGoesEndsWithItsProcessTree)
{
    const QByteArray script
        = "pidfile " + file("agent.pid").toUtf8() + "\nchild 60000 " + file("child.pid").toUtf8() + "\nsleep 60000\n";
    auto run = std::make_unique<AgentTestRun>();
    run->start(fakeAgent(script));
    ASSERT_TRUE(spinUntil([&] { return readPid(file("agent.pid")) > 0 && readPid(file("child.pid")) > 0; }, 10s));
    const qint64 agent = readPid(file("agent.pid"));
    const qint64 child = readPid(file("child.pid"));

    // Destroying the run, with no explicit cancel, must still end the agent and the child it
    // spawned.
    run.reset();

    EXPECT_TRUE(spinUntil([&] { return !processAlive(agent) && !processAlive(child); }, 15s));
}
