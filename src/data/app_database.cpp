#include "data/app_database.h"

#include "data/database_file_check.h"
#include "data/schema.h"
#include "platform/app_folders.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <sqlite3.h>

#if defined(_MSC_VER) && !defined(__clang__) && (defined(_M_X64) || defined(_M_IX86))
#include <intrin.h>
#endif

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace varnel {

using namespace Qt::StringLiterals;

namespace {

// How long after a job was issued the worker, and its caller, look for what comes next instead
// of going to sleep: a short statement has ended well within it.
constexpr std::chrono::microseconds briefLook {50};

// A moment's pause of a thread that looks for work, a few hundred cycles, without a system call.
inline void spinPause()
{
    for (int i = 0; i < 8; ++i) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#elif defined(_MSC_VER) && (defined(_M_X64) || defined(_M_IX86))
        _mm_pause();
#elif defined(__aarch64__)
        asm volatile("yield");
#endif
    }
}

} // namespace

// The worker thread and its queue. It owns the sqlite3 handle from the opening to the close.
class DatabaseWorker
{
public:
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

    void push(std::shared_ptr<JobEnd> item)
    {
        bool ended = false;
        bool sleeping = false;
        {
            std::lock_guard lock(m_mutex);
            ended = m_ended;
            sleeping = m_sleeping;
            if (!ended) {
                if (!item->isJob())
                    m_closeQueued = true;
                m_queue.push_back(item);
                m_queued.store(true, std::memory_order_release);
                if (!m_thread.joinable())
                    m_thread = std::thread([this] { loop(); });
            }
        }
        if (ended) {
            // Everything issued before has ended already, so failing it here keeps the order.
            item->runWith(nullptr, closedError());
            item->finish();
            return;
        }
        // A worker that is still looking for the next job finds it without being woken.
        if (sleeping)
            m_wake.notify_one();
    }

private:
    void loop()
    {
        for (;;) {
            std::shared_ptr<JobEnd> item;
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
            if (!item->isJob()) {
                closeConnection();
                // The close ends before what was issued after it, which then fails in its order.
                item->finish();
                failQueued(closedError());
                return;
            }
            runJob(*item);
        }
    }

    // The statements of one step of the application come one after the other, each issued once
    // the last one's caller has resumed: for a moment after a job, the worker looks for the next
    // one instead of going to sleep, which spares both threads a wake-up.
    void lookBrieflyForAJob() const
    {
        const auto until = std::chrono::steady_clock::now() + briefLook;
        // It keeps its core while it looks: a yield each time round would let the next job wait
        // for another program's turn on it. Now and then it does let others run, for a machine
        // with fewer free cores than busy threads.
        for (unsigned round = 1; !m_queued.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < until;
            ++round) {
            spinPause();
            if (round % 64 == 0)
                std::this_thread::yield();
        }
    }

    void runJob(JobEnd &item)
    {
        if (!m_failure && !m_connection)
            open();
        if (m_failure) {
            item.runWith(nullptr, m_failure);
        } else {
            item.runWith(m_connection.get(), nullptr);
            announce(m_connection->takeUpdates());
        }
        item.finish();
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
        std::deque<std::shared_ptr<JobEnd>> rest;
        {
            std::lock_guard lock(m_mutex);
            m_ended = true;
            rest.swap(m_queue);
            m_queued = false;
        }
        for (const std::shared_ptr<JobEnd> &item : rest) {
            item->runWith(nullptr, error);
            item->finish();
        }
    }

    AppDatabase *m_owner;
    QString m_file;
    std::exception_ptr m_failure;
    sqlite3 *m_db = nullptr;
    std::unique_ptr<Connection> m_connection;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::shared_ptr<JobEnd>> m_queue;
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

namespace {

// The caller's look, one per thread that awaits jobs. The statements of one step of the
// application come one after the other, each awaited at once; when the thread has nothing else
// to do and its event loop is about to sleep, it looks for the end of the newest job it awaits
// for as long as that job is young, so the job's end finds it awake: its resumption, already
// queued by then, runs without a wake-up of this thread. A job that takes longer is waited for
// asleep, as before.
class CallerLook
{
public:
    static void awaiting(const std::shared_ptr<JobEnd> &end)
    {
        thread_local CallerLook look;
        look.watch(end);
    }

private:
    void watch(const std::shared_ptr<JobEnd> &end)
    {
        QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
        if (!dispatcher)
            return;
        if (m_dispatcher != dispatcher) {
            m_dispatcher = dispatcher;
            QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher, [this] { look(); });
        }
        m_newest = end;
    }

    void look()
    {
        const std::shared_ptr<JobEnd> end = std::exchange(m_newest, {}).lock();
        if (!end)
            return;
        const auto until = end->issued() + briefLook;
        // It lets the worker have the core, should the two share one.
        while (!end->hasEnded() && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
    }

    QPointer<QAbstractEventDispatcher> m_dispatcher;
    std::weak_ptr<JobEnd> m_newest;
};

} // namespace

JobEnd::JobEnd()
    : m_issued(std::chrono::steady_clock::now())
{ }

void JobEnd::runWith(Connection *, std::exception_ptr)
{ }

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

void JobEndAwait::await_suspend(std::coroutine_handle<> waiting)
{
    CallerLook::awaiting(end);
    end->await_suspend(waiting);
}

void JobEnd::resumeLater()
{
    // Queued also when the job had ended before it was awaited, so that it cannot overtake the
    // resumption of an earlier job that is still on its way.
    QMetaObject::invokeMethod(m_context, [waiting = m_waiting] { waiting.resume(); }, Qt::QueuedConnection);
}

void AppDatabase::post(std::shared_ptr<JobEnd> job)
{
    // After the close a worker that ran jobs lets them end first: the new job goes behind them.
    if (m_closed && !m_worker) {
        job->runWith(nullptr, std::make_exception_ptr(DbError(SQLITE_MISUSE, u"The database is closed."_s)));
        job->finish();
        return;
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
    m_worker->push(std::move(job));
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
    auto closing = std::make_shared<JobEnd>();
    m_worker->push(closing);
    co_await JobEndAwait {closing};
}

void AppDatabase::closeWithoutWaiting()
{
    if (m_closed)
        return;
    m_closed = true;
    if (m_worker)
        m_worker->push(std::make_shared<JobEnd>());
}

} // namespace varnel
