#include "data/app_database.h"

#include "data/database_file_check.h"
#include "data/schema.h"
#include "platform/app_folders.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace varnel {

using namespace Qt::StringLiterals;

// The worker thread and its queue. It owns the sqlite3 handle from the opening to the close.
class DatabaseWorker
{
public:
    struct Item {
        AppDatabase::Job job; // empty for the close request
        std::shared_ptr<JobEnd> end;
    };

    explicit DatabaseWorker(AppDatabase *owner)
        : m_owner(owner)
    { }

    ~DatabaseWorker()
    {
        {
            std::lock_guard lock(m_mutex);
            // A close already queued lets what was issued before it run first, as a close does
            // when it is waited for; only without one does what is queued fail.
            if (!m_closeQueued)
                m_stopping = true;
        }
        m_wake.notify_one();
        if (m_thread.joinable())
            m_thread.join();
        closeConnection();
        // Nothing that was issued may hang: whatever is still queued fails.
        failQueued(closedError());
    }

    // The support folder lookup runs on the issuing thread; its failure, like every failure of
    // the opening, is kept and returned for every statement of this run.
    void setLocation(QString file, std::exception_ptr failure)
    {
        m_file = std::move(file);
        m_failure = failure;
    }

    std::shared_ptr<JobEnd> push(AppDatabase::Job job)
    {
        Item item {std::move(job), std::make_shared<JobEnd>()};
        std::shared_ptr<JobEnd> end = item.end;
        bool ended = false;
        bool sleeping = false;
        {
            std::lock_guard lock(m_mutex);
            ended = m_ended;
            sleeping = m_sleeping;
            if (!ended) {
                if (!item.job)
                    m_closeQueued = true;
                m_queue.push_back(std::move(item));
                m_queued.store(true, std::memory_order_release);
                if (!m_thread.joinable())
                    m_thread = std::thread([this] { loop(); });
            }
        }
        if (ended) {
            // Everything issued before has ended already, so failing it here keeps the order.
            if (item.job)
                item.job(nullptr, closedError());
            item.end->finish();
            return end;
        }
        // A worker that is still looking for the next job finds it without being woken.
        if (sleeping)
            m_wake.notify_one();
        return end;
    }

private:
    void loop()
    {
        for (;;) {
            Item item;
            lookBrieflyForAJob();
            {
                std::unique_lock lock(m_mutex);
                m_sleeping = true;
                m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
                m_sleeping = false;
                // Destruction without close: what is still queued fails rather than runs.
                if (m_stopping)
                    return;
                item = std::move(m_queue.front());
                m_queue.pop_front();
                m_queued.store(!m_queue.empty(), std::memory_order_relaxed);
            }
            if (!item.job) {
                closeConnection();
                // The close ends before what was issued after it, which then fails in its order.
                item.end->finish();
                failQueued(closedError());
                return;
            }
            runJob(item);
        }
    }

    // The statements of one step of the application come one after the other, each issued once
    // the last one's caller has resumed: for a moment after a job, the worker looks for the next
    // one instead of going to sleep, which spares both threads a wake-up.
    void lookBrieflyForAJob() const
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
        while (!m_queued.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
    }

    void runJob(Item &item)
    {
        if (!m_failure && !m_connection)
            open();
        if (m_failure) {
            item.job(nullptr, m_failure);
        } else {
            item.job(m_connection.get(), nullptr);
            announce(m_connection->takeUpdates());
        }
        item.end->finish();
    }

    void announce(const std::vector<TableUpdate> &updates)
    {
        if (updates.empty())
            return;
        const QSet<QString> tables = schema::affectedTables(updates);
        AppDatabase *owner = m_owner;
        QMetaObject::invokeMethod(
            owner, [owner, tables] { Q_EMIT owner->tablesChanged(tables); }, Qt::QueuedConnection);
    }

    void open()
    {
        // A file with the user's data in it is checked before SQLite may write anything to it; one
        // that fails a check, or that SQLite cannot open or read, stays exactly as it was.
        const QFileInfo existing(m_file);
        const bool holdsData = existing.isFile() && existing.size() > 0;
        try {
            if (holdsData) {
                if (const std::optional<QString> problem = databaseFileProblem(m_file))
                    throw DbError(0, *problem);
            }
            const QString folder = existing.absolutePath();
            if (!QDir().mkpath(folder))
                throw DbError(SQLITE_CANTOPEN, u"Could not create the folder "_s + folder + u'.');
            const int flags = SQLITE_OPEN_READWRITE | (holdsData ? 0 : SQLITE_OPEN_CREATE) | SQLITE_OPEN_NOMUTEX;
            const int rc = sqlite3_open_v2(m_file.toUtf8().constData(), &m_db, flags, nullptr);
            if (m_db)
                sqlite3_extended_result_codes(m_db, 1);
            if (rc != SQLITE_OK) {
                const QString message
                    = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
                const int code = m_db ? sqlite3_extended_errcode(m_db) : rc;
                sqlite3_close_v2(m_db);
                m_db = nullptr;
                throw DbError(code, message);
            }
            sqlite3_busy_timeout(m_db, AppDatabase::busyTimeoutMs);
            m_connection = std::make_unique<Connection>(m_db);
            schema::prepareFile(*m_connection);
            m_connection->takeUpdates();
        } catch (const DbError &error) {
            closeConnection();
            if (holdsData) {
                // Said as the user reads it, and kept where the views look for it.
                const QString reason = databaseFailureReason(error);
                m_owner->setUnreadable({m_file, reason});
                m_failure = std::make_exception_ptr(DbError(error.code(), reason));
            } else {
                m_failure = std::current_exception();
            }
        } catch (...) {
            m_failure = std::current_exception();
            closeConnection();
        }
    }

    void closeConnection()
    {
        m_connection.reset();
        if (m_db) {
            sqlite3_close_v2(m_db);
            m_db = nullptr;
        }
    }

    static std::exception_ptr closedError()
    {
        return std::make_exception_ptr(DbError(SQLITE_MISUSE, u"The database is closed."_s));
    }

    // Fails what is queued, and whatever comes later at once.
    void failQueued(std::exception_ptr error)
    {
        std::deque<Item> rest;
        {
            std::lock_guard lock(m_mutex);
            m_ended = true;
            rest.swap(m_queue);
            m_queued = false;
        }
        for (Item &item : rest) {
            if (item.job)
                item.job(nullptr, error);
            item.end->finish();
        }
    }

    AppDatabase *m_owner;
    QString m_file;
    std::exception_ptr m_failure;
    sqlite3 *m_db = nullptr;
    std::unique_ptr<Connection> m_connection;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Item> m_queue;
    // Whether the queue holds a job, for the worker's look without the lock.
    std::atomic_bool m_queued = false;
    // The worker waits on m_wake, and a new job must wake it.
    bool m_sleeping = false;
    bool m_stopping = false;
    bool m_closeQueued = false;
    // The loop has ended: a job pushed now fails at once.
    bool m_ended = false;
    std::thread m_thread;
};

AppDatabase::AppDatabase(std::function<QString()> supportFolder, QObject *parent)
    : QObject(parent)
    , m_supportFolder(std::move(supportFolder))
{ }

AppDatabase::AppDatabase(QObject *parent)
    : AppDatabase(&platform::applicationSupportDir, parent)
{ }

AppDatabase::~AppDatabase() = default;

void JobEnd::finish()
{
    if (m_state.exchange(ended) == awaited)
        resumeLater();
}

void JobEnd::await_suspend(std::coroutine_handle<> waiting)
{
    m_waiting = waiting;
    // The event dispatcher of this thread lives on it, so the call queued to it runs here.
    m_context = QAbstractEventDispatcher::instance();
    if (!m_context)
        m_context = QCoreApplication::instance();
    if (m_state.exchange(awaited) == ended)
        resumeLater();
}

void JobEnd::resumeLater()
{
    // Queued also when the job had ended before it was awaited, so that it cannot overtake the
    // resumption of an earlier job that is still on its way.
    QMetaObject::invokeMethod(m_context, [waiting = m_waiting] { waiting.resume(); }, Qt::QueuedConnection);
}

std::shared_ptr<JobEnd> AppDatabase::post(Job job)
{
    // After the close a worker that ran jobs lets them end first: the new job goes behind them.
    if (m_closed && !m_worker) {
        job(nullptr, std::make_exception_ptr(DbError(SQLITE_MISUSE, u"The database is closed."_s)));
        auto end = std::make_shared<JobEnd>();
        end->finish();
        return end;
    }
    if (!m_worker) {
        m_worker = std::make_unique<DatabaseWorker>(this);
        std::exception_ptr failure;
        QString file;
        try {
            const QString support = m_supportFolder ? m_supportFolder() : QString();
            if (support.isEmpty())
                throw DbError(SQLITE_CANTOPEN, u"The application-support folder is not known."_s);
            file = QDir(QDir(support).filePath(u"nobra"_s)).filePath(u"nobra.sqlite"_s);
        } catch (...) {
            failure = std::current_exception();
        }
        m_worker->setLocation(file, failure);
    }
    return m_worker->push(std::move(job));
}

std::optional<UnreadableDatabase> AppDatabase::unreadable() const
{
    std::lock_guard lock(m_unreadableMutex);
    return m_unreadable;
}

void AppDatabase::setUnreadable(UnreadableDatabase found)
{
    {
        std::lock_guard lock(m_unreadableMutex);
        m_unreadable = std::move(found);
    }
    QMetaObject::invokeMethod(this, [this] { Q_EMIT unreadableFound(); }, Qt::QueuedConnection);
}

QCoro::Task<> AppDatabase::close()
{
    if (m_closed)
        co_return;
    m_closed = true;
    if (!m_worker)
        co_return;
    co_await JobEndAwait {m_worker->push({})};
}

void AppDatabase::closeWithoutWaiting()
{
    if (m_closed)
        return;
    m_closed = true;
    if (m_worker)
        m_worker->push({});
}

} // namespace varnel
