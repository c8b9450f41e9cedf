#pragma once
// One test run of an agent configuration for the editor's test panel: running, then what came
// back. The editor owns it and starts it with the adapter of the configuration in its fields; a
// new start replaces the result, and a run that is cancelled or whose owner goes is ended with
// its process tree and its result dropped.

#include "runtime/agent_tester.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <memory>

namespace varnel {

class CliAdapter;

// "It works (<seconds> s)." with the seconds rounded to one decimal.
[[nodiscard]] QString agentTestPassedText(std::chrono::milliseconds elapsed);
// The running line, naming the probe prompt.
[[nodiscard]] QString agentTestRunningText();

class AgentTestRun : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The agent editor makes the test run.")
    Q_PROPERTY(Status status READ status NOTIFY changed)
    Q_PROPERTY(bool running READ isRunning NOTIFY changed)
    Q_PROPERTY(bool passed READ hasPassed NOTIFY changed)
    // Running, or a result is there: the panel shows.
    Q_PROPERTY(bool shown READ isShown NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    // What the agent answered; empty while running or when it said nothing.
    Q_PROPERTY(QString output READ output NOTIFY changed)

public:
    enum class Status { idle, running, passed, failed };
    Q_ENUM(Status)

    explicit AgentTestRun(QObject *parent = nullptr);
    // Ends a run still going, with its process tree.
    ~AgentTestRun() override;

    // The tester's time-out (90 seconds); tests shorten it.
    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }

    // Starts a run through the adapter, dropping the previous result.
    void start(std::shared_ptr<CliAdapter> adapter);
    // Ends a run still going and drops the result: the panel goes.
    Q_INVOKABLE void cancel();

    [[nodiscard]] Status status() const { return m_status; }
    [[nodiscard]] bool isRunning() const { return m_status == Status::running; }
    [[nodiscard]] bool hasPassed() const { return m_status == Status::passed; }
    [[nodiscard]] bool isShown() const { return m_status != Status::idle; }
    [[nodiscard]] QString statusText() const;
    [[nodiscard]] QString output() const;
    [[nodiscard]] const std::optional<AgentTestResult> &result() const { return m_result; }

Q_SIGNALS:
    void changed();
    // A run ended and its result is shown.
    void finished();

private:
    QCoro::Task<> _run(std::shared_ptr<CliAdapter> adapter, quint64 generation);
    void stopAdapter();

    std::chrono::milliseconds m_timeout {std::chrono::seconds(90)};
    Status m_status = Status::idle;
    std::optional<AgentTestResult> m_result;
    std::shared_ptr<CliAdapter> m_adapter;
    // Tells the current run from one that was replaced or cancelled.
    quint64 m_generation = 0;
};

} // namespace varnel
