#include "platform/output_pipe.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using namespace std::chrono_literals;
using varnel::platform::OutputPipe;

namespace {

// A writer that never stops: after the stop, the reader takes what the pipe held and ends, however
// much more keeps coming; otherwise whoever waits for the reader waits as long as the writer writes.
TEST(OutputPipe, AStoppedReadEndsWhileTheWriterStillWrites)
{
    auto pipe = OutputPipe::create();
    if (!pipe)
        GTEST_SKIP() << "this system reads children's output through QProcess";
    QProcess writer;
    writer.setProgram(QStringLiteral("yes"));
    writer.setArguments({QStringLiteral("a line the agent keeps printing")});
    pipe->attach(writer, QProcess::StandardOutput);
    writer.start();
    ASSERT_TRUE(writer.waitForStarted(10000));
    pipe->releaseChildEnd();

    std::atomic<qint64> read = 0;
    std::atomic_bool sawOutput = false;
    auto reader = std::async(std::launch::async, [&] {
        char buffer[64 * 1024];
        for (;;) {
            const OutputPipe::Read got = pipe->read(buffer, sizeof buffer);
            if (got.bytes <= 0)
                return got.bytes;
            read += got.bytes;
            sawOutput = true;
        }
    });
    const auto start = std::chrono::steady_clock::now();
    while (!sawOutput && std::chrono::steady_clock::now() - start < 10s)
        std::this_thread::yield();
    ASSERT_TRUE(sawOutput);

    const qint64 atStop = read;
    pipe->stop();
    const bool ended = reader.wait_for(20s) == std::future_status::ready;
    EXPECT_EQ(writer.state(), QProcess::Running) << "the writer was meant to outlast the read";
    writer.kill();
    writer.waitForFinished(10000);
    ASSERT_TRUE(ended) << "the read went on after the stop";
    EXPECT_EQ(reader.get(), 0) << "the stop reads as the end";
    // What was waiting, not what came after: no more than the pipe holds, and a read's worth.
    EXPECT_LE(read - atStop, (1 << 20) + 64 * 1024);
}

} // namespace
