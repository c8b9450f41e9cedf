#include "data/live_query.h"

#include "support/guard.h"
#include "support/spawn.h"

namespace varnel {

LiveQuery::LiveQuery(AppDatabase *db, QSet<QString> tables, Job job, ErrorListener onError)
    : m_db(db)
    , m_tables(std::move(tables))
    , m_job(std::move(job))
    , m_onError(std::move(onError))
{
    connect(db, &AppDatabase::tablesChanged, this, [this](const QSet<QString> &changed) {
        if (changed.intersects(m_tables))
            refresh();
    });
    refresh();
}

void LiveQuery::refresh()
{
    if (m_running) {
        // One run at a time; a change during a run asks for one more run after it.
        m_dirty = true;
        return;
    }
    m_running = true;
    spawn(runUntilClean());
}

QCoro::Task<> LiveQuery::runUntilClean()
{
    const Guard guard(this);
    do {
        m_dirty = false;
        if (!m_db)
            break;
        std::function<void()> deliver;
        std::exception_ptr error;
        try {
            deliver = co_await m_db->run(m_job);
        } catch (...) {
            error = std::current_exception();
        }
        if (!guard)
            co_return;
        if (error) {
            if (m_onError)
                m_onError(error);
        } else {
            deliver();
        }
        // The listener may have dropped the handle.
        if (!guard)
            co_return;
    } while (m_dirty);
    m_running = false;
}

} // namespace varnel
