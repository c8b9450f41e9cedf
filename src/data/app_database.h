#pragma once
// The one way to the database file. The connection lives on a worker thread of its own and is
// opened there by the first statement; statements run one at a time, in the order they were
// issued, and their results come back to the thread that awaits them. After every committed
// write, tablesChanged names the tables whose watched queries must run again.

#include "data/connection.h"
#include "data/db_error.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>

#include <atomic>
#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

namespace varnel {

class DatabaseWorker;
class QueryWatch;

// One job, and its end, shared by the worker that runs it and the caller that awaits it, in one
// allocation. Whichever of the two comes second (the job's end, or the caller's await) queues the
// caller's resumption on the caller's thread, with one posted call: jobs end in the order they
// were issued, and so callers resume in the order they issued their statements, never a later one
// before an earlier one whose end is still on its way. The base alone is the close request.
class JobEnd
{
public:
    JobEnd();
    JobEnd(const JobEnd &) = delete;
    JobEnd &operator=(const JobEnd &) = delete;
    virtual ~JobEnd() = default;

    // The worker's side: runs the job on the connection, or, with none, fails it for the reason.
    virtual void runWith(Connection *connection, std::exception_ptr failure);
    [[nodiscard]] virtual bool isJob() const { return false; }
    // The job has ended. Safe from any thread, once.
    void finish();
    [[nodiscard]] bool hasEnded() const { return m_state.load(std::memory_order_acquire) == ended; }
    // When it was issued, for the caller's look for its end (steady clock).
    [[nodiscard]] std::chrono::steady_clock::time_point issued() const { return m_issued; }

    // The caller's side, on its own thread.
    [[nodiscard]] bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting);
    void await_resume() const noexcept { }

private:
    enum State : int { running, awaited, ended };
    void resumeLater();

    std::atomic<int> m_state {running};
    std::chrono::steady_clock::time_point m_issued;
    std::coroutine_handle<> m_waiting;
    QObject *m_context = nullptr;
};

// What the caller awaits: a hold on the shared end, so either side may let go first.
struct JobEndAwait {
    std::shared_ptr<JobEnd> end;
    [[nodiscard]] bool await_ready() const noexcept { return false; }
    // Also tells the thread's event loop to look briefly for the job's end before it sleeps.
    void await_suspend(std::coroutine_handle<> waiting);
    void await_resume() const noexcept { }
};

namespace detail {

// A statement's job with the room for its outcome.
template<typename Job>
class DatabaseJob final : public JobEnd
{
public:
    using Result = std::invoke_result_t<Job &, Connection &>;

    explicit DatabaseJob(Job job)
        : m_job(std::move(job))
    { }

    [[nodiscard]] bool isJob() const override { return true; }

    void runWith(Connection *connection, std::exception_ptr failure) override
    {
        if (!connection) {
            m_error = failure;
            return;
        }
        try {
            if constexpr (std::is_void_v<Result>) {
                m_job(*connection);
                m_value = true;
            } else {
                m_value.emplace(m_job(*connection));
            }
        } catch (...) {
            m_error = std::current_exception();
        }
    }

    // On the caller's thread, once it ended: the value, or what the job threw.
    Result take()
    {
        if (m_error)
            std::rethrow_exception(m_error);
        if (!m_value)
            throw DbError(0, QStringLiteral("The database stopped before the statement ran."));
        if constexpr (!std::is_void_v<Result>)
            return std::move(*m_value);
    }

private:
    Job m_job;
    std::conditional_t<std::is_void_v<Result>, bool, std::optional<Result>> m_value {};
    std::exception_ptr m_error;
};

} // namespace detail

// An existing database file that the opening found unusable, and why, in the user's words. The
// file is left untouched; every statement of the run fails.
struct UnreadableDatabase {
    QString file;
    QString reason;
};

class AppDatabase : public QObject
{
    Q_OBJECT
public:
    // supportFolder gives the application-support folder; it is asked once, by the first
    // statement. The file is nobra.sqlite in its `nobra` folder.
    explicit AppDatabase(std::function<QString()> supportFolder, QObject *parent = nullptr);
    // The platform's application-support folder.
    explicit AppDatabase(QObject *parent = nullptr);
    ~AppDatabase() override;

    // The schema version this code writes.
    static constexpr int schemaVersion = 5;
    // How long a statement waits for another connection to the file (a second instance, say) to
    // let go of its lock before it fails as busy.
    static constexpr int busyTimeoutMs = 5000;

    // Runs job(Connection&) on the worker and resumes the caller with its result. DbError (and
    // anything else the job throws) rethrows at the co_await. A job is one unit: write a
    // transaction inside it with Connection::transaction, never across awaits.
    template<typename Job>
    auto run(Job job) -> QCoro::Task<std::invoke_result_t<Job &, Connection &>>
    {
        auto pending = std::make_shared<detail::DatabaseJob<Job>>(std::move(job));
        post(pending);
        co_await JobEndAwait {pending};
        co_return pending->take();
    }

    // Lets the statements issued before it run, then closes the connection and ends the
    // worker. Every statement issued afterwards fails; the instance never reopens.
    QCoro::Task<> close();
    // The same close, started and not waited for: for a scope that goes away with no event loop
    // left to resume a waiter (a wait would hold the database for ever).
    void closeWithoutWaiting();
    [[nodiscard]] bool isClosed() const { return m_closed; }

    // Set, before the statement that opened the file fails, when the existing file cannot be
    // used; from any thread.
    [[nodiscard]] std::optional<UnreadableDatabase> unreadable() const;

Q_SIGNALS:
    // unreadable() has just been set; emitted on this object's thread.
    void unreadableFound();

    // Emitted on this object's thread after a write job committed changes.
    void tablesChanged(const QSet<QString> &tables);

private:
    friend class DatabaseWorker;
    // Queues the job (or, when it is the base JobEnd, the close) behind those issued before it.
    void post(std::shared_ptr<JobEnd> job);
    void setUnreadable(UnreadableDatabase found);

    std::function<QString()> m_supportFolder;
    std::unique_ptr<DatabaseWorker> m_worker;
    bool m_closed = false;
    mutable std::mutex m_unreadableMutex;
    std::optional<UnreadableDatabase> m_unreadable;
};

} // namespace varnel
