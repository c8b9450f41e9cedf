#include "platform/child_process.h"

#include "platform/child_process_platform.h"
#include "platform/win32/job_object.h"

#include <QProcessEnvironment>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

// Windows: each child runs in a job object that ends the whole tree when it is ended or closed
// ("taskkill /T /F" where there is no job); ".cmd" and ".bat" scripts run through the command
// interpreter.

namespace varnel::platform {

namespace {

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

} // namespace

namespace detail {

// The job holds the tree from the child's start: the child's own start is all there is to wait for.
bool startDecided(QProcess &)
{
    return true;
}

QSocketNotifier *startNotifier(QProcess &)
{
    return nullptr;
}

std::optional<QString> startFailure(const QProcess &)
{
    return std::nullopt;
}

std::optional<ProgramExit> reportedExit(QProcess &)
{
    return std::nullopt;
}

QCoro::Task<> endTree(QPointer<QProcess> process, qint64 leader, bool leaderRunning, QDeadlineTimer deadline)
{
    if (!process)
        co_return;
    const ChildJob *job = ChildJob::of(*process);
    if (job && job->job()) {
        win32::terminateJob(job->job());
    } else if (leaderRunning) {
        QProcess taskkill;
        taskkill.setProgram(QStringLiteral("taskkill"));
        taskkill.setArguments(taskkillArguments(leader));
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
    if (process && process->state() != QProcess::NotRunning)
        process->kill();
    if (process && process->state() != QProcess::NotRunning)
        co_await waitForExit(process.data(), remainingOf(deadline));
}

} // namespace detail

std::optional<QString> prepareChild(
    QProcess &process, const QString &program, const QStringList &arguments, bool throughWindowsShell)
{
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
    detail::trackChild(process);
    auto *job = new ChildJob(&process);
    QObject::connect(&process, &QProcess::started, job, [job, child = &process] {
        detail::recordLeader(*child);
        job->adopt(child->processId());
    });
    return std::nullopt;
}

std::optional<ReadyChild> takeReadyChild()
{
    return std::nullopt;
}

void prepareReadyChild()
{ }

std::optional<QString> startReadyChild(
    QProcess &, const QString &, const QStringList &, const QProcessEnvironment &, const QString &)
{
    return QStringLiteral("no supervisor takes a program here.");
}

} // namespace varnel::platform
