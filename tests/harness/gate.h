#pragma once
// A point that the test's coroutines wait at until the test opens it, so the test decides when a
// task ends (and can tell that it is waiting) instead of a timer deciding it.

#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QObject>

namespace testing_support {

class Gate : public QObject
{
    Q_OBJECT
public:
    // Resumes once the gate is open: at once when it already is, else on the loop's turn after
    // open(). The gate must outlive whoever waits at it.
    QCoro::Task<> pass()
    {
        if (m_open)
            co_return;
        ++m_arrived;
        co_await qCoro(this, &Gate::opened);
    }

    void open()
    {
        m_open = true;
        Q_EMIT opened();
    }

    // How many have waited at the gate while it was shut.
    [[nodiscard]] int arrived() const { return m_arrived; }

Q_SIGNALS:
    void opened();

private:
    bool m_open = false;
    int m_arrived = 0;
};

} // namespace testing_support
