#pragma once
// The one way to the database file. The connection lives on a worker thread of its own and is
// opened there by the first statement; statements run one at a time, in the order they were
// issued, and their results come back to the thread that awaits them. After every committed
// write, tablesChanged names the tables whose watched queries must run again.

#include "data/connection.h"
#include "data/db_error.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QObject>
#include <QSet>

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

// Awaits the end of one job through the event loop, also when it has already ended. Jobs end in
// the order they were issued, and every wake-up is an event queued when its job ended or when it
// was awaited, whichever came later: callers resume in the order they issued their statements,
// never a later one before an earlier one whose end is still on its way.
class JobEnd
{
public:
    explicit JobEnd(QFuture<void> future)
        : m_future(std::move(future))
    { }
    [[nodiscard]] bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting);
    void await_resume() const noexcept { }

private:
    QFuture<void> m_future;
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
        QFuture<void> done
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
        co_await JobEnd(std::move(done));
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
    QFuture<void> post(Job job);
    void setUnreadable(UnreadableDatabase found);

    std::function<QString()> m_supportFolder;
    std::unique_ptr<DatabaseWorker> m_worker;
    bool m_closed = false;
    mutable std::mutex m_unreadableMutex;
    std::optional<UnreadableDatabase> m_unreadable;
};

} // namespace varnel
