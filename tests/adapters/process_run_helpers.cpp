#include "process_run_helpers.h"

#include "adapters/claude_stream_parser.h"
#include "adapters/codex_json_parser.h"
#include "adapters/plain_text_parser.h"
#include "adapters/process_run.h"
#include "core/command_runner.h"
#include "core/spawn.h"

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
    return testing_support::spinUntil([this] { return recording().closed(); }, timeout);
}

namespace {

std::unique_ptr<OutputParser> makeParser(const RunSpec &spec)
{
    switch (spec.format) {
    case Format::claude:
        return std::make_unique<ClaudeStreamParser>(spec.limitPatterns);
    case Format::codex:
        return std::make_unique<CodexJsonParser>(spec.limitPatterns);
    case Format::plain:
        break;
    }
    return std::make_unique<PlainTextParser>();
}

class ProcessRunUnderTest : public AgentRun
{
public:
    ProcessRunUnderTest(const RunSpec &spec, const QString &script, const QString &folder, bool cancelFirst)
        : m_recording(std::make_shared<Recording>())
        , m_control(std::make_shared<RunControl>())
    {
        ProcessRunRequest request;
        request.name = QStringLiteral("Fake");
        request.limitPatterns = spec.limitPatterns;
        request.command.executable = spec.executable.isEmpty() ? QStringLiteral(FAKE_AGENT_PATH) : spec.executable;
        request.command.args = QStringList {QStringLiteral("--script"), script} + spec.extraArguments;
        request.command.promptOnStdin = spec.promptOnStdin;
        request.prompt = spec.prompt;
        request.workingDirectory = folder;
        request.idleTimeout = spec.idleTimeout;
        m_control->cancelled = cancelFirst;
        RunEvents events;
        std::weak_ptr<Recording> sink = m_recording;
        events.add = [sink](AdapterEvent event) {
            if (auto recording = sink.lock()) {
                EXPECT_FALSE(recording->closed()) << "event after the close";
                recording->events.push_back(std::move(event));
            }
        };
        events.isClosed = [sink] {
            auto recording = sink.lock();
            return !recording || recording->closed();
        };
        events.close = [sink] {
            if (auto recording = sink.lock())
                ++recording->closes;
        };
        spawn(runProcess(std::move(request), m_control, makeParser(spec), std::move(events)));
    }

    const Recording &recording() const override { return *m_recording; }

    void cancel() override
    {
        m_control->cancelled = true;
        QPointer<QProcess> child = std::exchange(m_control->child, nullptr);
        testing_support::runTask(killProcessTree(child.data()), 15s);
    }

private:
    std::shared_ptr<Recording> m_recording;
    std::shared_ptr<RunControl> m_control;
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
    const QString file = path(QStringLiteral("script-%1.txt").arg(++m_scripts));
    QFile out(file);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(steps.toUtf8());
    return file;
}

std::unique_ptr<AgentRun> Workspace::start(const RunSpec &spec, bool cancelFirst)
{
    return std::make_unique<ProcessRunUnderTest>(spec, writeScript(spec.script), folder(), cancelFirst);
}

Recording Workspace::run(const RunSpec &spec)
{
    std::unique_ptr<AgentRun> running = start(spec);
    EXPECT_TRUE(running->waitClosed(20s)) << "the run did not end";
    return running->recording();
}

qint64 readPid(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.readAll().trimmed().toLongLong();
}

QString rawStep(const QByteArray &bytes)
{
    QString step = QStringLiteral("outraw ");
    for (const char byte : bytes)
        step += QStringLiteral("\\x%1").arg(static_cast<unsigned char>(byte), 2, 16, QLatin1Char('0'));
    return step + u'\n';
}

} // namespace run_testing
