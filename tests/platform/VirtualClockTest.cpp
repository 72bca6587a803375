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

TEST(VirtualClock, NewIntervalOfARunningTimerCountsFromNow)
{
    VirtualClock clock;
    std::vector<std::int64_t> fired;
    auto t = clock.createTimer();
    t->onTimeout = [&] {
        fired.push_back(clock.nowMs());
        if (fired.size() == 1)
            t->setInterval(100); // from inside its own tick
    };
    auto other = clock.createTimer();
    other->setSingleShot(true);
    other->onTimeout = [&] { t->setInterval(30); }; // from outside, mid-period
    t->start(1);
    clock.advance(250);
    EXPECT_EQ(fired, (std::vector<std::int64_t>{1, 101, 201}));
    other->start(10);
    clock.advance(10); // now 260; the pending 301 moves to 290
    clock.advance(40);
    EXPECT_EQ(fired, (std::vector<std::int64_t>{1, 101, 201, 290}));
    t->stop();
    t->setInterval(5); // a stopped timer stays stopped
    EXPECT_FALSE(t->isActive());
}

} // namespace
} // namespace zt
