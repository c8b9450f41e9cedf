#pragma once
// One agent run as a child process, from the resolved command to the closed event stream: the
// child started in the project folder with its tree killable, the prompt on standard input, its
// output parsed as it arrives, the idle limit, and exactly one ending.

#include "adapters/event_stream.h"
#include "adapters/output_parser.h"
#include "adapters/process_cli_adapter.h"
#include "core/command_line.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

namespace varnel {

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

// Steps from the environment and search-path lookup to the closed stream, for a command already
// resolved; it first lets the event loop turn, so the caller has its stream before anything starts.
// Never throws; every failure arrives as an event, and the stream is closed exactly once.
QCoro::Task<> runProcess(ProcessRunRequest request, std::shared_ptr<ProcessCliAdapter::RunState> control,
    std::shared_ptr<OutputParser> parser, EventStreamPtr stream);

} // namespace varnel
