/*
 * Starts and cancels the adapter's runs. send makes a fresh shared RunState, records it as the
 * latest run, starts runProcess in the background and returns the stream at once. cancel marks
 * that state and kills the child it holds, so only the latest run can be reached.
 */
#include "runtime/process_cli_adapter.h"

#include "runtime/command_line.h"
#include "runtime/command_runner.h"
#include "runtime/process_run.h"
#include "support/spawn.h"

#include <exception>

namespace varnel {

EventStreamPtr ProcessCliAdapter::send(
    QString prompt, PermissionMode mode, SessionOptions options, QString workingDirectory)
{
    m_cancelled = false;
    auto run = std::make_shared<RunState>();
    m_latestRun = run;
    EventStreamPtr stream = EventStream::create();
    const ProviderConfig &agent = config();

    ProcessRunRequest request;
    try {
        // A command that cannot be built ends the stream with one error, before any parser or
        // process exists.
        request.command = resolveRunCommand(agent, prompt, mode, options);
    } catch (const std::exception &error) {
        // For an empty run command: "Bad state: Provider "<id>" has an empty runCommand."
        stream->add(ErrorEvent {agent.name + QStringLiteral(": ") + QString::fromUtf8(error.what())});
        stream->close();
        return stream;
    }
    std::shared_ptr<OutputParser> parser = createParser();
    // A kind that makes no parser is reported as a failed launch.
    if (!parser) {
        stream->add(ErrorEvent {QStringLiteral("Failed to launch %1: no reader for its output.").arg(agent.name)});
        stream->close();
        return stream;
    }
    request.name = agent.name;
    request.limitPatterns = agent.limitPatterns;
    request.prompt = std::move(prompt);
    request.workingDirectory = std::move(workingDirectory);
    request.idleTimeout = m_idleTimeout;
    request.textLimit = m_textLimit;
    // The run and the caller share the stream, and the run closes it; spawn lets the task go on
    // without being awaited here.
    spawn(runProcess(std::move(request), std::move(run), std::move(parser), stream));
    return stream;
}

QCoro::Task<> ProcessCliAdapter::cancel()
{
    m_cancelled = true;
    if (!m_latestRun)
        co_return;
    m_latestRun->cancelled = true;
    // Taking the child out means a second cancel finds null and kills nothing again.
    QPointer<QProcess> child = std::exchange(m_latestRun->child, nullptr);
    if (child)
        co_await killProcessTree(child.data());
}

} // namespace varnel
