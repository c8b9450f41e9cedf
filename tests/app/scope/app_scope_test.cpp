/*
 * Tests AppScope, which builds shared instances from providers and families on first read or
 * watch. It records what each factory watches or listens to and rebuilds dependants when watched
 * state changes. Instances are disposed by their Disposal rule or when the scope closes. Factories
 * note builds and disposals in the global g_log, which SetUp resets, so tests compare events in
 * order. The asynchronous tests wrap coroutine factories with asyncProvider and wait on real
 * timers and the event loop.
 */
#include "app/scope/app_scope.h"
#include "app/scope/async_value.h"

#include "harness/async_helpers.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace varnel;
using namespace std::chrono_literals;

namespace {

struct Pair {
    int first = 0;
    int second = 0;
};

class PairState : public StateHolder<Pair>
{
public:
    // Each setter replaces the whole Pair and keeps the other field, so every call is one state
    // change.
    void setFirst(int value) { setState({value, state().second}); }
    void setSecond(int value) { setState({state().first, value}); }
};

// What the factories did, for the tests to look at.
struct Log {
    QStringList events;
    int builds = 0;
};
// Global because the file-scope factories capture nothing; it is reset before each test.
Log g_log;

struct Value {
    int number;
};

const Provider<PairState> pairProvider {"pair", [](const Ref &) {
                                            return std::make_shared<PairState>();
                                        }};

const Provider<Value> sumProvider {"sum", [](const Ref &ref) {
                                       // Watches the whole pair, so any change rebuilds the sum
                                       // and disposes the old instance.
                                       const auto pair = ref.watch(pairProvider);
                                       ++g_log.builds;
                                       ref.onDispose([] { g_log.events << "sum disposed"; });
                                       return std::make_shared<Value>(
                                           Value {pair->state().first + pair->state().second});
                                   }};

const Provider<Value> firstOnlyProvider {"firstOnly", [](const Ref &ref) {
                                             // Watches only the selected first field, so a change
                                             // to second does not rebuild.
                                             const auto pair = ref.watch(
                                                 pairProvider, [](const PairState &p) { return p.state().first; });
                                             ++g_log.builds;
                                             return std::make_shared<Value>(Value {pair->state().first});
                                         }};

const Provider<Value> unwatchedProvider {"unwatched",
    [](const Ref &ref) {
        ref.onDispose([] { g_log.events << "unwatched disposed"; });
        return std::make_shared<Value>(Value {1});
    },
    Disposal::whenUnwatched};

const Family<Value, QString> lengthFamily {"length",
    [](const Ref &ref, const QString &key) {
        ref.onDispose([key] { g_log.events << key + " disposed"; });
        // One instance per key, holding the key's length.
        return std::make_shared<Value>(Value {int(key.size())});
    },
    Disposal::whenUnwatched};

// Holds its own keep-alive link, as a container with running work does.
struct Holder {
    // Keeps the instance alive after its last watch until the link is released.
    KeepAliveLink link;
};
const Provider<Holder> holderProvider {"holder",
    [](const Ref &ref) {
        ref.onDispose([] { g_log.events << "holder disposed"; });
        return std::make_shared<Holder>(Holder {ref.keepAlive()});
    },
    Disposal::whenUnwatched};

class AppScopeTest : public ::testing::Test
{
protected:
    void SetUp() override { g_log = {}; }
    AppScope scope;
};

} // namespace

TEST_F(AppScopeTest, AContainerIsMadeOnFirstUseAndShared)
{
    EXPECT_FALSE(scope.exists(sumProvider));
    const auto first = scope.read(sumProvider);
    const auto second = scope.read(sumProvider);
    // Both reads return the same shared instance, built once.
    EXPECT_EQ(first, second);
    EXPECT_EQ(g_log.builds, 1);
    // What it watches was made along with it.
    EXPECT_TRUE(scope.exists(pairProvider));
}

TEST_F(AppScopeTest, AFamilyMakesOneInstancePerKey)
{
    const auto watchA = scope.watch(lengthFamily, QStringLiteral("ab"));
    const auto watchB = scope.watch(lengthFamily, QStringLiteral("abc"));
    EXPECT_NE(watchA.get(), watchB.get());
    EXPECT_EQ(watchA->number, 2);
    EXPECT_EQ(watchB->number, 3);
    EXPECT_EQ(scope.read(lengthFamily, QStringLiteral("ab")), watchA.get());
}

TEST_F(AppScopeTest, InvalidatingAFamilyRebuildsEveryInstanceItHasAndMakesNone)
{
    const auto watchA = scope.watch(lengthFamily, QStringLiteral("ab"));
    const auto watchB = scope.watch(lengthFamily, QStringLiteral("abc"));
    const Value *oldA = watchA.get().get();
    const Value *oldB = watchB.get().get();

    // Rebuilds every existing key, disposing "ab" then "abc", and creates no new key.
    scope.invalidateAll(lengthFamily);

    EXPECT_NE(watchA.get().get(), oldA);
    EXPECT_NE(watchB.get().get(), oldB);
    EXPECT_EQ(watchB->number, 3);
    EXPECT_EQ(g_log.events, (QStringList {"ab disposed", "abc disposed"}));
    EXPECT_FALSE(scope.exists(lengthFamily, QStringLiteral("abcd")));
}

TEST_F(AppScopeTest, AWatchedContainerIsRebuiltWhenWhatItWatchesChanges)
{
    int notified = 0;
    // The callback runs on each rebuild of the watched sum.
    auto sum = scope.watch(sumProvider, [&] { ++notified; });
    const auto before = sum.get();
    scope.read(pairProvider)->setFirst(2);
    scope.read(pairProvider)->setSecond(3);
    EXPECT_EQ(sum->number, 5);
    EXPECT_NE(sum.get(), before);
    EXPECT_EQ(before->number, 0) << "holders of the old instance keep it";
    // Three builds: the first one plus one per setter call.
    EXPECT_EQ(g_log.builds, 3);
    EXPECT_EQ(notified, 2);
    EXPECT_EQ(g_log.events, (QStringList {"sum disposed", "sum disposed"}));
}

TEST_F(AppScopeTest, ASelectiveWatchRebuildsOnlyForTheSelectedPart)
{
    auto first = scope.watch(firstOnlyProvider);
    const auto pair = scope.read(pairProvider);
    // Only second changed, so no rebuild happens.
    pair->setSecond(7);
    EXPECT_EQ(g_log.builds, 1);
    pair->setFirst(4);
    EXPECT_EQ(g_log.builds, 2);
    EXPECT_EQ(first->number, 4);
    pair->setFirst(4);
    EXPECT_EQ(g_log.builds, 2) << "the same value again is no change";
}

TEST_F(AppScopeTest, AnUnwatchedContainerGoesWithItsLastWatchUnlessKeptAlive)
{
    auto one = scope.watch(lengthFamily, QStringLiteral("x"));
    auto two = scope.watch(lengthFamily, QStringLiteral("x"));
    // The second watch still holds the instance.
    one.release();
    EXPECT_TRUE(scope.exists(lengthFamily, QStringLiteral("x")));
    two.release();
    EXPECT_FALSE(scope.exists(lengthFamily, QStringLiteral("x")));
    EXPECT_EQ(g_log.events, QStringList {"x disposed"});

    auto watch = scope.watch(holderProvider);
    const auto holder = watch.get();
    watch.release();
    EXPECT_TRUE(scope.exists(holderProvider)) << "its keep-alive link holds it";
    // Releasing the last hold disposes it at once.
    holder->link.release();
    EXPECT_FALSE(scope.exists(holderProvider));
    EXPECT_EQ(g_log.events, (QStringList {"x disposed", "holder disposed"}));
}

TEST_F(AppScopeTest, AContainerOnlyReadGoesOnceTheEventLoopRunsUnlessWatchedMeanwhile)
{
    // A read without a watch leaves an instance that goes once the event loop runs queued calls.
    scope.read(unwatchedProvider);
    ASSERT_TRUE(testing_support::letQueuedCallsRun());
    EXPECT_FALSE(scope.exists(unwatchedProvider));

    scope.read(unwatchedProvider);
    // A watch taken before the queued disposal runs keeps the instance.
    auto watch = scope.watch(unwatchedProvider);
    ASSERT_TRUE(testing_support::letQueuedCallsRun());
    EXPECT_TRUE(scope.exists(unwatchedProvider));
}

TEST_F(AppScopeTest, ContainersKeptForTheRunStayWhenUnwatched)
{
    // sumProvider sets no Disposal rule, so it stays after its watch is released.
    auto watch = scope.watch(sumProvider);
    watch.release();
    ASSERT_TRUE(testing_support::letQueuedCallsRun());
    EXPECT_TRUE(scope.exists(sumProvider));
}

TEST_F(AppScopeTest, ListeningCallsBackWithoutRebuilding)
{
    int heard = 0;
    const Provider<Value> listener {"listener", [&](const Ref &ref) {
                                        // A listener's callback runs on each change without
                                        // rebuilding the listener.
                                        ref.listen(pairProvider, [&] { ++heard; });
                                        ++g_log.builds;
                                        return std::make_shared<Value>(Value {0});
                                    }};
    const auto instance = scope.read(listener);
    scope.read(pairProvider)->setFirst(1);
    scope.read(pairProvider)->setFirst(2);
    EXPECT_EQ(heard, 2);
    EXPECT_EQ(g_log.builds, 1);
    EXPECT_EQ(scope.read(listener), instance);
}

TEST_F(AppScopeTest, AnOverrideReplacesTheFactoryInThisScopeOnly)
{
    // 40 + 2 gives the sum 42 here; another scope still builds the default pair and gets 0.
    scope.override(pairProvider, [](const Ref &) {
        auto pair = std::make_shared<PairState>();
        pair->setFirst(40);
        pair->setSecond(2);
        return pair;
    });
    EXPECT_EQ(scope.read(sumProvider)->number, 42);
    AppScope other;
    EXPECT_EQ(other.read(sumProvider)->number, 0);
}

TEST_F(AppScopeTest, ClosingTheScopeDisposesEachContainerBeforeWhatItWasMadeFrom)
{
    {
        // Closed at the end of the block, disposing top before base.
        AppScope local;
        const Provider<Value> base {"base", [](const Ref &ref) {
                                        ref.onDispose([] { g_log.events << "base"; });
                                        return std::make_shared<Value>(Value {1});
                                    }};
        const Provider<Value> top {"top", [&](const Ref &ref) {
                                       ref.onDispose([] { g_log.events << "top"; });
                                       return std::make_shared<Value>(Value {ref.watch(base)->number + 1});
                                   }};
        local.read(base);
        auto watch = local.watch(top);
        EXPECT_EQ(watch->number, 2);
    }
    EXPECT_EQ(g_log.events, (QStringList {"top", "base"}));
}

TEST_F(AppScopeTest, AFactoryThatThrowsLeavesNothingBehindAndIsTriedAgain)
{
    int attempts = 0;
    const Provider<Value> flaky {"flaky", [&](const Ref &) {
                                     // The first attempt throws and nothing is stored; the next
                                     // read builds again and gets 2.
                                     if (++attempts == 1)
                                         throw std::runtime_error("not yet");
                                     return std::make_shared<Value>(Value {attempts});
                                 }};
    EXPECT_THROW(scope.read(flaky), std::runtime_error);
    EXPECT_FALSE(scope.exists(flaky));
    EXPECT_EQ(scope.read(flaky)->number, 2);
}

namespace {

QCoro::Task<int> later(int value, bool fail)
{
    QTimer timer;
    timer.setSingleShot(true);
    // A real 5 ms timer, so tests must spin the event loop.
    timer.start(5ms);
    co_await timer;
    if (fail)
        throw std::runtime_error("no luck");
    co_return value;
}

} // namespace

TEST_F(AppScopeTest, AnAsynchronousValueLoadsThenHoldsItsValueOrError)
{
    const auto good = asyncProvider<int>("good", [](const Ref &) { return later(7, false); });
    const auto bad = asyncProvider<int>("bad", [](const Ref &) { return later(0, true); });
    auto value = scope.watch(good);
    auto failure = scope.watch(bad);
    EXPECT_TRUE(value->isLoading());
    ASSERT_TRUE(testing_support::spinUntil([&] { return !value->isLoading() && !failure->isLoading(); }));
    EXPECT_EQ(value->value(), 7);
    EXPECT_EQ(failure->status(), AsyncValueState::Status::error);
    // The error holds the thrown exception's message.
    EXPECT_EQ(failure->error(), "no luck");
    EXPECT_EQ(failure->value(), std::nullopt);
}

TEST_F(AppScopeTest, AnAsynchronousValueRebuiltWhileLoadingDropsTheOlderLoad)
{
    const auto doubled = asyncProvider<int>(
        "doubled", [](const Ref &ref) { return later(ref.watch(pairProvider)->state().first * 2, false); });
    auto watch = scope.watch(doubled);
    // Kept to show the replaced instance never finishes.
    const auto stale = watch.get();
    scope.read(pairProvider)->setFirst(5);
    ASSERT_TRUE(testing_support::spinUntil([&] { return !watch->isLoading(); }));
    // The older build's wait began first, so it is over by the time a wait as long begun now is.
    ASSERT_TRUE(testing_support::letTimersRun(5ms));
    ASSERT_TRUE(testing_support::letQueuedCallsRun());
    EXPECT_EQ(watch->value(), 10);
    EXPECT_TRUE(stale->isLoading()) << "the replaced build's result went nowhere";
}
