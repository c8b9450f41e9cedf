#pragma once
// One agent run as a child process, from the resolved command to the closed event stream: the
// child started in the project folder with its tree killable, the prompt on standard input, its
// output parsed as it arrives, the idle limit, and exactly one ending.

#include "runtime/command_line.h"
#include "runtime/event_stream.h"
#include "runtime/output_parser.h"
#include "runtime/process_cli_adapter.h"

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
    // How much answer text the run hands on; the rest is dropped after a note.
    qsizetype textLimit = ProcessCliAdapter::defaultTextLimit;
};

// What the run knows once the child has gone, for the ending decision.
struct RunOutcome {
    bool cancelled = false;
    bool timedOut = false;
    int exitCode = 0;
    bool parserReportedEnding = false;
    bool emittedText = false;
    QString errorTail; // trimmed and cut already
    // The last thing the agent said while it got nowhere, if anything.
    std::optional<QString> lastStatus {};
    // The tail of its standard output, cut as the error output's is.
    QString outputTail {};
};

// The run's own final event, if any: none when cancelled or when the output itself reported how
// it ended. A run that timed out after its agent said what held it up ends with that message.
[[nodiscard]] std::optional<AdapterEvent> runEnding(
    const RunOutcome &outcome, const QString &name, const QStringList &limitPatterns);

// Keeps one run's answer text within a limit: text past it is dropped, and a note says so once.
class TextBound
{
public:
    explicit TextBound(qsizetype limit)
        : m_limit(limit)
    { }

    // The part of the text that may still go on, with the note where the limit falls; none when
    // nothing of it may.
    [[nodiscard]] std::optional<QString> admit(const QString &text);

    [[nodiscard]] static QString cutNote(qsizetype limit);

private:
    qsizetype m_limit;
    qsizetype m_sent = 0;
    bool m_cut = false;
};

// Steps from the environment and search-path lookup to the closed stream, for a command already
// resolved; it first lets the event loop turn, so the caller has its stream before anything starts.
// Never throws; every failure arrives as an event, and the stream is closed exactly once.
QCoro::Task<> runProcess(ProcessRunRequest request, std::shared_ptr<ProcessCliAdapter::RunState> control,
    std::shared_ptr<OutputParser> parser, EventStreamPtr stream);

} // namespace varnel
