#pragma once
// Tells whether an agent configuration works: runs one tiny real prompt through an adapter in an
// empty temporary folder and reports what came back, what went wrong and how long it took.

#include "runtime/cli_adapter.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace varnel {

struct AgentTestResult {
    // No error was recorded.
    bool ok = false;
    // The answer, trimmed and cut to 2000 characters.
    QString output;
    std::optional<QString> error;
    std::chrono::milliseconds elapsed {0};
};

class AgentTester
{
public:
    // cancelWait bounds how long a run that was cancelled after the time-out may take to end
    // before its temporary folder is deleted.
    explicit AgentTester(std::chrono::milliseconds timeout = std::chrono::seconds(90),
        std::chrono::milliseconds cancelWait = std::chrono::seconds(10));

    // Runs the test prompt through the adapter, made for the configuration under test. Never fails.
    [[nodiscard]] QCoro::Task<AgentTestResult> run(std::shared_ptr<CliAdapter> adapter) const;

private:
    std::chrono::milliseconds m_timeout;
    std::chrono::milliseconds m_cancelWait;
};

} // namespace varnel
