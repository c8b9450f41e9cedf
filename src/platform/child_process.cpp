#include "platform/child_process.h"

#include "platform/child_process_platform.h"
#include "support/guard.h"

#include <QMutex>
#include <QTimer>
#include <QVariant>

#include <algorithm>
#include <coroutine>
#include <functional>
#include <memory>
#include <vector>

// What both platforms share: waiting for a child, the command interpreter's quoting and the taskkill
// arguments (pure rules, tested everywhere), the list of children, and the start and end of killTree.
// How a child is started and how its tree ends are in child_process_posix.cpp and child_process_win.cpp.

namespace varnel::platform {

namespace {

// Resumes its coroutine once verdict() gives an answer after one of the process's signals, when the
// process object is destroyed (verdict gets nullptr), or with false when the bound passes. The
// resume is posted, so the signal that settled the wait has finished before the coroutine goes on.
class ProcessWaitState
{
public:
    using Verdict = std::function<std::optional<bool>(QProcess *)>;

    ProcessWaitState(QProcess *process, Verdict verdict, std::chrono::milliseconds bound)
        : m_process(process)
        , m_verdict(std::move(verdict))
        , m_bound(bound)
    { }

    ~ProcessWaitState() { disconnectAll(); }

    bool ready()
    {
        if (auto answer = m_verdict(m_process.data())) {
            m_result = *answer;
            return true;
        }
        return false;
    }

    void suspend(std::coroutine_handle<> waiting)
    {
        m_waiting = waiting;
        QProcess *process = m_process.data();
        auto check = [this] {
            if (auto answer = m_verdict(m_process.data()))
                settle(*answer);
        };
        m_connections.push_back(QObject::connect(process, &QProcess::started, &m_context, check));
        m_connections.push_back(QObject::connect(process, &QProcess::stateChanged, &m_context, check));
        m_connections.push_back(QObject::connect(process, &QProcess::errorOccurred, &m_context, check));
        m_connections.push_back(QObject::connect(process, &QProcess::finished, &m_context, check));
        if (QSocketNotifier *notifier = process ? detail::startNotifier(*process) : nullptr)
            m_connections.push_back(QObject::connect(notifier, &QSocketNotifier::activated, &m_context, check));
        m_connections.push_back(QObject::connect(
            process, &QObject::destroyed, &m_context, [this] { settle(m_verdict(nullptr).value_or(false)); }));
        m_timer.setSingleShot(true);
        m_connections.push_back(QObject::connect(&m_timer, &QTimer::timeout, &m_context, [this] { settle(false); }));
        m_timer.start(m_bound);
    }

    [[nodiscard]] bool result() const { return m_result; }

private:
    void settle(bool result)
    {
        if (m_settled)
            return;
        m_settled = true;
        m_result = result;
        m_timer.stop();
        disconnectAll();
        QTimer::singleShot(0, [waiting = m_waiting] { waiting.resume(); });
    }

    void disconnectAll()
    {
        for (const auto &connection : m_connections)
            QObject::disconnect(connection);
        m_connections.clear();
    }

    QPointer<QProcess> m_process;
    Verdict m_verdict;
    std::chrono::milliseconds m_bound;
    QObject m_context;
    QTimer m_timer;
    std::vector<QMetaObject::Connection> m_connections;
    std::coroutine_handle<> m_waiting;
    bool m_settled = false;
    bool m_result = false;
};

// The awaitable over the state above; the state stays put while signals point at it.
struct ProcessWait {
    std::shared_ptr<ProcessWaitState> state;

    bool await_ready() { return state->ready(); }
    void await_suspend(std::coroutine_handle<> waiting) { state->suspend(waiting); }
    bool await_resume() { return state->result(); }
};

ProcessWait makeWait(QProcess *process, ProcessWaitState::Verdict verdict, std::chrono::milliseconds bound)
{
    return ProcessWait {std::make_shared<ProcessWaitState>(process, std::move(verdict), bound)};
}

// One argument for the command interpreter, following its own parsing rules rather than those of
// the C runtime: anything but a small set of plain characters is quoted, a double quote is doubled,
// and each "%" is broken up by an empty substring of %cd% so that no %name% is ever expanded.
QString windowsShellWord(const QString &word)
{
    static const QString plain = QStringLiteral("#$*+-./:?@\\_");
    bool quote = word.isEmpty() || word.endsWith(QLatin1Char('\\'));
    for (const QChar c : word) {
        const char16_t u = c.unicode();
        const bool asciiPlain
            = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || plain.contains(c);
        if ((u < 0x80 && !asciiPlain) || c.category() == QChar::Other_Control)
            quote = true;
    }
    QString out;
    if (quote)
        out += QLatin1Char('"');
    int backslashes = 0;
    for (const QChar c : word) {
        if (c == QLatin1Char('\\')) {
            ++backslashes;
        } else {
            if (c == QLatin1Char('"')) {
                // The C runtime of the script's programs reads 2n backslashes before a quote as n.
                out += QString(backslashes, QLatin1Char('\\'));
                out += QLatin1Char('"');
            } else if (c == QLatin1Char('%')) {
                out += QStringLiteral("%%cd:~,");
            }
            backslashes = 0;
        }
        out += c;
    }
    if (quote) {
        out += QString(backslashes, QLatin1Char('\\'));
        out += QLatin1Char('"');
    }
    return out;
}

// The child's process id, kept on the process object so that its tree can still be found once the
// child itself has exited.
const char leaderProperty[] = "varnelTreeLeader";

// The processes started through prepareChild; their exit is Qt's to collect, never ours.
QMutex g_childrenLock;
QList<QPointer<QProcess>> g_children;

} // namespace

namespace detail {

void trackChild(QProcess &process)
{
    const QMutexLocker lock(&g_childrenLock);
    g_children.append(QPointer<QProcess>(&process));
}

QList<QPointer<QProcess>> trackedChildren()
{
    const QMutexLocker lock(&g_childrenLock);
    g_children.removeIf([](const QPointer<QProcess> &child) { return child.isNull(); });
    return g_children;
}

void recordLeader(QProcess &process)
{
    if (process.state() != QProcess::NotRunning && process.processId() > 0)
        process.setProperty(leaderProperty, process.processId());
}

qint64 recordedLeader(const QProcess &process)
{
    return process.property(leaderProperty).toLongLong();
}

std::chrono::milliseconds remainingOf(const QDeadlineTimer &deadline)
{
    return std::chrono::milliseconds(std::max<qint64>(0, deadline.remainingTime()));
}

} // namespace detail

bool isWindowsScript(const QString &program)
{
    const QString lower = program.toLower();
    return lower.endsWith(QStringLiteral(".cmd")) || lower.endsWith(QStringLiteral(".bat"));
}

std::optional<QString> windowsShellArguments(const QString &script, const QStringList &arguments)
{
    if (script.contains(QLatin1Char('"')) || script.contains(QChar(0)))
        return std::nullopt;
    // /d: no AutoRun commands from the registry; /e:ON /v:OFF: fixed extensions, no "!" expansion;
    // /s /c: everything between the first and the last quote is the command, taken as it stands.
    QString line = QStringLiteral("/d /e:ON /v:OFF /s /c \"\"") + script + QLatin1Char('"');
    for (const QString &argument : arguments) {
        if (argument.contains(QLatin1Char('\n')) || argument.contains(QLatin1Char('\r')) || argument.contains(QChar(0)))
            return std::nullopt;
        line += QLatin1Char(' ') + windowsShellWord(argument);
    }
    line += QLatin1Char('"');
    return line;
}

QStringList taskkillArguments(qint64 pid)
{
    return {QStringLiteral("/PID"), QString::number(pid), QStringLiteral("/T"), QStringLiteral("/F")};
}

QCoro::Task<bool> waitForStarted(QProcess *process, std::chrono::milliseconds bound)
{
    co_return co_await makeWait(
        process,
        [](QProcess *p) -> std::optional<bool> {
            if (!p)
                return false;
            switch (p->state()) {
            case QProcess::Running:
                // A supervisor runs: the answer is whether the program it holds started. One that
                // could not start it exits at once, and the wait goes on until it has.
                if (!detail::startDecided(*p) || detail::startFailure(*p))
                    break;
                return true;
            case QProcess::NotRunning:
                return false;
            case QProcess::Starting:
                break;
            }
            return std::nullopt;
        },
        bound);
}

QString startError(const QProcess &process)
{
    return detail::startFailure(process).value_or(process.errorString());
}

QCoro::Task<bool> waitForExit(QProcess *process, std::chrono::milliseconds bound)
{
    co_return co_await makeWait(
        process,
        [](QProcess *p) -> std::optional<bool> {
            if (!p || p->state() == QProcess::NotRunning)
                return true;
            return std::nullopt;
        },
        bound);
}

QCoro::Task<bool> waitForProgramExit(QProcess *process, std::chrono::milliseconds bound)
{
    co_return co_await makeWait(
        process,
        [](QProcess *p) -> std::optional<bool> {
            if (!p || programExit(*p))
                return true;
            return std::nullopt;
        },
        bound);
}

std::optional<ProgramExit> programExit(QProcess &process)
{
    if (std::optional<ProgramExit> reported = detail::reportedExit(process))
        return reported;
    if (process.state() != QProcess::NotRunning)
        return std::nullopt;
    return ProgramExit {process.exitStatus(), process.exitCode()};
}

QCoro::Task<> killTree(QProcess *process)
{
    const QDeadlineTimer deadline(killBound);
    const Guard guard(process);
    if (!guard)
        co_return;
    // Starting: wait for the id, so the kill does not miss a child that is just coming up. Only
    // for the id: a supervisor takes the stop whether or not its program has started yet (one
    // started ahead may never be given one).
    if (guard->state() == QProcess::Starting) {
        co_await makeWait(
            guard.get(),
            [](QProcess *p) -> std::optional<bool> {
                if (!p || p->state() != QProcess::Starting)
                    return true;
                return std::nullopt;
            },
            detail::remainingOf(deadline));
    }
    if (!guard)
        co_return;
    detail::recordLeader(*guard.get());
    const qint64 pid = detail::recordedLeader(*guard.get());
    if (pid <= 0)
        co_return;
    const bool running = guard->state() != QProcess::NotRunning;
    co_await detail::endTree(QPointer<QProcess>(guard.get()), pid, running, deadline);
}

QCoro::Task<> killAllTrees()
{
    const QList<QPointer<QProcess>> children = detail::trackedChildren();
    // Started together (a task runs up to its first wait when it is made), each bounded by
    // killBound. A finished leader may have left its tree running, so every child's tree is ended.
    std::vector<QCoro::Task<>> kills;
    for (const QPointer<QProcess> &child : std::as_const(children)) {
        if (child)
            kills.push_back(killTree(child.data()));
    }
    for (auto &kill : kills)
        co_await std::move(kill);
}

} // namespace varnel::platform
