#include "support/kept_tasks.h"

#include "support/spawn.h"

#include <QCoro/QCoroSignal>
#include <QDeadlineTimer>
#include <QObject>

#include <exception>

namespace varnel {

class KeptTasks::Count : public QObject
{
    Q_OBJECT
public:
    int running = 0;

    void oneEnded()
    {
        if (--running == 0)
            Q_EMIT emptied();
    }

Q_SIGNALS:
    void emptied();
};

namespace {

// Parameters, not captures: the frame holds the count for as long as the task runs, even past the
// scope that kept it.
QCoro::Task<> runKept(std::shared_ptr<KeptTasks::Count> count, QCoro::Task<> task)
{
    ++count->running;
    try {
        co_await std::move(task);
    } catch (...) {
        reportUnhandled(std::current_exception());
    }
    count->oneEnded();
}

} // namespace

KeptTasks::KeptTasks()
    : m_count(std::make_shared<Count>())
{ }

void KeptTasks::keep(QCoro::Task<> task) const
{
    // Through spawn, so a test program's end still waits for it like for any background task.
    spawn(runKept(m_count, std::move(task)));
}

int KeptTasks::running() const
{
    return m_count->running;
}

QCoro::Task<bool> KeptTasks::finish(std::chrono::milliseconds limit) const
{
    const std::shared_ptr<Count> count = m_count;
    const QDeadlineTimer deadline
        = limit < std::chrono::milliseconds(0) ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(limit);
    // A task that ends may keep another before it does (a settings read that starts the status
    // checks), so the count is looked at again after every wake.
    while (count->running > 0) {
        // -1 while the deadline is forever, which the signal's wait takes as no time-out.
        const qint64 left = deadline.remainingTime();
        if (left == 0)
            co_return false;
        co_await qCoro(count.get(), &Count::emptied, std::chrono::milliseconds(left));
    }
    co_return true;
}

} // namespace varnel

#include "kept_tasks.moc"
