#include "platform/child_process.h"

#include "platform/child_process_platform.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX. On Linux every child runs under varnel-supervisor (supervisor/varnel_supervisor.cpp), which
// is given the orphans of the child's tree and ends all of it when the child exits, when we ask it
// to, and when we are gone, however we end. Elsewhere the child leads a session of its own, and
// ending its tree ends that session's group.

namespace varnel::platform {

namespace {

#ifdef __linux__

// How long a supervisor may take to end its tree once asked, before it is killed outright.
constexpr std::chrono::milliseconds supervisorStopBound {5'000};

// Installed beside the executable; the test programs, standing in for the app, have a link to it
// beside them.
QString supervisorProgram()
{
    // Found once: our own executable stays where it is while we run.
    static const QString program = [] {
        const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
        return QFileInfo(self).absolutePath() + QStringLiteral("/varnel-supervisor");
    }();
    return program;
}

// A descriptor number above the standard streams' for the same open file, close-on-exec; the
// original is closed. A supervisor is told numbers that its start must not reuse for its streams.
int aboveStandardStreams(int fd)
{
    if (fd < 0 || fd > 2)
        return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    ::close(fd);
    return moved;
}

// The read end of a pipe whose write end nobody but this process holds, for the whole run: every
// supervisor gets the read end, and its end of file, at our exit of whatever kind, tells it we are
// gone. -1 when the system gave none (the parent-death signal still tells them).
int lifeDescriptor()
{
    static const int readEnd = [] {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return -1;
        // The write end is never written to and never closed.
        (void)aboveStandardStreams(ends[1]);
        return aboveStandardStreams(ends[0]);
    }();
    return readEnd;
}

// What a supervisor says about the program it holds, read from the pipe of its report: the
// program's id, or why it could not start; then, once it ended by itself, its wait status, which
// comes before the supervisor has ended the rest of the tree. Owned by the process object.
class Supervision : public QObject
{
public:
    // orderEnd, orderChildEnd: our end and the supervisor's of the stream that brings the program
    // of a supervisor started ahead of it; -1 for one started with its program.
    Supervision(QProcess *process, int readEnd, int writeEnd, int orderEnd = -1, int orderChildEnd = -1)
        : QObject(process)
        , m_readEnd(readEnd)
        , m_writeEnd(writeEnd)
        , m_orderEnd(orderEnd)
        , m_orderChildEnd(orderChildEnd)
        , m_notifier(readEnd, QSocketNotifier::Read, this)
    {
        setObjectName(name());
        QObject::connect(&m_notifier, &QSocketNotifier::activated, this, [this] { readReport(); });
        // Once the supervisor has been forked, only its copies may keep the pipe open.
        QObject::connect(process, &QProcess::stateChanged, this, [this](QProcess::ProcessState state) {
            if (state != QProcess::Starting)
                closeWriteEnd();
        });
    }
    ~Supervision() override
    {
        closeWriteEnd();
        // A supervisor that never got its program ends with nothing started.
        closeEnd(m_orderEnd);
        m_notifier.setEnabled(false);
        ::close(m_readEnd);
    }

    // Our end of the order stream while no program was ordered; -1 once it was, or for a
    // supervisor started with its program.
    [[nodiscard]] int orderEnd() const { return m_orderEnd; }
    // The program was ordered (or could not be): nothing more goes to the supervisor. Its end of
    // the order comes at once, even while a child we fork meanwhile holds a copy of our end.
    void orderSent()
    {
        if (m_orderEnd >= 0)
            ::shutdown(m_orderEnd, SHUT_WR);
        closeEnd(m_orderEnd);
    }

    static QString name() { return QStringLiteral("varnelSupervision"); }
    static Supervision *of(const QProcess &process)
    {
        return static_cast<Supervision *>(process.findChild<QObject *>(name(), Qt::FindDirectChildrenOnly));
    }

    [[nodiscard]] int writeEnd() const { return m_writeEnd; }
    [[nodiscard]] QSocketNotifier *notifier() { return &m_notifier; }
    [[nodiscard]] pid_t agent() const { return m_agent; }
    [[nodiscard]] const std::optional<QString> &failure() const { return m_failure; }

    // Whether the start is decided, reading what has come so far.
    bool decided()
    {
        if (!m_decided)
            readReport();
        return m_decided;
    }

    // The program's wait status once the report told of its end, reading what has come so far.
    std::optional<int> exitStatus()
    {
        if (!m_exitStatus && !m_ended)
            readReport();
        return m_exitStatus;
    }

private:
    void closeWriteEnd()
    {
        closeEnd(m_writeEnd);
        closeEnd(m_orderChildEnd);
    }

    static void closeEnd(int &fd)
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }

    // Each line of the report is taken as it comes; the pipe's end without the first one decides the
    // start too (the supervisor is gone).
    void readReport()
    {
        char buffer[256];
        for (;;) {
            const ssize_t length = ::read(m_readEnd, buffer, sizeof buffer);
            if (length > 0) {
                m_text.append(buffer, length);
                takeLines();
                continue;
            }
            if (length < 0 && errno == EINTR)
                continue;
            if (length == 0)
                end();
            return;
        }
    }

    void takeLines()
    {
        for (qsizetype lineEnd = m_text.indexOf('\n'); lineEnd >= 0; lineEnd = m_text.indexOf('\n')) {
            const QList<QByteArray> words = m_text.first(lineEnd).split(' ');
            m_text.remove(0, lineEnd + 1);
            const bool known = words.size() == 2;
            const QByteArray word = known ? words.at(0) : QByteArray();
            const int value = known ? words.at(1).toInt() : 0;
            if (word == "exited") {
                m_exitStatus = value;
                continue;
            }
            if (m_decided)
                continue;
            m_decided = true;
            if (word == "started")
                m_agent = static_cast<pid_t>(value);
            else if (word == "exec")
                m_failure = qt_error_string(value);
            else if (word == "supervise")
                m_failure = QStringLiteral("the process supervisor cannot hold it: ") + qt_error_string(value);
        }
        if (m_exitStatus)
            end();
    }

    // Nothing more is to come.
    void end()
    {
        m_decided = true;
        m_ended = true;
        m_notifier.setEnabled(false);
    }

    int m_readEnd;
    int m_writeEnd;
    int m_orderEnd;
    int m_orderChildEnd;
    QSocketNotifier m_notifier;
    QByteArray m_text;
    bool m_decided = false;
    bool m_ended = false;
    pid_t m_agent = 0;
    std::optional<QString> m_failure;
    std::optional<int> m_exitStatus;
};

#endif

} // namespace

namespace detail {

bool startDecided(QProcess &process)
{
#ifdef __linux__
    if (Supervision *supervision = Supervision::of(process))
        return supervision->decided();
#else
    Q_UNUSED(process)
#endif
    return true;
}

QSocketNotifier *startNotifier(QProcess &process)
{
#ifdef __linux__
    if (Supervision *supervision = Supervision::of(process))
        return supervision->notifier();
#else
    Q_UNUSED(process)
#endif
    return nullptr;
}

std::optional<ProgramExit> reportedExit(QProcess &process)
{
#ifdef __linux__
    if (Supervision *supervision = Supervision::of(process)) {
        if (const std::optional<int> status = supervision->exitStatus()) {
            // As QProcess tells the end of a child it waited for itself.
            if (WIFSIGNALED(*status))
                return ProgramExit {QProcess::CrashExit, WTERMSIG(*status)};
            return ProgramExit {QProcess::NormalExit, WIFEXITED(*status) ? WEXITSTATUS(*status) : 1};
        }
    }
#else
    Q_UNUSED(process)
#endif
    return std::nullopt;
}

std::optional<QString> startFailure(const QProcess &process)
{
#ifdef __linux__
    if (const Supervision *supervision = Supervision::of(process))
        return supervision->failure();
#else
    Q_UNUSED(process)
#endif
    return std::nullopt;
}

QCoro::Task<> endTree(QPointer<QProcess> process, qint64 leader, bool leaderRunning, QDeadlineTimer deadline)
{
    if (!process || !leaderRunning)
        co_return;
#ifdef __linux__
    // The supervisor ends the tree, reaps it and exits; it has nothing left behind once it is gone.
    const pid_t agent = Supervision::of(*process) ? Supervision::of(*process)->agent() : 0;
    ::kill(static_cast<pid_t>(leader), SIGTERM);
    if (co_await waitForExit(process.data(), std::min(remainingOf(deadline), supervisorStopBound)))
        co_return;
    if (!process || process->state() == QProcess::NotRunning)
        co_return;
    // A supervisor that does not answer: it goes at once, its keeper ends the tree as it sees it go,
    // and the program's group goes in case the keeper is stuck too.
    ::kill(static_cast<pid_t>(leader), SIGKILL);
    if (agent > 0)
        ::kill(-agent, SIGKILL);
#else
    ::kill(static_cast<pid_t>(-leader), SIGKILL);
    ::kill(static_cast<pid_t>(leader), SIGKILL);
#endif
    if (process && process->state() != QProcess::NotRunning)
        co_await waitForExit(process.data(), remainingOf(deadline));
}

} // namespace detail

#ifdef __linux__

namespace {

// Sets the process up to run the supervisor with the arguments after its own three; orderEnd and
// orderChildEnd as for Supervision.
std::optional<QString> superviseChild(QProcess &process, const QStringList &tail, int orderEnd, int orderChildEnd)
{
    const QString supervisor = supervisorProgram();
    if (!QFileInfo(supervisor).isExecutable())
        return QStringLiteral("the process supervisor \"%1\" is missing.").arg(supervisor);
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return QStringLiteral("no pipe for its supervisor: ") + qt_error_string(errno);
    const int readEnd = aboveStandardStreams(report[0]);
    const int writeEnd = aboveStandardStreams(report[1]);
    if (readEnd < 0 || writeEnd < 0) {
        ::close(readEnd);
        ::close(writeEnd);
        return QStringLiteral("no pipe for its supervisor: ") + qt_error_string(errno);
    }
    ::fcntl(readEnd, F_SETFL, ::fcntl(readEnd, F_GETFL) | O_NONBLOCK);
    const int life = lifeDescriptor();
    process.setProgram(supervisor);
    process.setArguments(
        QStringList {QString::number(::getpid()), QString::number(life), QString::number(writeEnd)} + tail);
    new Supervision(&process, readEnd, writeEnd, orderEnd, orderChildEnd);
    process.setChildProcessModifier([life, writeEnd, orderChildEnd] {
        // Out of our session, away from the terminal's signals; and the pipe ends are the only
        // descriptors of ours that it keeps across its start.
        ::setsid();
        if (life >= 0)
            ::fcntl(life, F_SETFD, 0);
        ::fcntl(writeEnd, F_SETFD, 0);
        if (orderChildEnd >= 0)
            ::fcntl(orderChildEnd, F_SETFD, 0);
    });
    return std::nullopt;
}

// The child made ready for the next agent run, if any. Its process goes before the application
// object does (a process object outliving it could not be ended cleanly).
std::optional<ReadyChild> &readySlot()
{
    static std::optional<ReadyChild> slot;
    static const bool cleared = [] {
        qAddPostRoutine([] { slot.reset(); });
        return true;
    }();
    Q_UNUSED(cleared)
    return slot;
}

// A ready child that can still take its program: its supervisor runs and waits for it.
bool isUsable(const ReadyChild &ready)
{
    if (!ready.process || ready.process->state() == QProcess::NotRunning)
        return false;
    Supervision *supervision = Supervision::of(*ready.process);
    return supervision && supervision->orderEnd() >= 0 && !supervision->decided();
}

// A string of the order: as the program will see it, up to a NUL it cannot be given anyway.
QByteArray orderWord(const QString &text)
{
    QByteArray word = QFile::encodeName(text);
    const qsizetype nul = word.indexOf('\0');
    if (nul >= 0)
        word.truncate(nul);
    return word + '\0';
}

// Writes all of the bytes to the stream, waiting at most the bound for room each time; false when
// the supervisor does not take them.
bool sendAll(int fd, const QByteArray &bytes, int boundMs)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd wait {fd, POLLOUT, 0};
            if (::poll(&wait, 1, boundMs) > 0)
                continue;
        }
        return false;
    }
    return true;
}

} // namespace

#endif

std::optional<QString> prepareChild(
    QProcess &process, const QString &program, const QStringList &arguments, bool throughWindowsShell)
{
    Q_UNUSED(throughWindowsShell)
#ifdef __linux__
    if (auto problem = superviseChild(process, QStringList {program} + arguments, -1, -1))
        return problem;
#else
    process.setProgram(program);
    process.setArguments(arguments);
    // A new session makes the child the leader of a new process group, so killTree reaches
    // everything it starts (an agent's tools, a shell's commands) with one signal.
    process.setChildProcessModifier([] { ::setsid(); });
#endif
    QObject::connect(&process, &QProcess::started, &process, [child = &process] { detail::recordLeader(*child); });
    detail::trackChild(process);
    return std::nullopt;
}

std::optional<ReadyChild> takeReadyChild()
{
#ifdef __linux__
    std::optional<ReadyChild> &slot = readySlot();
    std::optional<ReadyChild> ready = std::exchange(slot, std::nullopt);
    if (ready && isUsable(*ready))
        return ready;
#endif
    return std::nullopt;
}

void prepareReadyChild()
{
#ifdef __linux__
    std::optional<ReadyChild> &slot = readySlot();
    if (slot && isUsable(*slot))
        return;
    slot.reset();
    ReadyChild ready {std::make_unique<QProcess>(), OutputPipe::create(), OutputPipe::create()};
    if (!ready.output || !ready.error)
        return;
    int order[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, order) != 0)
        return;
    const int orderEnd = order[1];
    const int orderChildEnd = aboveStandardStreams(order[0]);
    ::fcntl(orderEnd, F_SETFL, ::fcntl(orderEnd, F_GETFL) | O_NONBLOCK);
    if (orderChildEnd < 0
        || superviseChild(
            *ready.process, {QStringLiteral("--ordered"), QString::number(orderChildEnd)}, orderEnd, orderChildEnd)) {
        ::close(orderEnd);
        if (orderChildEnd >= 0)
            ::close(orderChildEnd);
        return;
    }
    QProcess &process = *ready.process;
    QObject::connect(&process, &QProcess::started, &process, [child = &process] { detail::recordLeader(*child); });
    detail::trackChild(process);
    ready.output->attach(process, QProcess::StandardOutput);
    ready.error->attach(process, QProcess::StandardError);
    process.start();
    ready.output->releaseChildEnd();
    ready.error->releaseChildEnd();
    if (process.state() != QProcess::NotRunning)
        slot = std::move(ready);
#endif
}

std::optional<QString> startReadyChild(QProcess &process, const QString &program, const QStringList &arguments,
    const QProcessEnvironment &environment, const QString &workingDirectory)
{
#ifdef __linux__
    Supervision *supervision = Supervision::of(process);
    if (!supervision || supervision->orderEnd() < 0)
        return QStringLiteral("its supervisor takes no program.");
    QByteArray order
        = orderWord(workingDirectory) + orderWord(QString::number(arguments.size() + 1)) + orderWord(program);
    for (const QString &argument : arguments)
        order += orderWord(argument);
    const QStringList variables = environment.toStringList();
    order += orderWord(QString::number(variables.size()));
    for (const QString &variable : variables)
        order += orderWord(variable);
    const bool sent = sendAll(supervision->orderEnd(), order, 5000);
    const int error = errno;
    supervision->orderSent();
    if (!sent)
        return QStringLiteral("its supervisor did not take the program: ") + qt_error_string(error);
    return std::nullopt;
#else
    Q_UNUSED(process)
    Q_UNUSED(program)
    Q_UNUSED(arguments)
    Q_UNUSED(environment)
    Q_UNUSED(workingDirectory)
    return QStringLiteral("no supervisor takes a program here.");
#endif
}

} // namespace varnel::platform
