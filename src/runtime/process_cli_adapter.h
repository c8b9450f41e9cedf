#pragma once
// The adapter that runs the agent CLI as a child process. Its kinds differ only in the parser they
// make for each run's standard output; createAdapter picks the kind from the output format.

#include "runtime/cli_adapter.h"

#include <QPointer>
#include <QProcess>

#include <chrono>
#include <memory>

namespace varnel {

class OutputParser;

class ProcessCliAdapter : public CliAdapter
{
    Q_OBJECT

public:
    // How long a run may go without any output before its process tree is killed.
    static constexpr std::chrono::milliseconds defaultIdleTimeout {std::chrono::seconds(600)};
    // How much answer text one run hands on: far more than any real answer, little enough that
    // output that never ends cannot fill the memory. The rest is dropped after a note.
    static constexpr qsizetype defaultTextLimit = 128 * 1024 * 1024;

    // What one run shares with its adapter. The cancelled mark belongs to the run that cancel
    // reached, so a cancelled run stays cancelled even after a later send clears the adapter's mark.
    struct RunState {
        bool cancelled = false;
        // The run's child while it is alive; cancel takes it out.
        QPointer<QProcess> child;
    };

    explicit ProcessCliAdapter(ProviderConfigPtr config, std::chrono::milliseconds idleTimeout = defaultIdleTimeout,
        QObject *parent = nullptr);
    ~ProcessCliAdapter() override;

    [[nodiscard]] EventStreamPtr send(
        QString prompt, PermissionMode mode, SessionOptions options, QString workingDirectory) override;
    QCoro::Task<> cancel() override;

    // A fresh parser for one run's standard output.
    [[nodiscard]] virtual std::shared_ptr<OutputParser> createParser() const = 0;

    [[nodiscard]] std::chrono::milliseconds idleTimeout() const { return m_idleTimeout; }
    [[nodiscard]] bool isCancelled() const { return m_cancelled; }
    [[nodiscard]] qsizetype textLimit() const { return m_textLimit; }
    void setTextLimit(qsizetype limit) { m_textLimit = limit; }
    // The latest run's child while it runs, else null.
    [[nodiscard]] QProcess *latestChild() const { return m_latestRun ? m_latestRun->child.data() : nullptr; }

protected:
    // The run itself lives in its own unit and works on this state.
    friend class ProcessRun;

    std::chrono::milliseconds m_idleTimeout;
    qsizetype m_textLimit = defaultTextLimit;
    bool m_cancelled = false;
    // Only the latest run is remembered: cancel reaches that one.
    std::shared_ptr<RunState> m_latestRun;
};

// A new, idle adapter of the kind the configuration's output format calls for, with the 600-second
// idle limit.
[[nodiscard]] std::unique_ptr<CliAdapter> createAdapter(ProviderConfigPtr config);

} // namespace varnel
