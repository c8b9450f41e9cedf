#include "platform/output_pipe.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

// POSIX: a pipe whose write end the child takes as its descriptor 1 or 2 just before it runs the
// program, read with poll beside a second pipe that stop writes to.

namespace varnel::platform {

namespace {

// Room for a good stretch of output, so a fast writer seldom waits while we parse the last piece.
constexpr int wantedPipeBytes = 1 << 20;

bool makePipe(int (&ends)[2], int flags)
{
    if (::pipe(ends) != 0)
        return false;
    for (const int end : ends) {
        // Never inherited by another child: only the dup2 in this pipe's child passes it on.
        ::fcntl(end, F_SETFD, FD_CLOEXEC);
        if (flags)
            ::fcntl(end, F_SETFL, ::fcntl(end, F_GETFL) | flags);
    }
    return true;
}

void closeEnd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

std::unique_ptr<OutputPipe> OutputPipe::create()
{
    int data[2] = {-1, -1};
    int wake[2] = {-1, -1};
    if (!makePipe(data, 0))
        return nullptr;
    if (!makePipe(wake, O_NONBLOCK)) {
        ::close(data[0]);
        ::close(data[1]);
        return nullptr;
    }
#ifdef F_SETPIPE_SZ
    // Best effort: the system's own size is fine too.
    ::fcntl(data[1], F_SETPIPE_SZ, wantedPipeBytes);
#endif
    std::unique_ptr<OutputPipe> pipe(new OutputPipe());
    pipe->m_read = data[0];
    pipe->m_write = data[1];
    pipe->m_wakeRead = wake[0];
    pipe->m_wakeWrite = wake[1];
    return pipe;
}

OutputPipe::~OutputPipe()
{
    closeEnd(m_read);
    closeEnd(m_write);
    closeEnd(m_wakeRead);
    closeEnd(m_wakeWrite);
}

void OutputPipe::attach(QProcess &child, QProcess::ProcessChannel channel)
{
    const int target = channel == QProcess::StandardOutput ? STDOUT_FILENO : STDERR_FILENO;
    // QProcess gives the child the null device there, which the dup2 below then replaces.
    if (channel == QProcess::StandardOutput)
        child.setStandardOutputFile(QProcess::nullDevice());
    else
        child.setStandardErrorFile(QProcess::nullDevice());
    // Runs in the child after QProcess has set up its descriptors, so this one wins.
    child.setChildProcessModifier([previous = child.childProcessModifier(), fd = m_write, target] {
        if (previous)
            previous();
        ::dup2(fd, target);
    });
}

void OutputPipe::releaseChildEnd()
{
    closeEnd(m_write);
}

OutputPipe::Read OutputPipe::read(char *buffer, qsizetype capacity)
{
    for (;;) {
        if (m_stopped && m_leftAfterStop < 0)
            m_leftAfterStop = wantedPipeBytes;
        if (m_leftAfterStop == 0)
            return {}; // stopped, and what the pipe held then has been read
        if (m_leftAfterStop > 0)
            capacity = std::min(capacity, m_leftAfterStop);
        pollfd waits[2] = {{m_read, POLLIN, 0}, {m_wakeRead, POLLIN, 0}};
        const int ready = ::poll(waits, 2, m_stopped ? 0 : -1);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return {-1, systemError(errno)};
        }
        if (ready == 0)
            return {}; // stopped, and nothing more is waiting
        if (waits[0].revents != 0) {
            const ssize_t n = ::read(m_read, buffer, size_t(capacity));
            if (n < 0) {
                if (errno == EINTR || errno == EAGAIN)
                    continue;
                return {-1, systemError(errno)};
            }
            if (m_leftAfterStop > 0)
                m_leftAfterStop -= qsizetype(n);
            return {qsizetype(n)};
        }
        if (waits[1].revents != 0)
            m_stopped = true;
    }
}

void OutputPipe::stop()
{
    m_stopped = true;
    const char wake = 1;
    // A full wake pipe already wakes the reader.
    [[maybe_unused]] const ssize_t written = ::write(m_wakeWrite, &wake, 1);
}

} // namespace varnel::platform
