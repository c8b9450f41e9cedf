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

// The end of one job, shared by the worker that runs it and the caller that awaits it. Whichever
// of the two comes second (the job's end, or the caller's await) queues the caller's resumption on
// the caller's thread, with one posted call: jobs end in the order they were issued, and so
// callers resume in the order they issued their statements, never a later one before an earlier
// one whose end is still on its way.
class JobEnd
{
public:
    JobEnd() = default;
    // The worker's side: the job has ended. Safe from any thread, once.
    void finish();

    // The caller's side, on its own thread.
    [[nodiscard]] bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting);
    void await_resume() const noexcept { }

private:
    enum State : int { running, awaited, ended };
    void resumeLater();

    std::atomic<int> m_state {running};
    std::coroutine_handle<> m_waiting;
    QObject *m_context = nullptr;
};

// What the caller awaits: a hold on the shared end, so either side may let go first.
struct JobEndAwait {
    std::shared_ptr<JobEnd> end;
    [[nodiscard]] bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting) { end->await_suspend(waiting); }
    void await_resume() const noexcept { }
};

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
        using Result = std::invoke_result_t<Job &, Connection &>;
        struct Outcome {
            std::conditional_t<std::is_void_v<Result>, bool, std::optional<Result>> value {};
            std::exception_ptr error;
        };
        auto outcome = std::make_shared<Outcome>();
        std::shared_ptr<JobEnd> done
            = post([job = std::move(job), outcome](Connection *connection, std::exception_ptr failure) mutable {
                  if (!connection) {
                      outcome->error = failure;
                      return;
                  }
                  try {
                      if constexpr (std::is_void_v<Result>) {
                          job(*connection);
                          outcome->value = true;
                      } else {
                          outcome->value.emplace(job(*connection));
                      }
                  } catch (...) {
                      outcome->error = std::current_exception();
                  }
              });
        co_await JobEndAwait {std::move(done)};
        if (outcome->error)
            std::rethrow_exception(outcome->error);
        if (!outcome->value)
            throw DbError(0, QStringLiteral("The database stopped before the statement ran."));
        if constexpr (!std::is_void_v<Result>)
            co_return std::move(*outcome->value);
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
    // A job receives the connection, or nullptr and the reason it cannot run.
    using Job = std::function<void(Connection *, std::exception_ptr)>;
    std::shared_ptr<JobEnd> post(Job job);
    void setUnreadable(UnreadableDatabase found);

    std::function<QString()> m_supportFolder;
    std::unique_ptr<DatabaseWorker> m_worker;
    bool m_closed = false;
    mutable std::mutex m_unreadableMutex;
    std::optional<UnreadableDatabase> m_unreadable;
};

} // namespace varnel
