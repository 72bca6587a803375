#include "platform/RealClock.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <vector>

namespace zt {
namespace {

// Runs the event loop until `done` or 5 s, whichever comes first.
template <typename Done>
bool spin(Done done)
{
    QElapsedTimer guard;
    guard.start();
    while (!done() && guard.elapsed() < 5000)
        QEventLoop().processEvents(QEventLoop::WaitForMoreEvents, 10);
    return done();
}

TEST(RealClock, RepeatingTicksNeverComeBeforeTheirPointOfTheSchedule)
{
    RealClock clock;
    auto t = clock.createTimer();
    QElapsedTimer since;
    std::vector<double> at;
    t->onTimeout = [&] { at.push_back(double(since.nsecsElapsed()) / 1e6); };
    since.start();
    t->start(2);
    ASSERT_TRUE(spin([&] { return at.size() >= 40; }));
    t->stop();
    for (std::size_t k = 0; k < at.size(); ++k)
        EXPECT_GE(at[k], 2.0 * double(k + 1)) << "tick " << k + 1;
}

TEST(RealClock, AHeldUpTimerStartsItsScheduleAgainInsteadOfBursting)
{
    RealClock clock;
    auto t = clock.createTimer();
    QElapsedTimer since;
    std::vector<double> at;
    t->onTimeout = [&] {
        at.push_back(double(since.nsecsElapsed()) / 1e6);
        if (at.size() == 1)
            QThread::msleep(40); // ten periods held up
    };
    since.start();
    t->start(4);
    ASSERT_TRUE(spin([&] { return at.size() >= 3; }));
    t->stop();
    // The ticks after the hold-up keep a schedule that starts when it ended:
    // one and two whole periods after it, never a burst to catch up.
    EXPECT_GE(at[1] - at[0], 40.0 + 4.0);
    EXPECT_GE(at[2] - at[0], 40.0 + 8.0);
}

TEST(RealClock, CallbacksMayStopRetimeOrReArmTheirOwnTimer)
{
    RealClock clock;
    auto stopper = clock.createTimer();
    auto retimed = clock.createTimer();
    auto oneShot = clock.createTimer();
    int stops = 0;
    std::vector<int> intervals;
    int shots = 0;
    bool activeInside = true;
    stopper->onTimeout = [&] {
        ++stops;
        stopper->stop();
    };
    retimed->onTimeout = [&] {
        intervals.push_back(retimed->interval());
        if (intervals.size() == 1)
            retimed->setInterval(3);
        else if (intervals.size() == 3)
            retimed->stop();
    };
    oneShot->setSingleShot(true);
    oneShot->onTimeout = [&] {
        activeInside = oneShot->isActive();
        if (++shots < 3)
            oneShot->start(1);
    };
    stopper->start(1);
    retimed->start(1);
    oneShot->start(1);
    ASSERT_TRUE(spin([&] { return intervals.size() >= 3 && shots >= 3; }));
    // Time for any tick that should not come.
    QElapsedTimer settle;
    settle.start();
    spin([&] { return settle.elapsed() >= 20; });
    EXPECT_EQ(stops, 1);
    EXPECT_FALSE(stopper->isActive());
    EXPECT_EQ(intervals, (std::vector<int>{1, 3, 3}));
    EXPECT_FALSE(retimed->isActive());
    EXPECT_EQ(shots, 3);
    EXPECT_FALSE(activeInside);
    EXPECT_FALSE(oneShot->isActive());
}

} // namespace
} // namespace zt
