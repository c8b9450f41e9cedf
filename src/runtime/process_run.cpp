#include "runtime/process_run.h"

#include "platform/child_process.h"
#include "runtime/command_runner.h"
#include "runtime/error_output_tail.h"
#include "runtime/retry_notices.h"
#include "runtime/shell_environment.h"
#include "runtime/utf8_stream_decoder.h"
#include "support/error_text.h"
#include "support/spawn.h"
#include "support/text_cut.h"

#include <QLocale>
#include <QProcessEnvironment>
#include <QTimer>

#include <coroutine>
#include <exception>

namespace varnel {

namespace {

using namespace std::chrono_literals;

// Starting is quick; a program that is not up by then will not come up.
constexpr std::chrono::milliseconds startBound = 60s;

// The end of the standard output kept for the ending decision: more than its tail needs.
constexpr qsizetype outputEndLength = 2 * ErrorOutputTail::tailLength;

// Everything one run holds while it lasts. The child is declared last so that it goes first:
// nothing it signals may outlive it.
struct RunContext {
    ProcessRunRequest request;
    std::shared_ptr<ProcessCliAdapter::RunState> control;
    std::shared_ptr<OutputParser> parser;
    EventStreamPtr stream;
    Utf8StreamDecoder outputDecoder;
    Utf8StreamDecoder errorDecoder;
    ErrorOutputTail errors;
    std::optional<RetryNotices> retries;
    // The last of the decoded standard output, as printed.
    QString outputEnd;
    std::optional<TextBound> textBound;
    std::optional<QString> lastStatus;
    bool timedOut = false;
    QTimer idle;
    std::unique_ptr<QProcess> child;

    // Events after the close are dropped.
    void add(AdapterEvent event)
    {
        if (stream->isClosed())
            return;
        if (auto *text = std::get_if<TextChunkEvent>(&event)) {
            std::optional<QString> admitted = textBound->admit(text->text);
            if (!admitted)
                return;
            text->text = std::move(*admitted);
        } else if (const auto *status = std::get_if<StatusEvent>(&event)) {
            lastStatus = status->message;
        }
        stream->add(std::move(event));
    }

    void addAll(std::vector<AdapterEvent> list)
    {
        for (AdapterEvent &event : list)
            add(std::move(event));
    }

    void fail(QString message)
    {
        add(ErrorEvent {std::move(message)});
        stream->close();
    }

    void takeOutput(QByteArrayView bytes) { takeOutputText(outputDecoder.decode(bytes)); }

    void takeOutputText(const QString &text)
    {
        keepOutputEnd(text);
        addAll(parser->addChunk(text));
        // Only output that moves the run forward restarts the idle limit: an agent that keeps
        // reporting its reconnection attempts, or keeps logging, still times out.
        if (parser->takeProgress())
            idle.start();
    }

    void keepOutputEnd(const QString &text)
    {
        outputEnd += text;
        // Dropped in large steps, so the copying stays linear in the output's length.
        if (outputEnd.size() > 2 * outputEndLength)
            outputEnd = tailOf(outputEnd, outputEndLength);
    }

    // The tail of the standard output, by the same rules as that of the error output.
    [[nodiscard]] QString outputTail() const
    {
        ErrorOutputTail tail;
        tail.add(outputEnd);
        return tail.tail();
    }

    void takeErrors(QStringView text)
    {
        errors.add(text);
        follow(retries->add(text));
    }

    void follow(RetryNotices::Reading reading)
    {
        for (QString &status : reading.statuses)
            add(StatusEvent {std::move(status)});
        if (reading.limit)
            endWithLimit(std::move(*reading.limit));
    }

    // The agent said it is at its usage limit and will only retry until it gives up, minutes
    // from now: the run ends here, so the turn can move on at once.
    void endWithLimit(QString message)
    {
        if (stream->isClosed())
            return;
        add(LimitHitEvent {std::move(message)});
        stream->close();
        idle.stop();
        if (child)
            spawn(killProcessTree(child.get()));
    }

    void readOutput() { takeOutput(child->readAllStandardOutput()); }
    void readErrors() { takeErrors(errorDecoder.decode(child->readAllStandardError())); }
};

int exitCodeOf(const QProcess &child)
{
    // A child ended by a signal reports it as a negative code, never as success.
    if (child.exitStatus() == QProcess::CrashExit)
        return child.exitCode() > 0 ? -child.exitCode() : -1;
    return child.exitCode();
}

// Resumes the coroutine from the event loop, so that send has returned before anything starts.
struct NextTurn {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting) const
    {
        QTimer::singleShot(0, [waiting] { waiting.resume(); });
    }
    void await_resume() const noexcept { }
};

QCoro::Task<> runSteps(std::shared_ptr<RunContext> run)
{
    co_await NextTurn {};
    const ProcessRunRequest &request = run->request;
    ProcessCliAdapter::RunState &control = *run->control;

    QString resolved;
    QProcessEnvironment environment;
    try {
        environment = co_await ShellEnvironment::forChild();
        resolved = co_await ShellEnvironment::resolveExecutable(request.command.executable);
    } catch (...) {
        run->fail(QStringLiteral("Failed to launch %1: %2").arg(request.name, errorText(std::current_exception())));
        co_return;
    }
    if (control.cancelled) {
        run->stream->close();
        co_return;
    }
    if (auto problem = windowsShellPromptProblem(resolved, request.command)) {
        run->fail(*problem);
        co_return;
    }

    run->child = std::make_unique<QProcess>();
    QProcess *child = run->child.get();
    child->setWorkingDirectory(request.workingDirectory);
    child->setProcessEnvironment(environment);
    if (auto problem = platform::prepareChild(*child, resolved, request.command.args, needsWindowsShell(resolved))) {
        run->fail(QStringLiteral("Failed to launch %1: %2").arg(request.name, *problem));
        co_return;
    }

    RunContext *state = run.get();
    QObject::connect(child, &QProcess::readyReadStandardOutput, child, [state] { state->readOutput(); });
    QObject::connect(child, &QProcess::readyReadStandardError, child, [state] { state->readErrors(); });
    QObject::connect(child, &QProcess::errorOccurred, child, [state](QProcess::ProcessError error) {
        if (error == QProcess::ReadError)
            state->add(ErrorEvent {QStringLiteral("Stream read error: ") + state->child->errorString()});
    });
    run->idle.setSingleShot(true);
    run->idle.setInterval(request.idleTimeout);
    QObject::connect(&run->idle, &QTimer::timeout, child, [state] {
        state->timedOut = true;
        spawn(killProcessTree(state->child.get()));
    });

    // Known to the adapter before it starts, so a cancel that comes while it starts reaches it.
    control.child = child;
    child->start();
    run->idle.start();
    if (!co_await platform::waitForStarted(child, startBound)) {
        control.child.clear();
        run->idle.stop();
        if (child->state() == QProcess::NotRunning) {
            run->fail(QStringLiteral("Failed to start \"%1\": %2")
                    .arg(request.command.executable, platform::startError(*child)));
        } else {
            co_await killProcessTree(child);
            run->fail(QStringLiteral("Failed to launch %1: it did not start within %2 seconds.")
                    .arg(request.name)
                    .arg(startBound.count() / 1000));
        }
        co_return;
    }
    if (control.cancelled)
        co_await killProcessTree(child);

    // Written in the background: a child that writes before it reads a long prompt never
    // deadlocks with us, and one that never reads it only makes the write fail, which is ignored.
    if (request.command.promptOnStdin)
        child->write(request.prompt.toUtf8());
    child->closeWriteChannel();

    while (!co_await platform::waitForExit(child, 1h)) { }
    run->readOutput();
    run->readErrors();
    run->idle.stop();
    if (control.child == child)
        control.child.clear();
    // No process of the agent outlives its run: what it left running in the background goes now.
    co_await killProcessTree(child);

    run->takeOutputText(run->outputDecoder.finish());
    run->addAll(run->parser->close());
    run->takeErrors(run->errorDecoder.finish());
    run->follow(run->retries->finish());

    if (!run->stream->isClosed()) {
        const RunOutcome outcome {control.cancelled, run->timedOut, exitCodeOf(*child), run->parser->emittedDone(),
            run->parser->emittedText(), run->errors.tail(), run->lastStatus, run->outputTail()};
        if (auto ending = runEnding(outcome, request.name, request.limitPatterns))
            run->add(std::move(*ending));
        run->stream->close();
    }
}

} // namespace

std::optional<AdapterEvent> runEnding(const RunOutcome &outcome, const QString &name, const QStringList &limitPatterns)
{
    // Once the output itself said how the run ended, nothing may follow it, not even a time-out
    // that struck while a grandchild kept the run open.
    if (outcome.cancelled || outcome.parserReportedEnding)
        return std::nullopt;
    if (outcome.timedOut)
        return ErrorEvent {outcome.lastStatus.value_or(QStringLiteral("%1 timed out waiting for output.").arg(name))};
    if (outcome.exitCode == 0 && outcome.emittedText)
        return DoneEvent {};
    if (matchesLimit(outcome.errorTail, limitPatterns))
        return LimitHitEvent {outcome.errorTail};
    if (outcome.exitCode != 0) {
        // An agent that failed may have said why on its standard output alone, as a script that
        // prints its error and exits does.
        if (matchesLimit(outcome.outputTail, limitPatterns))
            return LimitHitEvent {outcome.outputTail};
        if (outcome.errorTail.isEmpty())
            return ErrorEvent {QStringLiteral("%1 exited with code %2.").arg(name).arg(outcome.exitCode)};
        return ErrorEvent {outcome.errorTail};
    }
    return DoneEvent {};
}

std::optional<QString> TextBound::admit(const QString &text)
{
    if (m_cut)
        return std::nullopt;
    if (text.size() <= m_limit - m_sent) {
        m_sent += text.size();
        return text;
    }
    m_cut = true;
    return headOf(text, m_limit - m_sent) + cutNote(m_limit);
}

QString TextBound::cutNote(qsizetype limit)
{
    return QStringLiteral("\n\n… [The answer was cut here: it is longer than %1 characters.]")
        .arg(QLocale::c().toString(limit));
}

QCoro::Task<> runProcess(ProcessRunRequest request, std::shared_ptr<ProcessCliAdapter::RunState> control,
    std::shared_ptr<OutputParser> parser, EventStreamPtr stream)
{
    auto run = std::make_shared<RunContext>();
    run->request = std::move(request);
    run->control = std::move(control);
    run->parser = std::move(parser);
    run->stream = std::move(stream);
    run->textBound.emplace(run->request.textLimit);
    run->retries.emplace(run->request.limitPatterns);
    try {
        co_await runSteps(run);
    } catch (...) {
        // Nothing above is meant to throw; if something does, the listener still hears an end.
        reportUnhandled(std::current_exception());
        if (!run->stream->isClosed())
            run->fail(
                QStringLiteral("Failed to launch %1: %2").arg(run->request.name, errorText(std::current_exception())));
    }
}

} // namespace varnel
