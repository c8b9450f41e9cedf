#pragma once
// A watched select: while the handle lives, the query runs once at once and again after every
// committed write that touched one of its tables, and each result reaches the listener on the
// handle's thread. Destroying the handle ends the stream; no listener call follows.

#include "data/app_database.h"

#include <QObject>
#include <QPointer>
#include <QSet>

#include <functional>
#include <memory>

namespace varnel {

class LiveQuery : public QObject
{
    Q_OBJECT
public:
    // job runs on the worker and returns what to deliver on this thread.
    using Job = std::function<std::function<void()>(Connection &)>;
    using ErrorListener = std::function<void(std::exception_ptr)>;

    LiveQuery(AppDatabase *db, QSet<QString> tables, Job job, ErrorListener onError);

private:
    void refresh();
    QCoro::Task<> runUntilClean();

    QPointer<AppDatabase> m_db;
    QSet<QString> m_tables;
    Job m_job;
    ErrorListener m_onError;
    bool m_running = false;
    bool m_dirty = false;
};

// Watches query over tables. onError receives the database error of a run; the stream goes
// on and runs again at the next change.
template<typename T>
std::unique_ptr<LiveQuery> watchQuery(AppDatabase &db, QSet<QString> tables, std::function<T(Connection &)> query,
    std::function<void(T)> onValue, LiveQuery::ErrorListener onError = {})
{
    LiveQuery::Job job = [query = std::move(query), onValue = std::move(onValue)](Connection &c) {
        auto value = std::make_shared<T>(query(c));
        return std::function<void()>([onValue, value] { onValue(std::move(*value)); });
    };
    return std::make_unique<LiveQuery>(&db, std::move(tables), std::move(job), std::move(onError));
}

} // namespace varnel
