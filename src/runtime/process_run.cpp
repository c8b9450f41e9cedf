#include "runtime/process_run.h"

#include "platform/child_process.h"
#include "platform/output_pipe.h"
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

#include <atomic>
#include <coroutine>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace varnel {

namespace {

using namespace std::chrono_literals;

// Starting is quick; a program that is not up by then will not come up.
constexpr std::chrono::milliseconds startBound = 60s;

// The end of the standard output kept for the ending decision: more than its tail needs.
constexpr qsizetype outputEndLength = 2 * ErrorOutputTail::tailLength;

// How long the output may stay open after the agent's tree has been ended, for something outside
// it that still holds the pipe; then what is waiting in it is read, and the reading ends.
constexpr std::chrono::milliseconds readersBound = 2s;

// How long the rest of the tree may take to end once the agent has exited, before it is ended by
// force. Its supervisor has begun already; this bounds only one that got stuck.
constexpr std::chrono::milliseconds treeEndBound = 10s;

// How much one read of a pipe takes at most.
constexpr qsizetype readChunkBytes = qsizetype(256) << 10;

qint64 runSteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Everything one run holds while it lasts. Where the system gives pipes of our own, the child's
// standard output and error are each read, decoded and parsed on a thread of the run (the reader
// of that stream), and only events cross to the event loop; elsewhere QProcess reads them on the
// event loop. The timer, the child and the ending belong to the event loop's thread. The child is
// declared last so that it goes first: nothing it signals may outlive it.
struct RunContext {
    ProcessRunRequest request;
    std::shared_ptr<ProcessCliAdapter::RunState> control;
    std::shared_ptr<OutputParser> parser;
    EventStreamPtr stream;
    // Standard output's reader alone: its decoder, its end as printed, and the text bound.
    Utf8StreamDecoder outputDecoder;
    QString outputEnd;
    std::optional<TextBound> textBound;
    // Standard error's reader alone.
    Utf8StreamDecoder errorDecoder;
    ErrorOutputTail errors;
    std::optional<RetryNotices> retries;
    // Both readers may report a status.
    std::mutex statusLock;
    std::optional<QString> lastStatus;
    bool timedOut = false;
    // When the output last moved the run forward; the idle timer looks at it when it fires.
    std::atomic<qint64> lastProgressMs = 0;
    QTimer idle;
    // What the readers post to the event loop's thread goes through this object, so nothing they
    // posted runs once the run has gone.
    QObject anchor;
    std::unique_ptr<platform::OutputPipe> outputPipe;
    std::unique_ptr<platform::OutputPipe> errorPipe;
    std::vector<std::thread> readers;
    // Readers not yet ended, and the step waiting for them (on the event loop's thread).
    int readersRunning = 0;
    std::coroutine_handle<> waitingForReaders;
    std::unique_ptr<QProcess> child;

    ~RunContext() { endReaders(); }

    // Events after the close are dropped.
    void add(AdapterEvent event)
    {
        if (admit(event))
            stream->add(std::move(event));
    }

    void addAll(std::vector<AdapterEvent> list)
    {
        std::erase_if(list, [this](AdapterEvent &event) { return !admit(event); });
        stream->addAll(std::move(list));
    }

    // Whether the event goes on, cut to the text bound.
    bool admit(AdapterEvent &event)
    {
        if (auto *text = std::get_if<TextChunkEvent>(&event)) {
            std::optional<QString> admitted = textBound->admit(text->text);
            if (!admitted)
                return false;
            text->text = std::move(*admitted);
        } else if (const auto *status = std::get_if<StatusEvent>(&event)) {
            const std::lock_guard lock(statusLock);
            lastStatus = status->message;
        }
        return true;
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
            lastProgressMs = runSteadyMs();
    }

    void keepOutputEnd(const QString &text)
    {
        // A long piece is an end of its own: only its tail is copied.
        if (text.size() >= outputEndLength) {
            outputEnd = tailOf(text, outputEndLength);
            return;
        }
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
        // The timer and the child are the event loop's; from a reader this is queued to it.
        QMetaObject::invokeMethod(&anchor, [this] {
            idle.stop();
            if (child)
                spawn(killProcessTree(child.get()));
        });
    }

    // The idle limit, counted from the last output that moved the run forward.
    void idleTimerFired()
    {
        const qint64 quiet = runSteadyMs() - lastProgressMs;
        const qint64 limit = request.idleTimeout.count();
        if (quiet < limit) {
            idle.start(std::chrono::milliseconds(limit - quiet));
            return;
        }
        timedOut = true;
        spawn(killProcessTree(child.get()));
    }

    void readOutput() { takeOutput(child->readAllStandardOutput()); }
    void readErrors() { takeErrors(errorDecoder.decode(child->readAllStandardError())); }

    // Pipes of our own for both streams, where the system has them; false when QProcess reads.
    bool preparePipes()
    {
        outputPipe = platform::OutputPipe::create();
        errorPipe = outputPipe ? platform::OutputPipe::create() : nullptr;
        if (!errorPipe) {
            outputPipe.reset();
            return false;
        }
        outputPipe->attach(*child, QProcess::StandardOutput);
        errorPipe->attach(*child, QProcess::StandardError);
        return true;
    }

    // Right after the start: the readers begin, whether the child came up or not (then they
    // soon see the end).
    void startReaders()
    {
        if (!outputPipe)
            return;
        outputPipe->releaseChildEnd();
        errorPipe->releaseChildEnd();
        readersRunning = 2;
        readers.emplace_back([this] { readPipe(*outputPipe, true); });
        readers.emplace_back([this] { readPipe(*errorPipe, false); });
    }

    // One reader's thread: reads its pipe to the end and hands on what it holds.
    void readPipe(platform::OutputPipe &pipe, bool output)
    {
        QByteArray buffer(readChunkBytes, Qt::Uninitialized);
        for (;;) {
            const platform::OutputPipe::Read read = pipe.read(buffer.data(), buffer.size());
            if (read.bytes < 0) {
                // A pipe that cannot be read fails the same way again: its reading ends here.
                add(ErrorEvent {QStringLiteral("Stream read error: ") + read.error});
                break;
            }
            if (read.bytes == 0)
                break;
            const QByteArrayView bytes(buffer.constData(), read.bytes);
            if (output)
                takeOutput(bytes);
            else
                takeErrors(errorDecoder.decode(bytes));
        }
        QMetaObject::invokeMethod(&anchor, [this] { readerEnded(); }, Qt::QueuedConnection);
    }

    void readerEnded()
    {
        if (--readersRunning == 0)
            resumeWaitForReaders();
    }

    void resumeWaitForReaders()
    {
        if (const std::coroutine_handle<> waiting = std::exchange(waitingForReaders, nullptr))
            QMetaObject::invokeMethod(&anchor, [waiting] { waiting.resume(); }, Qt::QueuedConnection);
    }

    // Asks the readers to end once their pipes hold nothing more, and waits until they have.
    void endReaders()
    {
        if (outputPipe)
            outputPipe->stop();
        if (errorPipe)
            errorPipe->stop();
        for (std::thread &reader : readers) {
            if (reader.joinable())
                reader.join();
        }
        readers.clear();
    }
};

// Resumes once both readers have ended, or when the bound passed or (when given) the child has
// gone, answering whether they have ended.
struct ReadersEnd {
    RunContext *run;
    std::chrono::milliseconds bound;
    QProcess *orUntilGone = nullptr;
    std::shared_ptr<QTimer> timer = std::make_shared<QTimer>();

    bool await_ready() const noexcept { return run->readersRunning == 0; }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        run->waitingForReaders = waiting;
        timer->setSingleShot(true);
        QObject::connect(timer.get(), &QTimer::timeout, &run->anchor, [run = run] { run->resumeWaitForReaders(); });
        if (orUntilGone) {
            QObject::connect(
                orUntilGone, &QProcess::finished, timer.get(), [run = run] { run->resumeWaitForReaders(); });
            if (orUntilGone->state() == QProcess::NotRunning)
                run->resumeWaitForReaders();
        }
        timer->start(bound);
    }
    bool await_resume() const noexcept
    {
        timer->stop();
        return run->readersRunning == 0;
    }
};

int exitCodeOf(const platform::ProgramExit &exit)
{
    // A program ended by a signal reports it as a negative code, never as success.
    if (exit.status == QProcess::CrashExit)
        return exit.code > 0 ? -exit.code : -1;
    return exit.code;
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

    // A child whose supervisor was started ahead, when one is ready: the run then waits for no
    // more than its program's own start.
    std::optional<platform::ReadyChild> ready = platform::takeReadyChild();
    if (ready) {
        run->child = std::move(ready->process);
        run->outputPipe = std::move(ready->output);
        run->errorPipe = std::move(ready->error);
    } else {
        run->child = std::make_unique<QProcess>();
        run->child->setWorkingDirectory(request.workingDirectory);
        run->child->setProcessEnvironment(environment);
        if (auto problem
            = platform::prepareChild(*run->child, resolved, request.command.args, needsWindowsShell(resolved))) {
            run->fail(QStringLiteral("Failed to launch %1: %2").arg(request.name, *problem));
            co_return;
        }
    }
    QProcess *child = run->child.get();

    RunContext *state = run.get();
    const bool ownPipes = ready || run->preparePipes();
    if (!ownPipes) {
        QObject::connect(child, &QProcess::readyReadStandardOutput, child, [state] { state->readOutput(); });
        QObject::connect(child, &QProcess::readyReadStandardError, child, [state] { state->readErrors(); });
        QObject::connect(child, &QProcess::errorOccurred, child, [state](QProcess::ProcessError error) {
            if (error == QProcess::ReadError)
                state->add(ErrorEvent {QStringLiteral("Stream read error: ") + state->child->errorString()});
        });
    }
    run->idle.setSingleShot(true);
    QObject::connect(&run->idle, &QTimer::timeout, child, [state] { state->idleTimerFired(); });

    // Known to the adapter before it starts, so a cancel that comes while it starts reaches it.
    control.child = child;
    if (ready) {
        if (auto problem = platform::startReadyChild(
                *child, resolved, request.command.args, environment, request.workingDirectory)) {
            control.child.clear();
            run->fail(QStringLiteral("Failed to launch %1: %2").arg(request.name, *problem));
            co_return;
        }
    } else {
        child->start();
    }
    run->startReaders();
    run->lastProgressMs = runSteadyMs();
    run->idle.start(request.idleTimeout);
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

    // The agent itself has ended once this answers: under a supervisor as soon as it was reaped,
    // while the supervisor still ends whatever it left running in the background.
    while (!co_await platform::waitForProgramExit(child, 1h)) { }
    const std::optional<platform::ProgramExit> exit = platform::programExit(*child);
    if (!ownPipes) {
        run->readOutput();
        run->readErrors();
    }
    run->idle.stop();
    if (control.child == child)
        control.child.clear();
    if (ownPipes) {
        // Its output ends once nothing of its tree holds the pipes any more: at once, or once the
        // rest of its tree has been ended, unless something that escaped the tree took them along.
        if (!co_await ReadersEnd {run.get(), treeEndBound, child}) {
            co_await killProcessTree(child);
            if (!co_await ReadersEnd {run.get(), readersBound}) {
                run->outputPipe->stop();
                run->errorPipe->stop();
            }
        }
        while (!co_await ReadersEnd {run.get(), 1h}) { }
        run->endReaders();
    } else {
        co_await killProcessTree(child);
    }

    run->takeOutputText(run->outputDecoder.finish());
    run->addAll(run->parser->close());
    run->takeErrors(run->errorDecoder.finish());
    run->follow(run->retries->finish());

    if (!run->stream->isClosed()) {
        RunOutcome outcome {control.cancelled, run->timedOut, exit ? exitCodeOf(*exit) : -1, run->parser->emittedDone(),
            run->parser->emittedText(), run->errors.tail(), run->lastStatus};
        // Only a failed run is judged by the end of its standard output.
        if (outcome.exitCode != 0)
            outcome.outputTail = run->outputTail();
        if (auto ending = runEnding(outcome, request.name, request.limitPatterns))
            run->add(std::move(*ending));
        run->stream->close();
    }

    // No process of the agent outlives its run: its supervisor is ending what it left running in
    // the background; the run holds the child until that is done, and ends a supervisor that is
    // stuck at it.
    if (!co_await platform::waitForExit(child, treeEndBound))
        co_await killProcessTree(child);
    // The next run's supervisor is started now, while nothing waits for it.
    platform::prepareReadyChild();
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
