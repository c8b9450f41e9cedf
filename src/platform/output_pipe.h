#pragma once
// A pipe that carries one output stream of a child process to us, read by a thread of our own
// instead of the event loop: however busy the event loop is, the child never waits on a full pipe.
// Where the system offers none (create answers null), the child's output goes through QProcess.

#include <QProcess>
#include <QString>

#include <atomic>
#include <memory>

namespace varnel::platform {

class OutputPipe
{
public:
    // A new pipe, or null where this system reads children's output only through QProcess.
    [[nodiscard]] static std::unique_ptr<OutputPipe> create();

    OutputPipe(const OutputPipe &) = delete;
    OutputPipe &operator=(const OutputPipe &) = delete;
    ~OutputPipe();

    // Makes this pipe the child's standard output or standard error; after prepareChild and
    // before the start. QProcess then reads nothing of that stream.
    void attach(QProcess &child, QProcess::ProcessChannel channel);
    // Right after the start, whether it succeeded or not: our copy of the child's end goes, so the
    // end of the output comes once the child and whatever it started have closed theirs.
    void releaseChildEnd();

    struct Read {
        // > 0: that many bytes; 0: the end of the output (or, once stopped, nothing more waiting);
        // < 0: the pipe cannot be read, for the reason in error.
        qsizetype bytes = 0;
        QString error {};
    };
    // Waits for output and reads what is there, at most capacity bytes. One thread reads.
    [[nodiscard]] Read read(char *buffer, qsizetype capacity);
    // From any thread: reads wait no more; they answer the end as soon as nothing is waiting, or
    // once they have read as much again as the pipe holds (a writer that is still alive would
    // otherwise keep them reading for as long as it writes).
    void stop();

private:
    OutputPipe() = default;

    // The descriptors of the pipe, and of a second one that wakes a read waiting on the first
    // when stop is asked for (POSIX; unused where create answers null).
    [[maybe_unused]] int m_read = -1;
    [[maybe_unused]] int m_write = -1;
    [[maybe_unused]] int m_wakeRead = -1;
    [[maybe_unused]] int m_wakeWrite = -1;
    [[maybe_unused]] std::atomic_bool m_stopped = false;
    // What a read may still take once stopped; set by the reading thread when it sees the stop.
    [[maybe_unused]] qsizetype m_leftAfterStop = -1;
};

} // namespace varnel::platform
