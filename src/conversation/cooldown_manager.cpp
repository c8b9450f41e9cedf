/*
 * Tracks keys with reset times in seconds and calls back each key once its time has passed,
 * keeping at most one timer aimed at the earliest reset and capped at maxWait. track and clear
 * edit the list and re-arm through _schedule, which drops the old timer before making one whose
 * action runs check. The clock and the timer come from injected functions; dispose and a shared
 * alive flag stop the callbacks once the manager is finished or destroyed.
 */
#include "conversation/cooldown_manager.h"

#include <QDateTime>
#include <QTimer>

#include <algorithm>

namespace varnel {

namespace {

class QtTimer : public CooldownManager::Timer
{
public:
    QtTimer(std::chrono::milliseconds wait, std::function<void()> action)
        : m_timer(new QTimer)
    {
        m_timer->setSingleShot(true);
        // The QTimer is its own context object, so the connection goes away with it.
        QObject::connect(m_timer, &QTimer::timeout, m_timer, std::move(action));
        m_timer->start(wait);
    }

    ~QtTimer() override
    {
        // The manager replaces its timer from inside the timer's own timeout, so the QTimer may
        // still be emitting: stop it now and let the event loop delete it.
        m_timer->stop();
        QObject::disconnect(m_timer, nullptr, nullptr, nullptr);
        m_timer->deleteLater();
    }

private:
    QTimer *m_timer;
};

} // namespace

CooldownManager::CooldownManager(ExpiredCallback onExpired, Clock clock, TimerFactory timerFactory)
    : m_onExpired(std::move(onExpired))
    , m_clock(std::move(clock))
    , m_timerFactory(std::move(timerFactory))
{ }

// Setting the shared flag lets a check() that is still running callbacks stop after the one that
// destroyed the manager.
CooldownManager::~CooldownManager()
{
    *m_alive = false;
}

CooldownManager::Clock CooldownManager::systemClock()
{
    return [] {
        return QDateTime::currentSecsSinceEpoch();
    };
}

CooldownManager::TimerFactory CooldownManager::qtTimerFactory()
{
    return [](std::chrono::milliseconds wait, std::function<void()> action) -> std::unique_ptr<Timer> {
        return std::make_unique<QtTimer>(wait, std::move(action));
    };
}

void CooldownManager::track(const QString &key, qint64 resetAt)
{
    if (m_disposed)
        return;
    const auto it
        = std::find_if(m_resets.begin(), m_resets.end(), [&](const auto &entry) { return entry.first == key; });
    // Updating in place keeps the key's first-tracked position, which fixes its place in the
    // callback order.
    if (it != m_resets.end())
        it->second = resetAt;
    else
        m_resets.emplace_back(key, resetAt);
    // check rather than _schedule, so a time already reached fires within this call.
    check();
}

void CooldownManager::clear(const QString &key)
{
    if (m_disposed)
        return;
    const auto it
        = std::find_if(m_resets.begin(), m_resets.end(), [&](const auto &entry) { return entry.first == key; });
    if (it == m_resets.end())
        return;
    m_resets.erase(it);
    _schedule();
}

void CooldownManager::check()
{
    if (m_disposed)
        return;
    const qint64 now = m_clock();
    // Collected first: the callbacks may track and clear keys.
    std::vector<QString> due;
    std::erase_if(m_resets, [&](const auto &entry) {
        // A key is due at or before now: with now at 100, a reset of 100 fires and one of 101
        // waits.
        if (entry.second > now)
            return false;
        due.push_back(entry.first);
        return true;
    });
    // Re-armed before any callback runs, so the timer covers only the keys still waiting; a
    // callback that tracks or clears a key re-arms again itself.
    _schedule();
    const std::shared_ptr<bool> alive = m_alive;
    for (const QString &key : due) {
        if (!*alive || m_disposed)
            return;
        m_onExpired(key);
    }
}

void CooldownManager::dispose()
{
    m_disposed = true;
    m_timer.reset();
    m_resets.clear();
}

bool CooldownManager::isTracking(const QString &key) const
{
    return std::any_of(m_resets.begin(), m_resets.end(), [&](const auto &entry) { return entry.first == key; });
}

void CooldownManager::_schedule()
{
    m_timer.reset();
    if (m_resets.empty() || m_disposed)
        return;
    const auto earliest = std::min_element(
        m_resets.begin(), m_resets.end(), [](const auto &a, const auto &b) { return a.second < b.second; });
    // Compared in seconds first: a reset years away must not overflow the milliseconds.
    const qint64 maxSeconds = std::chrono::duration_cast<std::chrono::seconds>(maxWait).count();
    // With now at 1000, a reset at 1030 waits 30 seconds, one at 990 waits 0, and one at 5000
    // waits 60, after which check re-arms for the rest.
    const qint64 waitSeconds = std::clamp<qint64>(earliest->second - m_clock(), 0, maxSeconds);
    m_timer = m_timerFactory(std::chrono::seconds(waitSeconds), [this] { check(); });
}

} // namespace varnel
