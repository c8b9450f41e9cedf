/*
 * Test helpers that run a real adapter against the fake agent executable. Workspace writes a step
 * script into a temporary folder, and start builds an AdapterRun whose adapter config points at
 * that script. The run copies each streamed event and each close into a shared Recording. run
 * waits up to 20 seconds for the stream to close and returns a copy of what was recorded. rawStep
 * encodes any bytes as an outraw script step, so a test can make the agent emit bytes that are not
 * valid text.
 */
#include "process_run_helpers.h"

#include "adapters/claude_adapter.h"
#include "adapters/codex_adapter.h"
#include "adapters/generic_adapter.h"

#include "parser_fixture_helpers.h"
#include "support/async_helpers.h"

#include <QFile>

#include <gtest/gtest.h>

namespace run_testing {

using namespace varnel;

std::vector<std::string> Recording::described() const
{
    return parser_testing::describeAll(events);
}

// Only TextChunkEvent pieces are joined and other kinds are skipped, giving the plain text the
// agent streamed.
QString Recording::text() const
{
    QString all;
    for (const AdapterEvent &event : events) {
        if (const auto *chunk = std::get_if<TextChunkEvent>(&event))
            all += chunk->text;
    }
    return all;
}

bool AgentRun::waitClosed(std::chrono::milliseconds timeout)
{
    // Spins until the recording has seen a close, reporting whether that happened before the
    // timeout.
    return testing_support::spinUntil([this] { return recording().closed(); }, timeout);
}

namespace {

std::unique_ptr<ProcessCliAdapter> makeAdapter(const RunSpec &spec, const QString &script)
{
    ProviderConfig config;
    config.id = QStringLiteral("fake");
    config.name = QStringLiteral("Fake");
    config.limitPatterns = spec.limitPatterns;
    config.runCommand = spec.runCommand;
    // A spec's own runCommand wins; otherwise, unless emptyRunCommand asks for none, the fake
    // agent (or spec.executable) runs as {path, "--script", scriptFile} followed by any
    // spec.arguments.
    if (config.runCommand.isEmpty() && !spec.emptyRunCommand) {
        config.runCommand = QStringList {spec.executable.isEmpty() ? QStringLiteral(FAKE_AGENT_PATH) : spec.executable,
                                QStringLiteral("--script"), script}
            + spec.arguments;
    }
    switch (spec.format) {
    case Format::claude:
        config.outputFormat = OutputFormat::streamJson;
        return std::make_unique<ClaudeAdapter>(std::make_shared<const ProviderConfig>(config), spec.idleTimeout);
    case Format::codex:
        config.outputFormat = OutputFormat::codexJson;
        return std::make_unique<CodexAdapter>(std::make_shared<const ProviderConfig>(config), spec.idleTimeout);
    // Plain falls through to GenericAdapter with outputFormat left at ProviderConfig's default.
    case Format::plain:
        break;
    }
    return std::make_unique<GenericAdapter>(std::make_shared<const ProviderConfig>(config), spec.idleTimeout);
}

class AdapterRun : public AgentRun
{
public:
    AdapterRun(const RunSpec &spec, const QString &script, const QString &folder, bool cancelFirst)
        : m_recording(std::make_shared<Recording>())
        , m_adapter(makeAdapter(spec, script))
    {
        EventStreamPtr stream = m_adapter->send(spec.prompt, PermissionMode::ask, {}, folder);
        // cancelFirst cancels before any listener is attached, waiting up to 15 s for the cancel
        // task.
        if (cancelFirst)
            testing_support::runTask(m_adapter->cancel(), 15s);
        // The callbacks hold only a weak_ptr, so calls arriving after the AdapterRun is gone find
        // no recording and are dropped.
        std::weak_ptr<Recording> sink = m_recording;
        m_subscription = stream->listen(
            [sink](AdapterEvent event) {
                if (auto recording = sink.lock()) {
                    // Any event after a close fails the test.
                    EXPECT_FALSE(recording->closed()) << "event after the close";
                    recording->events.push_back(std::move(event));
                }
            },
            [sink] {
                if (auto recording = sink.lock())
                    ++recording->closes;
            });
    }

    const Recording &recording() const override { return *m_recording; }

    void cancel() override { testing_support::runTask(m_adapter->cancel(), 15s); }

private:
    std::shared_ptr<Recording> m_recording;
    std::unique_ptr<ProcessCliAdapter> m_adapter;
    // Declared last, so it is destroyed first, before the adapter and the recording.
    EventStream::Subscription m_subscription;
};

} // namespace

Workspace::Workspace()
{
    EXPECT_TRUE(m_dir.isValid());
}

QString Workspace::path(const QString &name) const
{
    return m_dir.filePath(name);
}

QString Workspace::folder() const
{
    return m_dir.path();
}

QString Workspace::writeScript(const QString &steps)
{
    // Numbering script-1.txt, script-2.txt and so on keeps several runs in one Workspace from
    // overwriting each other's scripts.
    const QString file = path(QStringLiteral("script-%1.txt").arg(++m_scripts));
    QFile out(file);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(steps.toUtf8());
    return file;
}

std::unique_ptr<AgentRun> Workspace::start(const RunSpec &spec, bool cancelFirst)
{
    return std::make_unique<AdapterRun>(spec, writeScript(spec.script), folder(), cancelFirst);
}

Recording Workspace::run(const RunSpec &spec)
{
    std::unique_ptr<AgentRun> running = start(spec);
    // On timeout the test fails, but the partial recording is still returned.
    EXPECT_TRUE(running->waitClosed(20s)) << "the run did not end";
    return running->recording();
}

QString rawStep(const QByteArray &bytes)
{
    QString step = QStringLiteral("outraw ");
    for (const char byte : bytes)
        step += QStringLiteral("\\x%1").arg(static_cast<unsigned char>(byte), 2, 16, QLatin1Char('0'));
    return step + u'\n';
}

} // namespace run_testing
