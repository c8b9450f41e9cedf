/*
 * Checks AgentTester::run, which sends a fixed test prompt through a CliAdapter and turns the
 * returned events into ok, output, error and elapsed time. ScriptedAdapter replays a chosen event
 * list after send returns and records what it was asked. The table test uses this to check the
 * prompt, the ask mode, the provider's default model, and a temporary folder that exists during
 * the run and is gone afterwards. Runs that never end must be cancelled after the tester's
 * time-out, and the folder must outlive the stream's end. RealAgent drives a fake agent program
 * through createAdapter, checking also that a stuck agent's own child is stopped.
 */
#include "runtime/agent_tester.h"

#include "harness/async_helpers.h"
#include "harness/process_helpers.h"
#include "runtime/process_cli_adapter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

using namespace std::chrono_literals;
using namespace varnel;

namespace {

// Plays a fixed list of events on each run and ends the stream, or never ends it until cancelled.
class ScriptedAdapter : public CliAdapter
{
public:
    // closes ends the stream after the events; never leaves it open until cancel closes it;
    // throwsOnSend throws before recording anything.
    enum class Ending { closes, never, throwsOnSend };

    ScriptedAdapter(std::vector<AdapterEvent> events, Ending ending)
        : CliAdapter(std::make_shared<const ProviderConfig>(ProviderConfig {
              .id = QStringLiteral("fake"), .name = QStringLiteral("Fake"), .defaultModel = QStringLiteral("m1")}))
        , m_events(std::move(events))
        , m_ending(ending)
    { }

    EventStreamPtr send(QString prompt, PermissionMode mode, SessionOptions options, QString folder) override
    {
        if (m_ending == Ending::throwsOnSend)
            throw std::runtime_error("cannot start the agent");
        prompts << prompt;
        modes.push_back(mode);
        models.push_back(options.model);
        sentFolder = folder;
        folderExistedAtSend = QDir(folder).exists();
        m_stream = EventStream::create();
        // Events arrive on a later event-loop turn, after send has returned the stream, as they
        // would from a real process. The stream is captured so that a later send replacing
        // m_stream cannot redirect this delivery.
        QTimer::singleShot(1ms, this, [this, stream = m_stream] {
            for (const auto &event : m_events)
                stream->add(event);
            if (m_ending == Ending::closes)
                stream->close();
        });
        return m_stream;
    }

    QCoro::Task<> cancel() override
    {
        ++cancels;
        // Like a real run, the stream ends a little after its child was killed.
        QTimer::singleShot(30ms, this, [this, stream = m_stream] {
            // Records whether the run folder still exists when the stream ends; the test expects
            // it does, so the tester may remove it only after a cancelled run has finished.
            folderExistedAtEnd = QDir(sentFolder).exists();
            stream->close();
        });
        co_return;
    }

    QStringList prompts;
    std::vector<PermissionMode> modes;
    std::vector<std::optional<QString>> models;
    QString sentFolder;
    bool folderExistedAtSend = false;
    bool folderExistedAtEnd = false;
    int cancels = 0;

private:
    std::vector<AdapterEvent> m_events;
    Ending m_ending;
    EventStreamPtr m_stream;
};

struct TesterCase {
    const char *name;
    std::vector<AdapterEvent> events;
    ScriptedAdapter::Ending ending;
    bool ok;
    QString output;
    std::optional<QString> error;
};

TEST(AgentTester, ReportsWhatTheRunProduced)
{
    using Ending = ScriptedAdapter::Ending;
    const QString nothing = QStringLiteral("It ran but printed nothing. Check the run command: the prompt goes where "
                                           "{prompt} is, or on stdin when there is no {prompt}.");
    // The rows pin these rules down. Text chunks are joined and then trimmed, and the Done result
    // is used only when there is no text. Blank output is a failure, a limit hit replaces an
    // earlier error, and an error keeps the text so far. Escape sequences are stripped from output
    // and errors. Output over 2000 characters is cut to 2000 plus an ellipsis.
    const TesterCase cases[] = {
        {"text then done",
            {ModelInfoEvent {QStringLiteral("m1")}, TextChunkEvent {QStringLiteral("  O")},
                TextChunkEvent {QStringLiteral("K\n")}, DoneEvent {QStringLiteral("s1"), QStringLiteral("ignored")}},
            Ending::closes, true, QStringLiteral("OK"), std::nullopt},
        {"answer only in the result", {UsageEvent {1, 0, 1, {}}, DoneEvent {std::nullopt, QStringLiteral(" OK ")}},
            Ending::closes, true, QStringLiteral("OK"), std::nullopt},
        {"nothing", {DoneEvent {}}, Ending::closes, false, QString(), nothing},
        {"blank text", {TextChunkEvent {QStringLiteral(" \n ")}, DoneEvent {}}, Ending::closes, false, QString(),
            nothing},
        {"a limit", {LimitHitEvent {QStringLiteral("Usage limit reached, resets 5pm")}}, Ending::closes, false,
            QString(), QStringLiteral("It works, but it is at its usage limit: Usage limit reached, resets 5pm")},
        {"an error then a limit",
            {ErrorEvent {QStringLiteral("exit 1")}, LimitHitEvent {QStringLiteral("quota exceeded")}}, Ending::closes,
            false, QString(), QStringLiteral("It works, but it is at its usage limit: quota exceeded")},
        {"text then an error", {TextChunkEvent {QStringLiteral("partial")}, ErrorEvent {QStringLiteral("crashed")}},
            Ending::closes, false, QStringLiteral("partial"), QStringLiteral("crashed")},
        {"never ending", {TextChunkEvent {QStringLiteral("thinking")}}, Ending::never, false,
            QStringLiteral("thinking"), QStringLiteral("No answer within 90 seconds.")},
        {"an error before the time-out", {ErrorEvent {QStringLiteral("hung up")}}, Ending::never, false, QString(),
            QStringLiteral("hung up")},
        {"a long answer", {TextChunkEvent {QString(5000, u'a')}, DoneEvent {}}, Ending::closes, true,
            QString(2000, u'a') + QChar(0x2026), std::nullopt},
        {"failure to start", {}, Ending::throwsOnSend, false, QString(), QStringLiteral("cannot start the agent")},
        {"a coloured answer",
            {TextChunkEvent {QStringLiteral("\x1b[1m")}, TextChunkEvent {QStringLiteral("OK\x1b[0m")}}, Ending::closes,
            true, QStringLiteral("OK"), std::nullopt},
        {"a coloured error", {ErrorEvent {QStringLiteral("\x1b[31mbroken\x1b[0m")}}, Ending::closes, false, QString(),
            QStringLiteral("broken")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto adapter = std::make_shared<ScriptedAdapter>(c.events, c.ending);
        const AgentTester tester(150ms);
        const auto result = testing_support::runTask(tester.run(adapter));
        EXPECT_EQ(result.ok, c.ok);
        EXPECT_EQ(result.output, c.output);
        EXPECT_EQ(result.error, c.error);
        // Only a run that never ends is cancelled, even when it reported an error first.
        EXPECT_EQ(adapter->cancels, c.ending == Ending::never ? 1 : 0);
        // A send that throws records nothing, so its arguments are not checked.
        if (c.ending != Ending::throwsOnSend) {
            EXPECT_EQ(adapter->prompts, QStringList {QStringLiteral("Reply with the single word OK.")});
            EXPECT_EQ(adapter->modes, std::vector {PermissionMode::ask});
            EXPECT_EQ(adapter->models, std::vector<std::optional<QString>> {QStringLiteral("m1")});
            EXPECT_TRUE(QDir(adapter->sentFolder).dirName().startsWith(QStringLiteral("nobra_agent_test")));
            EXPECT_TRUE(adapter->folderExistedAtSend);
            EXPECT_FALSE(QDir(adapter->sentFolder).exists());
        }
        if (c.ending == Ending::never) {
            EXPECT_TRUE(adapter->folderExistedAtEnd) << "the folder went before the cancelled run ended";
            // The 150 ms time-out must really have passed before the run gave up.
            EXPECT_GE(result.elapsed, 150ms);
        }
    }
}

// The fake agent program run through the real adapter.
class RealAgent : public ::testing::Test
{
protected:
    std::shared_ptr<CliAdapter> adapterFor(const QByteArray &script, OutputFormat format = OutputFormat::plain)
    {
        // The script is written into the fixture's temporary folder, which is removed with the
        // fixture.
        const QString path = m_folder.filePath(QStringLiteral("script.txt"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(script);
        file.close();
        ProviderConfig config;
        config.id = QStringLiteral("fake");
        config.name = QStringLiteral("Fake");
        // The run command has no {prompt}, so the prompt goes to the agent's standard input, which
        // the script's first step expects.
        config.runCommand = {QStringLiteral(FAKE_AGENT_PATH), QStringLiteral("--script"), path};
        config.outputFormat = format;
        return createAdapter(std::make_shared<const ProviderConfig>(std::move(config)));
    }

    QString pidFile(const char *name) const { return m_folder.filePath(QString::fromLatin1(name)); }
    static qint64 pidIn(const QString &path)
    {
        QFile file(path);
        // Returns 0 when the file cannot be opened, which the assertions then catch.
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
    }

    QTemporaryDir m_folder;
};

TEST_F(RealAgent, AnswersTheTestPromptInATemporaryFolder)
{
    auto adapter = adapterFor("expect-stdin Reply with the single word OK.\ncwd\nout OK\n");
    const auto result = testing_support::runTask(AgentTester().run(adapter), 20s);
    EXPECT_TRUE(result.ok) << result.error.value_or(QString()).toStdString();
    const QStringList lines = result.output.split(u'\n');
    ASSERT_EQ(lines.size(), 2);
    // The agent's first line is its working directory: the tester's temporary folder, already
    // removed by the time run returns.
    EXPECT_TRUE(QDir(lines.at(0)).dirName().startsWith(QStringLiteral("nobra_agent_test")));
    EXPECT_FALSE(QDir(lines.at(0)).exists());
    EXPECT_EQ(lines.at(1), QStringLiteral("OK"));
}

TEST_F(RealAgent, ColoursOfAStructuredAnswerAreNotShown)
{
    auto adapter
        = adapterFor(R"(out {"type":"result","is_error":false,"result":"\u001b[1mOK\u001b[0m","session_id":"s1"})",
            OutputFormat::streamJson);
    const auto result = testing_support::runTask(AgentTester().run(adapter), 20s);
    EXPECT_TRUE(result.ok) << result.error.value_or(QString()).toStdString();
    EXPECT_EQ(result.output, QStringLiteral("OK"));
}

TEST_F(RealAgent, AnAgentThatNeverAnswersIsStoppedWithItsChildren)
{
    // The agent records its id, starts a child that records its own id, then sleeps; the 500 ms
    // time-out then has to stop both.
    const QByteArray script = "pidfile " + pidFile("agent.pid").toUtf8() + "\nchild 60000 "
        + pidFile("child.pid").toUtf8() + "\nsleep 60000\n";
    auto adapter = adapterFor(script);
    const auto result = testing_support::runTask(AgentTester(500ms).run(adapter), 20s);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, QStringLiteral("No answer within 90 seconds."));
    const qint64 agent = pidIn(pidFile("agent.pid"));
    const qint64 child = pidIn(pidFile("child.pid"));
    ASSERT_GT(agent, 0);
    ASSERT_GT(child, 0);
    // Ending them may take a moment, so both ids are polled for up to 5 seconds.
    EXPECT_TRUE(testing_support::spinUntil(
        [&] { return !testing_support::processAlive(agent) && !testing_support::processAlive(child); }, 5s));
}

} // namespace
