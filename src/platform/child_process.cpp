#include "platform/child_process.h"

#include "support/guard.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QPointer>
#include <QTimer>
#include <QVariant>

#include <algorithm>
#include <coroutine>
#include <functional>
#include <memory>
#include <vector>

#include <QProcessEnvironment>

#ifdef _WIN32
#include "platform/win32/job_object.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include "platform/process_tree.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
#include <QFile>
#include <QFuture>
#include <QPromise>
#include <QRandomGenerator>
#include <QThreadPool>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#endif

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

std::chrono::milliseconds remainingOf(const QDeadlineTimer &deadline)
{
    return std::chrono::milliseconds(std::max<qint64>(0, deadline.remainingTime()));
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

void recordLeader(QProcess &process)
{
    if (process.state() != QProcess::NotRunning && process.processId() > 0)
        process.setProperty(leaderProperty, process.processId());
}

// The processes started through prepareChild; their exit is Qt's to collect, never ours.
QMutex g_childrenLock;
QList<QPointer<QProcess>> g_children;

#ifdef _WIN32

// A child's job, owned by its process object: when that goes, closing the job ends whatever the
// child left running.
class ChildJob : public QObject
{
public:
    explicit ChildJob(QProcess *process)
        : QObject(process)
    {
        setObjectName(name());
    }
    ~ChildJob() override { win32::closeJob(m_job); }

    // Found by its name: without a meta-object of its own, findChild could not tell it by its type.
    static QString name() { return QStringLiteral("varnelChildJob"); }
    static const ChildJob *of(const QProcess &process)
    {
        return static_cast<const ChildJob *>(process.findChild<QObject *>(name(), Qt::FindDirectChildrenOnly));
    }

    [[nodiscard]] win32::JobHandle job() const { return m_job; }

    // The child was created suspended: into the job with it, then let it run.
    void adopt(qint64 processId)
    {
        m_job = win32::createKillOnCloseJob();
        if (!win32::assignAndResume(m_job, static_cast<unsigned long>(processId))) {
            // It runs without a job; taskkill is what is left to end its tree.
            win32::closeJob(m_job);
            m_job = nullptr;
        }
    }

private:
    win32::JobHandle m_job = nullptr;
};

#else

// Whether orphans of our children are given to us (Linux child subreaper).
std::atomic_bool g_adopting = false;

const char markProperty[] = "varnelTreeMark";

// "NAME=value" naming one child's tree, unique across runs and instances.
QByteArray newMarkEntry()
{
    static const QByteArray run = QByteArray::number(QRandomGenerator::system()->generate64(), 16);
    static std::atomic<quint64> counter = 0;
    return QByteArray(treeMarkVariable) + '=' + QByteArray::number(::getpid()) + '-' + run + '-'
        + QByteArray::number(++counter);
}

QSet<qint64> runningChildren()
{
    QSet<qint64> pids;
    const QMutexLocker lock(&g_childrenLock);
    g_children.removeIf([](const QPointer<QProcess> &child) { return child.isNull(); });
    for (const QPointer<QProcess> &child : std::as_const(g_children)) {
        if (child->state() != QProcess::NotRunning && child->processId() > 0)
            pids.insert(child->processId());
    }
    return pids;
}

// Ending a tree: first its leader and its group at once (killLeaderAndGroup). The leader's id is
// signalled on its own only while it is still ours, since an id that Qt has reaped may belong to
// a stranger by now.
void killLeaderAndGroup(qint64 leader, bool leaderRunning)
{
    // Where no process list exists this is all there is to do.
    ::kill(static_cast<pid_t>(-leader), SIGKILL);
    if (leaderRunning)
        ::kill(static_cast<pid_t>(leader), SIGKILL);
}

// Then the rest (endRestOfTree): stops every member of the tree, looks again for any it started
// meanwhile until none is new, then kills them all: a frozen process cannot start another, so
// nothing slips through between looking and killing. Answers the processes it killed. Each round
// reads every process of the system, which is why this runs off the thread that asked.
QSet<qint64> endRestOfTree(qint64 leader, const QByteArray &markEntry)
{
    const auto self = static_cast<qint64>(::getpid());
    QSet<qint64> ended;
    for (int round = 0; round < 50; ++round) {
        bool fresh = false;
        const QSet<qint64> members = treeMembers(listProcesses(markEntry), leader, self);
        for (const qint64 pid : members) {
            if (ended.contains(pid))
                continue;
            fresh = true;
            ended.insert(pid);
            ::kill(static_cast<pid_t>(pid), SIGSTOP);
        }
        if (!fresh)
            break;
    }
    for (const qint64 pid : std::as_const(ended))
        ::kill(static_cast<pid_t>(pid), SIGKILL);
    return ended;
}

// Runs fn on a thread of the pool and resumes the caller with its result. Reading the whole
// process table takes milliseconds (more on a busy machine), and the end of every turn ends a
// tree: on the thread that shows the chat, that is a stall each time.
template<typename Fn>
QCoro::Task<std::invoke_result_t<Fn &>> scanOffThisThread(Fn fn)
{
    using Result = std::invoke_result_t<Fn &>;
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> done = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, fn = std::move(fn)]() mutable {
        promise->addResult(fn());
        promise->finish();
    });
    co_return co_await done;
}

bool stillAlive(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const auto entry = parseProcessStat(stat.readAll());
    return entry && !entry->zombie;
}

// Collects the exit of the killed processes that became our children, each as soon as it is dead;
// a process that is not ours is done once it is dead, since its own parent collects it.
QCoro::Task<> reapEnded(QSet<qint64> pids, QDeadlineTimer deadline)
{
    for (const qint64 pid : runningChildren())
        pids.remove(pid);
    while (!pids.isEmpty()) {
        for (auto it = pids.begin(); it != pids.end();) {
            int status = 0;
            const pid_t answer = ::waitpid(static_cast<pid_t>(*it), &status, WNOHANG);
            if (answer == static_cast<pid_t>(*it) || (answer < 0 && errno == ECHILD && !stillAlive(*it)))
                it = pids.erase(it);
            else
                ++it;
        }
        if (pids.isEmpty() || deadline.hasExpired())
            break;
        co_await QCoro::sleepFor(std::chrono::milliseconds(10));
    }
}

// Orphans that were given to us and have exited since: nobody else will collect them.
void reapAdoptedOrphans()
{
    if (!g_adopting)
        return;
    const auto self = static_cast<qint64>(::getpid());
    const QSet<qint64> ours = runningChildren();
    for (const ProcessEntry &entry : listProcesses({})) {
        if (entry.parent == self && entry.zombie && !ours.contains(entry.pid)) {
            int status = 0;
            ::waitpid(static_cast<pid_t>(entry.pid), &status, WNOHANG);
        }
    }
}

#endif

} // namespace

bool adoptOrphanedDescendants()
{
#ifdef __linux__
    if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0)
        return false;
    g_adopting = true;
    return true;
#else
    return false;
#endif
}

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

std::optional<QString> prepareChild(
    QProcess &process, const QString &program, const QStringList &arguments, bool throughWindowsShell)
{
#ifdef _WIN32
    if (throughWindowsShell) {
        const auto native = windowsShellArguments(program, arguments);
        if (!native)
            return QStringLiteral("its arguments cannot be passed safely through cmd.exe "
                                  "(a line break in an argument, or a quote in the script's path)");
        const QString comSpec = QProcessEnvironment::systemEnvironment().value(QStringLiteral("ComSpec"));
        process.setProgram(comSpec.isEmpty() ? QStringLiteral("cmd.exe") : comSpec);
        process.setArguments({});
        process.setNativeArguments(*native);
    } else {
        process.setProgram(program);
        process.setArguments(arguments);
    }
    // Created suspended and let run only once it is in its job, so not even its first descendant is
    // born outside it.
    process.setCreateProcessArgumentsModifier(
        [](QProcess::CreateProcessArguments *creation) { creation->flags |= CREATE_SUSPENDED; });
    {
        const QMutexLocker lock(&g_childrenLock);
        g_children.append(QPointer<QProcess>(&process));
    }
    auto *job = new ChildJob(&process);
    QObject::connect(&process, &QProcess::started, job, [job, child = &process] {
        recordLeader(*child);
        job->adopt(child->processId());
    });
#else
    Q_UNUSED(throughWindowsShell)
    process.setProgram(program);
    process.setArguments(arguments);
    // The mark goes to everything the child starts, so its processes are found even after they
    // left its session and lost their parent.
    const QByteArray mark = newMarkEntry();
    QProcessEnvironment environment = process.processEnvironment();
    if (environment.isEmpty())
        environment = QProcessEnvironment::systemEnvironment();
    const qsizetype equals = mark.indexOf('=');
    environment.insert(QString::fromLatin1(mark.first(equals)), QString::fromLatin1(mark.sliced(equals + 1)));
    process.setProcessEnvironment(environment);
    process.setProperty(markProperty, mark);
    QObject::connect(&process, &QProcess::started, &process, [child = &process] { recordLeader(*child); });
    {
        const QMutexLocker lock(&g_childrenLock);
        g_children.append(QPointer<QProcess>(&process));
    }
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent] {
        // A new session makes the child the leader of a new process group, so killTree reaches
        // everything it starts (an agent's tools, a shell's commands) with one signal.
        ::setsid();
#ifdef __linux__
        // It dies with us, however we end. The signal comes when the thread that started it ends,
        // and children are started on the event loop's thread, which lasts as long as we do.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
#else
        Q_UNUSED(parent)
#endif
    });
#endif
    return std::nullopt;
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

QCoro::Task<> killTree(QProcess *process)
{
    const QDeadlineTimer deadline(killBound);
    const Guard guard(process);
    if (!guard)
        co_return;
    // Starting: wait for the id, so the kill does not miss a child that is just coming up.
    if (guard->state() == QProcess::Starting)
        co_await waitForStarted(guard.get(), remainingOf(deadline));
    if (!guard)
        co_return;
    recordLeader(*guard.get());
    const qint64 pid = guard->property(leaderProperty).toLongLong();
    if (pid <= 0)
        co_return;
    const bool running = guard->state() != QProcess::NotRunning;
#ifdef _WIN32
    const ChildJob *job = ChildJob::of(*guard.get());
    if (job && job->job()) {
        win32::terminateJob(job->job());
    } else if (running) {
        QProcess taskkill;
        taskkill.setProgram(QStringLiteral("taskkill"));
        taskkill.setArguments(taskkillArguments(pid));
        taskkill.setStandardOutputFile(QProcess::nullDevice());
        taskkill.setStandardErrorFile(QProcess::nullDevice());
        taskkill.start();
        taskkill.closeWriteChannel();
        if (!co_await waitForExit(&taskkill, remainingOf(deadline)))
            taskkill.kill();
        // taskkill is gone or killed; its own exit is not worth waiting for beyond this point.
        if (taskkill.state() != QProcess::NotRunning)
            co_await waitForExit(&taskkill, std::min(remainingOf(deadline), std::chrono::milliseconds(500)));
    }
    if (guard && guard->state() != QProcess::NotRunning)
        guard->kill();
#else
    // The leader only while it is still ours, here, before Qt can reap it and its id go to a
    // stranger; the rest of the tree is looked for on another thread.
    killLeaderAndGroup(pid, running);
    QSet<qint64> ended = co_await scanOffThisThread(
        [pid, markEntry = guard->property(markProperty).toByteArray()] { return endRestOfTree(pid, markEntry); });
#endif
    if (guard && guard->state() != QProcess::NotRunning)
        co_await waitForExit(guard.get(), remainingOf(deadline));
#ifndef _WIN32
    ended.remove(pid);
    co_await reapEnded(std::move(ended), deadline);
    reapAdoptedOrphans();
#endif
}

QCoro::Task<> killAllTrees()
{
    QList<QPointer<QProcess>> children;
    {
        const QMutexLocker lock(&g_childrenLock);
        g_children.removeIf([](const QPointer<QProcess> &child) { return child.isNull(); });
        children = g_children;
    }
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
