#pragma once
// Watches the reset times of limit keys and calls back once for each key whose time has come.
// It keeps at most one timer, set to the earliest reset but never longer than a minute, so a
// clock that jumps (sleep, a changed time zone) is noticed within that minute.

#include <QString>
#include <QtGlobal>

#include <chrono>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace varnel {

class CooldownManager
{
public:
    // A pending one-shot wake-up; destroying it cancels it.
    class Timer
    {
    public:
        virtual ~Timer() = default;
    };

    using ExpiredCallback = std::function<void(const QString &key)>;
    // The current time in seconds since 1970.
    using Clock = std::function<qint64()>;
    using TimerFactory
        = std::function<std::unique_ptr<Timer>(std::chrono::milliseconds wait, std::function<void()> action)>;

    static constexpr std::chrono::milliseconds maxWait {std::chrono::seconds(60)};

    explicit CooldownManager(
        ExpiredCallback onExpired, Clock clock = systemClock(), TimerFactory timerFactory = qtTimerFactory());
    ~CooldownManager();

    CooldownManager(const CooldownManager &) = delete;
    CooldownManager &operator=(const CooldownManager &) = delete;

    // Watches the key until the time (replacing an earlier time of the key); a time already
    // reached calls back at once, within this call.
    void track(const QString &key, qint64 resetAt);
    void clear(const QString &key);
    // Calls back every key that is due, in the order the keys were first tracked, and re-arms.
    void check();
    // Stops for good: no timer, no keys, no callbacks.
    void dispose();

    [[nodiscard]] bool isTracking(const QString &key) const;
    [[nodiscard]] bool isArmed() const { return m_timer != nullptr; }

    [[nodiscard]] static Clock systemClock();
    // One-shot QTimers on the current thread's event loop.
    [[nodiscard]] static TimerFactory qtTimerFactory();

private:
    void _schedule();

    ExpiredCallback m_onExpired;
    Clock m_clock;
    TimerFactory m_timerFactory;
    std::vector<std::pair<QString, qint64>> m_resets;
    std::unique_ptr<Timer> m_timer;
    bool m_disposed = false;
    // Lets check() notice that a callback destroyed the manager.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace varnel
