/*
 * Checks that a Guard on a QObject converts to true and returns the object while it lives, and
 * gives false and null once the object is destroyed. The tests also expect an object with alive()
 * to fail its guard as soon as alive() turns false.
 */
#include "support/guard.h"

#include <QObject>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Stands in for a state container: it can end (its build disposed) before it is destroyed.
class Ending : public QObject
{
public:
    // The second test relies on this turning false while the object still exists.
    [[nodiscard]] bool alive() const { return !m_ended; }
    void end() { m_ended = true; }

private:
    bool m_ended = false;
};

} // namespace

using varnel::Guard;

TEST(Guard, HoldsWhileTheObjectLivesAndFailsOnceItIsDestroyed)
{
    auto object = std::make_unique<QObject>();
    const Guard guard(object.get());
    EXPECT_TRUE(guard);
    EXPECT_EQ(guard.get(), object.get());
    object.reset();
    EXPECT_FALSE(guard);
    EXPECT_EQ(guard.get(), nullptr);
}

TEST(Guard, AnObjectThatEndedFailsItsGuardBeforeItIsDestroyed)
{
    auto object = std::make_unique<Ending>();
    const Guard guard(object.get());
    EXPECT_TRUE(guard);
    object->end();
    EXPECT_FALSE(guard);
    object.reset();
    EXPECT_FALSE(guard);
}
