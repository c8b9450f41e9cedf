#include "runtime/agent_tester.h"

#include "support/error_text.h"
#include "support/terminal_escapes.h"
#include "support/text_cut.h"

#include <QCoro/QCoroSignal>
#include <QDir>
#include <QElapsedTimer>
#include <QObject>
#include <QTemporaryDir>
#include <QTimer>

#include <exception>

namespace varnel {

namespace {

// Announces the end of a run's event stream or the time-out, whichever comes first, so that
// either can be awaited.
class RunWatch : public QObject
{
    Q_OBJECT

public:
    bool ended = false;
    bool timedOut = false;

    void end()
    {
        ended = true;
        Q_EMIT changed();
    }
    void timeOut()
    {
        timedOut = true;
        Q_EMIT changed();
    }

Q_SIGNALS:
    void changed();
};

QString shortened(const QString &answer)
{
    constexpr qsizetype kLongest = 2000;
    if (answer.size() <= kLongest)
        return answer;
    return headOf(answer, kLongest) + QChar(0x2026);
}

} // namespace

AgentTester::AgentTester(std::chrono::milliseconds timeout, std::chrono::milliseconds cancelWait)
    : m_timeout(timeout)
    , m_cancelWait(cancelWait)
{ }

QCoro::Task<AgentTestResult> AgentTester::run(std::shared_ptr<CliAdapter> adapter) const
{
    // Copied now: the tester may be gone by the time the run ends.
    const auto timeout = m_timeout;
    const auto cancelWait = m_cancelWait;

    QTemporaryDir folder(QDir::temp().filePath(QStringLiteral("nobra_agent_test_XXXXXX")));
    if (!folder.isValid())
        co_return AgentTestResult {
            false, {}, QStringLiteral("Could not create a temporary folder: ") + folder.errorString(), {}};
    QElapsedTimer stopwatch;
    stopwatch.start();

    struct Collected {
        QString answer;
        std::optional<QString> error;
        // Events that arrive after the time-out are no longer part of the answer.
        bool listening = true;
    };
    auto collected = std::make_shared<Collected>();
    RunWatch watch;
    // Precise: a coarse timer may fire a few seconds early on a 90-second time-out.
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    QObject::connect(&deadline, &QTimer::timeout, &watch, &RunWatch::timeOut);
    deadline.start(timeout);
    EventStream::Subscription subscription;
    try {
        const EventStreamPtr stream = adapter->send(QStringLiteral("Reply with the single word OK."),
            PermissionMode::ask, SessionOptions {.model = adapter->config().defaultModel}, folder.path());
        subscription = stream->listen(
            [collected](AdapterEvent event) {
                if (!collected->listening)
                    return;
                if (const auto *text = std::get_if<TextChunkEvent>(&event)) {
                    collected->answer += text->text;
                } else if (const auto *done = std::get_if<DoneEvent>(&event)) {
                    if (collected->answer.isEmpty() && done->result)
                        collected->answer += *done->result;
                } else if (const auto *limit = std::get_if<LimitHitEvent>(&event)) {
                    collected->error = QStringLiteral("It works, but it is at its usage limit: ") + limit->message;
                } else if (const auto *error = std::get_if<ErrorEvent>(&event)) {
                    collected->error = error->message;
                }
            },
            [&watch] { watch.end(); });
    } catch (...) {
        if (!collected->error)
            collected->error = errorText(std::current_exception());
        watch.ended = true;
    }

    if (!watch.ended && !watch.timedOut)
        co_await qCoro(&watch, &RunWatch::changed);
    deadline.stop();
    if (!watch.ended) {
        if (!collected->error)
            collected->error = QStringLiteral("No answer within 90 seconds.");
        collected->listening = false;
        try {
            co_await adapter->cancel();
        } catch (...) {
            // The run is abandoned either way.
        }
        // The cancelled child may still be writing into the folder; give the run a moment to end.
        if (!watch.ended)
            co_await qCoro(&watch, &RunWatch::changed, cancelWait);
    }
    const std::chrono::milliseconds elapsed(stopwatch.elapsed());
    subscription.cancel();
    folder.remove();

    // The answer and the problem are shown as they are: colours meant for a terminal go first.
    const QString answer = shortened(stripTerminalEscapes(collected->answer).trimmed());
    if (collected->error)
        collected->error = stripTerminalEscapes(*collected->error);
    if (!collected->error && answer.isEmpty())
        collected->error = QStringLiteral("It ran but printed nothing. Check the run command: the prompt goes where "
                                          "{prompt} is, or on stdin when there is no {prompt}.");
    co_return AgentTestResult {!collected->error, answer, collected->error, elapsed};
}

} // namespace varnel

#include "agent_tester.moc"
