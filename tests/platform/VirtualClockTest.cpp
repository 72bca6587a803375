#include "platform/VirtualClock.h"

#include <gtest/gtest.h>

#include <vector>

namespace zt {
namespace {

TEST(VirtualClock, FiresInTimeOrderAndRepeats)
{
    VirtualClock clock;
    std::vector<std::pair<char, std::int64_t>> fired;
    auto a = clock.createTimer();
    auto b = clock.createTimer();
    a->onTimeout = [&] { fired.push_back({'a', clock.nowMs()}); };
    b->onTimeout = [&] { fired.push_back({'b', clock.nowMs()}); };
    a->start(100);
    b->setSingleShot(true);
    b->start(150);
    clock.advance(300);
    const std::vector<std::pair<char, std::int64_t>> expected{{'a', 100}, {'b', 150}, {'a', 200}, {'a', 300}};
    EXPECT_EQ(fired, expected);
    EXPECT_EQ(clock.nowMs(), 300);
    EXPECT_TRUE(a->isActive());
    EXPECT_FALSE(b->isActive());
}

TEST(VirtualClock, StopRestartAndDestroyInsideCallback)
{
    VirtualClock clock;
    int count = 0;
    auto t = clock.createTimer();
    t->setSingleShot(true);
    t->onTimeout = [&] {
        ++count;
        if (count < 3)
            t->start(45); // a one-shot re-armed by its own step
    };
    t->start(45);
    clock.advance(1000);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(clock.activeTimers(), 0u);

    auto u = clock.createTimer();
    u->onTimeout = [&] { u.reset(); };
    u->start(10);
    clock.advance(100);
    EXPECT_EQ(u, nullptr);
}

TEST(VirtualClock, RunUntilStopsAtConditionOrLimit)
{
    VirtualClock clock;
    int ticks = 0;
    auto t = clock.createTimer();
    t->onTimeout = [&] { ++ticks; };
    t->start(50);
    EXPECT_TRUE(clock.runUntil([&] { return ticks == 4; }, 10000));
    EXPECT_EQ(clock.nowMs(), 200);
    EXPECT_FALSE(clock.runUntil([] { return false; }, 1000));
    EXPECT_EQ(clock.nowMs(), 1200);
    const QDateTime before = clock.now();
    clock.setWallClock(before.addSecs(-500));
    EXPECT_EQ(clock.now().secsTo(before), 500);
}

} // namespace
} // namespace zt
