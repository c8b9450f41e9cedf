// Temporaries made inside a co_await expression are destroyed exactly once, after the awaited
// task is over. The coroutines here hand lambdas with captures and other temporaries to co_await
// freely; a compiler that destroys them twice (g++ before 13 does) turns each into a
// use-after-free.

#include "harness/async_helpers.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <set>

using namespace std::chrono_literals;

namespace {

// Counts its copies, and notes a destruction of a copy that is not alive.
struct Counted {
    static inline std::set<const Counted *> alive;
    static inline int constructed = 0;
    static inline int destroyed = 0;
    static inline int destroyedDead = 0;
    static inline int usedDead = 0;

    int value;

    explicit Counted(int v)
        : value(v)
    {
        made();
    }
    Counted(const Counted &other)
        : value(other.value)
    {
        made();
    }
    Counted(Counted &&other) noexcept
        : value(other.value)
    {
        made();
    }
    Counted &operator=(const Counted &) = delete;
    ~Counted()
    {
        ++destroyed;
        if (alive.erase(this) == 0)
            ++destroyedDead;
    }

    [[nodiscard]] int read() const
    {
        if (!alive.contains(this))
            ++usedDead;
        return value;
    }

    static void reset()
    {
        alive.clear();
        constructed = destroyed = destroyedDead = usedDead = 0;
    }

private:
    void made()
    {
        ++constructed;
        alive.insert(this);
    }
};

QCoro::Task<> pause()
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(1ms);
    co_await timer;
}

// Calls the function only after a real wait, so the closure must live across a suspension.
template<typename F>
QCoro::Task<int> callLater(F function)
{
    co_await pause();
    co_return function();
}

QCoro::Task<int> readLater(Counted counted)
{
    co_await pause();
    co_return counted.read();
}

QCoro::Task<int> awaitTemporaries()
{
    const Counted outside(100);
    int total = co_await callLater([a = Counted(1), b = Counted(2)] { return a.read() + b.read(); });
    total += co_await callLater([c = Counted(3), &outside] { return c.read() + outside.read(); });
    total += co_await readLater(Counted(4));
    // Two awaits, and their temporaries, in one expression.
    total += co_await callLater([d = Counted(5)] { return d.read(); }) + co_await readLater(Counted(6));
    co_return total;
}

TEST(CoroutineTemporaries, AreDestroyedOnceAfterTheAwaitedTaskIsOver)
{
    Counted::reset();
    EXPECT_EQ(testing_support::runTask(awaitTemporaries()), 1 + 2 + 3 + 100 + 4 + 5 + 6);
    EXPECT_EQ(Counted::usedDead, 0);
    EXPECT_EQ(Counted::destroyedDead, 0);
    EXPECT_TRUE(Counted::alive.empty());
    EXPECT_EQ(Counted::destroyed, Counted::constructed);
    EXPECT_GE(Counted::constructed, 7);
}

} // namespace
