/*
 * Builds and drives agent runs for the process tests. makeAdapter turns a RunSetup into a provider
 * config and the adapter for its format. AdapterRun sends the prompt and records every event and
 * close of the returned stream. Workspace is the temporary folder for scripts, pid files and the
 * runs' working directory. ReadPauses adds script steps that stop the fake agent until the pipe is
 * drained, then let it go, so output on either side of a pause reaches the adapter in separate
 * reads.
 */
#include "runtime/process_run_helpers.h"

#include "runtime/claude_adapter.h"
#include "runtime/codex_adapter.h"
#include "runtime/generic_adapter.h"

#include "harness/async_helpers.h"
#include "harness/process_helpers.h"
#include "runtime/parser_fixture_helpers.h"

#include <QFile>

#include <gtest/gtest.h>

namespace run_testing {

using namespace varnel;

// Uses the same one-line JSON form as the parser tests, so expectations can be built with
// parser_testing::describe.
std::vector<std::string> Recording::described() const
{
    return parser_testing::describeAll(events);
}

// Non-text events are skipped, and text is joined in arrival order.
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
    // spinUntil turns the event loop between checks, since events and the close arrive only
    // through it.
    return testing_support::spinUntil([this] { return recording().closed(); }, timeout);
}

namespace {

std::unique_ptr<ProcessCliAdapter> makeAdapter(const RunSetup &setup, const QString &script)
{
    ProviderConfig config;
    config.id = QStringLiteral("fake");
    config.name = QStringLiteral("Fake");
    config.limitPatterns = setup.limitPatterns;
    config.runCommand = setup.runCommand;
    // A setup's own runCommand is used unchanged. Otherwise, unless emptyRunCommand asks for an
    // empty one, the fake agent (or setup.executable) runs with "--script", the script path and
    // then the setup's arguments.
    if (config.runCommand.isEmpty() && !setup.emptyRunCommand) {
        config.runCommand
            = QStringList {setup.executable.isEmpty() ? QStringLiteral(FAKE_AGENT_PATH) : setup.executable,
                  QStringLiteral("--script"), script}
            + setup.arguments;
    }
    std::unique_ptr<ProcessCliAdapter> adapter;
    // Only claude and codex set outputFormat, and plain keeps the config's default. Each adapter
    // gets its own shared copy of the config.
    switch (setup.format) {
    case Format::claude:
        config.outputFormat = OutputFormat::streamJson;
        adapter = std::make_unique<ClaudeAdapter>(std::make_shared<const ProviderConfig>(config), setup.idleTimeout);
        break;
    case Format::codex:
        config.outputFormat = OutputFormat::codexJson;
        adapter = std::make_unique<CodexAdapter>(std::make_shared<const ProviderConfig>(config), setup.idleTimeout);
        break;
    case Format::plain:
        adapter = std::make_unique<GenericAdapter>(std::make_shared<const ProviderConfig>(config), setup.idleTimeout);
        break;
    }
    // An absent textLimit leaves the adapter's own limit untouched.
    if (setup.textLimit)
        adapter->setTextLimit(*setup.textLimit);
    return adapter;
}

class AdapterRun : public AgentRun
{
public:
    AdapterRun(const RunSetup &setup, const QString &script, const QString &folder, bool cancelFirst)
        : m_recording(std::make_shared<Recording>())
        , m_adapter(makeAdapter(setup, script))
    {
        // Listening starts only after send and the optional cancel have returned, so no event can
        // be recorded before this constructor subscribes.
        EventStreamPtr stream = m_adapter->send(setup.prompt, PermissionMode::ask, {}, folder);
        // Cancels before the child could have started, waiting up to 15 seconds for the cancel
        // task to finish.
        if (cancelFirst)
            testing_support::runTask(m_adapter->cancel(), 15s);
        // The callbacks hold only a weak pointer, so once the recording is gone, late events and
        // closes are dropped.
        std::weak_ptr<Recording> sink = m_recording;
        m_subscription = stream->listen(
            [sink](AdapterEvent event) {
                if (auto recording = sink.lock()) {
                    // Any event after a close fails the test. Closes are counted rather than
                    // flagged, so tests can require exactly one.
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
    // Members are destroyed in reverse order, so the subscription ends before the adapter, and the
    // adapter before the recording.
    std::shared_ptr<Recording> m_recording;
    std::unique_ptr<ProcessCliAdapter> m_adapter;
    EventStream::Subscription m_subscription;
};

} // namespace

Workspace::Workspace()
{
    // Failing to create the folder is reported but not fatal, and later file steps then fail on
    // their own.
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
    // The counter names files script-1.txt, script-2.txt and so on, so the scripts of several runs
    // in one workspace never overwrite each other.
    const QString file = path(QStringLiteral("script-%1.txt").arg(++m_scripts));
    QFile out(file);
    // A failed open is reported, and the write is still tried.
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(steps.toUtf8());
    return file;
}

std::unique_ptr<AgentRun> Workspace::start(const RunSetup &setup, bool cancelFirst)
{
    return std::make_unique<AdapterRun>(setup, writeScript(setup.script), folder(), cancelFirst);
}

Recording Workspace::run(const RunSetup &setup)
{
    std::unique_ptr<AgentRun> running = start(setup);
    // On time-out the failure is reported and the recording is returned as it stands. It is copied
    // out because the run is destroyed on return.
    EXPECT_TRUE(running->waitClosed(20s)) << "the run did not end";
    return running->recording();
}

QString rawStep(const QByteArray &bytes)
{
    // Each byte becomes \x and two lowercase hex digits, e.g. "A\n" gives "outraw \x41\x0a" and a
    // line feed. The cast to unsigned char keeps bytes above 0x7f from going negative, so 0xff
    // becomes \xff.
    QString step = QStringLiteral("outraw ");
    for (const char byte : bytes)
        step += QStringLiteral("\\x%1").arg(static_cast<unsigned char>(byte), 2, 16, QLatin1Char('0'));
    return step + u'\n';
}

QString ReadPauses::pause()
{
    // Pauses are numbered from 1 in the order they are made, so each has its own three files in
    // the workspace.
    const QString name = QStringLiteral("pause-%1").arg(m_pauses.size() + 1);
    Pause pause {.pidFile = m_workspace.path(name + QStringLiteral(".pid")),
        .reached = m_workspace.path(name + QStringLiteral(".reached")),
        .release = m_workspace.path(name + QStringLiteral(".release"))};
    // The agent writes its pid, creates the reached file, then waits until the release file
    // exists.
    const QString steps
        = QStringLiteral("pidfile %1\nwrite-file %2\nwait-for %3\n").arg(pause.pidFile, pause.reached, pause.release);
    m_pauses.push_back(std::move(pause));
    return steps;
}

bool ReadPauses::releaseUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout)
{
    // Each check walks every pause not yet released, then asks done(), so releasing and waiting
    // for the end share one polling loop.
    return testing_support::spinUntil(
        [&] {
            for (Pause &pause : m_pauses) {
                // A pause not yet reached is left for a later turn.
                if (pause.released || !QFile::exists(pause.reached))
                    continue;
                // Everything written before the pause is out of the pipe: the adapter has it.
                if (testing_support::unreadPipeBytes(testing_support::readPid(pause.pidFile), 1) != 0)
                    continue;
                QFile release(pause.release);
                // Creating the file is the release. If open fails, released stays false and the
                // pause is tried again on the next turn.
                pause.released = release.open(QIODevice::WriteOnly);
            }
            return done();
        },
        timeout);
}

} // namespace run_testing
