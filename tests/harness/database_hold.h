#pragma once
// Keeps the database worker busy with a job of the test's until released, so whatever the code
// under test asks of the database meanwhile stays unanswered. A database that answers at once
// would let a read or a store land before the step a test means to look at.

#include "harness/async_helpers.h"

#include "data/app_database.h"

#include <QSemaphore>

#include <memory>

namespace testing_support {

class DatabaseHold
{
public:
    explicit DatabaseHold(varnel::AppDatabase &database)
        : m_gate(std::make_shared<QSemaphore>())
        , m_job(database.run([gate = m_gate](varnel::Connection &) { gate->acquire(); }))
    { }
    DatabaseHold(const DatabaseHold &) = delete;
    DatabaseHold &operator=(const DatabaseHold &) = delete;
    ~DatabaseHold() { release(); }

    // Lets the worker go on and waits until the held job has ended, so the jobs queued behind
    // it are next.
    void release()
    {
        if (m_released)
            return;
        m_released = true;
        m_gate->release();
        runTask(std::move(m_job));
    }

private:
    std::shared_ptr<QSemaphore> m_gate;
    QCoro::Task<> m_job;
    bool m_released = false;
};

} // namespace testing_support
