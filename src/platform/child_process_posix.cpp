#include "platform/child_process.h"

#include "platform/child_process_platform.h"
#include "platform/process_tree.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
#include <QFile>
#include <QFuture>
#include <QProcessEnvironment>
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

// POSIX: each child leads a session of its own and carries a mark in its environment; ending its tree
// ends its session, its group and every marked process, found in the process list.

namespace varnel::platform {

namespace {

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
    const QList<QPointer<QProcess>> children = detail::trackedChildren();
    for (const QPointer<QProcess> &child : children) {
        if (child && child->state() != QProcess::NotRunning && child->processId() > 0)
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

} // namespace

namespace detail {

QCoro::Task<> endTree(QPointer<QProcess> process, qint64 leader, bool leaderRunning, QDeadlineTimer deadline)
{
    if (!process)
        co_return;
    // The leader only while it is still ours, here, before Qt can reap it and its id go to a
    // stranger; the rest of the tree is looked for on another thread.
    killLeaderAndGroup(leader, leaderRunning);
    QSet<qint64> ended
        = co_await scanOffThisThread([leader, markEntry = process->property(markProperty).toByteArray()] {
              return endRestOfTree(leader, markEntry);
          });
    if (process && process->state() != QProcess::NotRunning)
        co_await waitForExit(process.data(), remainingOf(deadline));
    ended.remove(leader);
    co_await reapEnded(std::move(ended), deadline);
    reapAdoptedOrphans();
}

} // namespace detail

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

std::optional<QString> prepareChild(
    QProcess &process, const QString &program, const QStringList &arguments, bool throughWindowsShell)
{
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
    QObject::connect(&process, &QProcess::started, &process, [child = &process] { detail::recordLeader(*child); });
    detail::trackChild(process);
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
    return std::nullopt;
}

} // namespace varnel::platform
