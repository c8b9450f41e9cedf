#pragma once
// A clock that moves only when told and one-shot timers that fire only when told, for code that
// takes an injectable clock and timer factory (the cooldown manager and its owners).

#include "conversation/cooldown_manager.h"

#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace testing_support {

class FakeTimers
{
public:
    struct Pending {
        std::chrono::milliseconds wait;
        std::function<void()> action;
        bool cancelled = false;
    };

    qint64 now = 1'800'000'000;
    std::vector<std::shared_ptr<Pending>> made;

    [[nodiscard]] varnel::CooldownManager::Clock clock()
    {
        return [this] {
            return now;
        };
    }

    [[nodiscard]] varnel::CooldownManager::TimerFactory factory()
    {
        return [this](std::chrono::milliseconds wait, std::function<void()> action) {
            made.push_back(std::make_shared<Pending>(Pending {wait, std::move(action)}));
            return std::make_unique<Timer>(made.back());
        };
    }

    // The timers still pending, oldest first.
    [[nodiscard]] std::vector<std::shared_ptr<Pending>> pending() const
    {
        std::vector<std::shared_ptr<Pending>> result;
        std::copy_if(made.begin(), made.end(), std::back_inserter(result), [](const auto &t) { return !t->cancelled; });
        return result;
    }

    // Lets the newest pending timer run out: the clock moves on by its wait, then it fires.
    // False when no timer is pending.
    bool elapse()
    {
        const auto waiting = pending();
        if (waiting.empty())
            return false;
        const auto timer = waiting.back();
        now += std::chrono::duration_cast<std::chrono::seconds>(timer->wait).count();
        timer->action();
        return true;
    }

    // Moves the clock to the time and fires the pending timer, as a wake-up after a long sleep.
    bool jumpTo(qint64 time)
    {
        now = time;
        const auto waiting = pending();
        if (waiting.empty())
            return false;
        waiting.back()->action();
        return true;
    }

private:
    class Timer : public varnel::CooldownManager::Timer
    {
    public:
        explicit Timer(std::shared_ptr<Pending> pending)
            : m_pending(std::move(pending))
        { }
        ~Timer() override { m_pending->cancelled = true; }

    private:
        std::shared_ptr<Pending> m_pending;
    };
};

} // namespace testing_support
