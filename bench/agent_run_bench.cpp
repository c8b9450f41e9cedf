// One agent run through the adapter against the same fake agent run directly by QProcess, in the
// same benchmark, each timed to the event a user waits for: the run to its Done event, the process
// to its exit with all of its output read. Counters: both times and their ratio, the latency from
// the child's first line to the first text event (to the first read), and from its last line to
// the Done event (to the exit). Both wait sleeping in the event loop, as the app's thread does.

#include "runtime/generic_adapter.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The fake agent prints "first <monotonic nanoseconds>" as its first line, then a realistic answer,
// then "last <monotonic nanoseconds>".
const QString script
    = QStringLiteral("clock first\nrepeat 2000 A line of a streamed answer, about sixty characters.\nclock last\n");

qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// The child's stamp from its first line, or 0.
qint64 stampOf(const QString &text)
{
    if (!text.startsWith(QStringLiteral("first ")))
        return 0;
    return text.mid(6, text.indexOf(u'\n') - 6).toLongLong();
}

// The child's stamp from its last line, or 0.
qint64 lastStampOf(const QString &text)
{
    const qsizetype at = text.lastIndexOf(QStringLiteral("last "));
    if (at < 0)
        return 0;
    return text.mid(at + 5, text.indexOf(u'\n', at) - at - 5).toLongLong();
}

qint64 nsOf(Clock::time_point time)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
}

// Sleeps in the event loop until done() holds. (The overload of processEvents with a time limit
// never sleeps: it would keep one of the two cores busy and make the run's threads and processes
// wait for it, which the app's own thread never does.)
void waitUntil(const std::function<bool()> &done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

struct Timing {
    double totalMs = 0;
    double firstTextUs = 0;
    double endUs = 0;
};

Timing runThroughAdapter(const QString &scriptPath)
{
    varnel::ProviderConfig config;
    config.id = QStringLiteral("bench");
    config.name = QStringLiteral("Bench");
    config.runCommand = {QStringLiteral(FAKE_AGENT_PATH), QStringLiteral("--script"), scriptPath};
    varnel::GenericAdapter adapter(std::make_shared<const varnel::ProviderConfig>(config));

    std::optional<Clock::time_point> done;
    bool closed = false;
    qint64 firstAt = 0;
    qint64 stamp = 0;
    QString lastText;
    const auto start = Clock::now();
    varnel::EventStreamPtr stream
        = adapter.send(QStringLiteral("hi"), varnel::PermissionMode::ask, {}, QDir::tempPath());
    varnel::EventStream::Subscription subscription = stream->listen(
        [&](varnel::AdapterEvent event) {
            if (const auto *chunk = std::get_if<varnel::TextChunkEvent>(&event)) {
                if (firstAt == 0) {
                    firstAt = nowNs();
                    stamp = stampOf(chunk->text);
                }
                lastText = chunk->text;
            } else if (std::holds_alternative<varnel::DoneEvent>(event) && !done) {
                done = Clock::now();
            }
        },
        [&] { closed = true; });
    waitUntil([&] { return closed; });
    if (!done)
        qFatal("the run ended without a Done event");
    return {std::chrono::duration<double, std::milli>(*done - start).count(), (firstAt - stamp) / 1000.0,
        (nsOf(*done) - lastStampOf(lastText)) / 1000.0};
}

// ownGroup: started in a process group of its own, as the run starts agents so that their whole
// tree can be killed (which costs a full fork instead of a vfork).
Timing runDirectly(const QString &scriptPath, bool ownGroup)
{
    QProcess process;
    if (ownGroup)
        process.setChildProcessModifier([] { ::setsid(); });
    qint64 firstAt = 0;
    qint64 stamp = 0;
    QByteArray output;
    QObject::connect(&process, &QProcess::readyReadStandardOutput, [&] {
        output += process.readAllStandardOutput();
        if (firstAt == 0) {
            firstAt = nowNs();
            stamp = stampOf(QString::fromUtf8(output));
        }
    });
    bool finished = false;
    QObject::connect(&process, &QProcess::finished, [&] { finished = true; });
    const auto start = Clock::now();
    process.start(QStringLiteral(FAKE_AGENT_PATH), {QStringLiteral("--script"), scriptPath});
    process.closeWriteChannel();
    waitUntil([&] { return finished; });
    output += process.readAllStandardOutput();
    const auto end = Clock::now();
    const QString lastLine = QString::fromUtf8(output.last(std::min<qsizetype>(output.size(), 200)));
    return {std::chrono::duration<double, std::milli>(end - start).count(), (firstAt - stamp) / 1000.0,
        (nsOf(end) - lastStampOf(lastLine)) / 1000.0};
}

void AgentRunVersusDirectProcess(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString scriptPath = dir.filePath(QStringLiteral("script.txt"));
    QFile file(scriptPath);
    file.open(QIODevice::WriteOnly);
    file.write(script.toUtf8());
    file.close();

    Timing adapter;
    Timing direct;
    Timing group;
    // Each run's own times too: on a loaded machine one stalled run moves a mean far more than it
    // moves the median.
    std::vector<double> adapterMs;
    std::vector<double> directMs;
    auto add = [](Timing &sum, const Timing &one) {
        sum.totalMs += one.totalMs;
        sum.firstTextUs += one.firstTextUs;
        sum.endUs += one.endUs;
    };
    for (auto _ : state) {
        const Timing one = runThroughAdapter(scriptPath);
        add(adapter, one);
        adapterMs.push_back(one.totalMs);
        const Timing bare = runDirectly(scriptPath, false);
        add(direct, bare);
        directMs.push_back(bare.totalMs);
        add(group, runDirectly(scriptPath, true));
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["run_ms"] = adapter.totalMs / n;
    state.counters["direct_ms"] = direct.totalMs / n;
    state.counters["direct_group_ms"] = group.totalMs / n;
    state.counters["ratio"] = adapter.totalMs / direct.totalMs;
    state.counters["ratio_group"] = adapter.totalMs / group.totalMs;
    state.counters["first_text_us"] = adapter.firstTextUs / n;
    state.counters["direct_first_read_us"] = direct.firstTextUs / n;
    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values.empty() ? 0.0 : values[values.size() / 2];
    };
    state.counters["run_median_ms"] = median(adapterMs);
    state.counters["direct_median_ms"] = median(directMs);
    state.counters["ratio_of_medians"] = median(adapterMs) / median(directMs);
    state.counters["last_to_done_us"] = adapter.endUs / n;
    state.counters["direct_last_to_exit_us"] = direct.endUs / n;
}
BENCHMARK(AgentRunVersusDirectProcess)->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace
