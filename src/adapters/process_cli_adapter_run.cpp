#include "adapters/process_cli_adapter.h"

#include "platform/child_process.h"

namespace varnel {

// Running the agent's process is not part of this build yet: every run ends at once with one error.
EventStreamPtr ProcessCliAdapter::send(QString, PermissionMode, SessionOptions, QString)
{
    m_cancelled = false;
    m_latestRun = std::make_shared<RunState>();
    EventStreamPtr stream = EventStream::create();
    stream->add(ErrorEvent {config().name + QStringLiteral(": running agents is not available in this build.")});
    stream->close();
    return stream;
}

QCoro::Task<> ProcessCliAdapter::cancel()
{
    m_cancelled = true;
    if (!m_latestRun)
        co_return;
    m_latestRun->cancelled = true;
    QPointer<QProcess> child = std::exchange(m_latestRun->child, nullptr);
    if (child)
        co_await platform::killTree(child.data());
}

} // namespace varnel
