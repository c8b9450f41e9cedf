#pragma once
// One agent run as a child process, from the resolved command to the closed event stream: the
// child started in the project folder with its tree killable, the prompt on standard input, its
// output parsed as it arrives, the idle limit, and exactly one ending.

#include "adapters/output_parser.h"
#include "core/command_line.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace varnel {

// What the adapter and its latest run share: the cancelled mark, and the child while it runs.
struct RunControl {
    bool cancelled = false;
    QPointer<QProcess> child;
};

// Where a run's events go.
struct RunEvents {
    std::function<void(AdapterEvent)> add;
    std::function<bool()> isClosed;
    std::function<void()> close;
};

struct ProcessRunRequest {
    QString name; // the agent's name, for messages
    QStringList limitPatterns;
    ResolvedCommand command; // its executable as the configuration names it, before the search-path lookup
    QString prompt;
    QString workingDirectory;
    std::chrono::milliseconds idleTimeout {600'000};
};

// What the run knows once the child has gone, for the ending decision.
struct RunOutcome {
    bool cancelled = false;
    bool timedOut = false;
    int exitCode = 0;
    bool parserReportedEnding = false;
    bool emittedText = false;
    QString errorTail; // trimmed and cut already
};

// The run's own final event, if any: none when cancelled or when the output itself reported how
// it ended.
[[nodiscard]] std::optional<AdapterEvent> runEnding(
    const RunOutcome &outcome, const QString &name, const QStringList &limitPatterns);

// Steps from the environment and search-path lookup to the closed stream. Never throws; every
// failure arrives as an event, and the stream is closed exactly once.
QCoro::Task<> runProcess(ProcessRunRequest request, std::shared_ptr<RunControl> control,
    std::unique_ptr<OutputParser> parser, RunEvents events);

} // namespace varnel
