/*
 * Runs a single test of an agent adapter and keeps its status and result for the test panel. start
 * stops any earlier adapter, raises m_generation and spawns _run; when a run finishes it records
 * its result only if the generation still matches. cancel and the destructor stop the process
 * through the adapter, and cancel also raises the generation so a late result is dropped.
 * statusText and output read the status and result for display.
 */
#include "ui/agents/agent_test_run.h"

#include "runtime/cli_adapter.h"
#include "support/guard.h"
#include "support/spawn.h"

#include <cmath>

namespace varnel {

QString agentTestPassedText(std::chrono::milliseconds elapsed)
{
    // Rounded to tenths: 1234 ms becomes 12.34, rounds to 12, gives 1.2; 1250 ms rounds half away
    // from zero to 13, giving 1.3.
    const double seconds = std::round(double(elapsed.count()) / 100.0) / 10.0;
    // Always one decimal place, so 2000 ms reads "It works (2.0 s).".
    return QStringLiteral("It works (%1 s).").arg(seconds, 0, 'f', 1);
}

QString agentTestRunningText()
{
    return QStringLiteral("Running \"Reply with the single word OK.\" in an empty folder\u2026");
}

AgentTestRun::AgentTestRun(QObject *parent)
    : QObject(parent)
{ }

AgentTestRun::~AgentTestRun()
{
    stopAdapter();
}

void AgentTestRun::start(std::shared_ptr<CliAdapter> adapter)
{
    // The previous adapter is stopped before the generation changes, while m_status still says
    // whether it was running.
    stopAdapter();
    // The new number makes the earlier run's result, if it still arrives, be dropped.
    const quint64 generation = ++m_generation;
    m_adapter = adapter;
    m_result.reset();
    m_status = Status::running;
    Q_EMIT changed();
    spawn(_run(std::move(adapter), generation));
}

void AgentTestRun::cancel()
{
    // An idle run has nothing to stop and emits no signal.
    if (m_status == Status::idle)
        return;
    ++m_generation;
    stopAdapter();
    m_status = Status::idle;
    m_result.reset();
    Q_EMIT changed();
}

void AgentTestRun::stopAdapter()
{
    // The tester's own run holds the adapter too and ends once the stream closes.
    if (auto adapter = std::exchange(m_adapter, nullptr); adapter && m_status == Status::running)
        spawn(adapter->cancel());
}

QCoro::Task<> AgentTestRun::_run(std::shared_ptr<CliAdapter> adapter, quint64 generation)
{
    const Guard guard(this);
    // The timeout in force at the start applies; later setTimeout calls do not touch this run.
    const AgentTester tester(m_timeout);
    AgentTestResult result = co_await tester.run(std::move(adapter));
    if (!guard || m_generation != generation)
        co_return;
    // The adapter is released once its run has ended, so stopAdapter finds nothing to cancel.
    m_adapter.reset();
    m_status = result.ok ? Status::passed : Status::failed;
    m_result = std::move(result);
    Q_EMIT changed();
    Q_EMIT finished();
}

QString AgentTestRun::statusText() const
{
    switch (m_status) {
    case Status::idle:
        return {};
    case Status::running:
        return agentTestRunningText();
    case Status::passed:
        // Without a result the time reads as zero.
        return agentTestPassedText(m_result ? m_result->elapsed : std::chrono::milliseconds(0));
    case Status::failed:
        return m_result ? m_result->error.value_or(QString()) : QString();
    }
    return {};
}

QString AgentTestRun::output() const
{
    // Empty while running and before any result.
    return m_status == Status::running || !m_result ? QString() : m_result->output;
}

} // namespace varnel
