#include "platform/RealClock.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdint>

namespace zt {
namespace {

// A repeating timer keeps to its own schedule, start + k × interval. Qt's
// repeating timers reckon each period from the late wake-up of the one
// before, so a 1 ms tick runs about 14 % slow and stretches every wait the
// program counts in ticks. Here each period is a single shot aimed at the
// next point of the schedule; after a late tick the next one comes sooner.
class RealTimer final : public Timer {
public:
    RealTimer()
    {
        // Coarse timers may fire up to 5 % late, which would stretch every
        // step of an exchange.
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { fire(); });
    }
    void setInterval(int ms) override
    {
        m_intervalMs = std::max(0, ms);
        if (m_active)
            start();
    }
    int interval() const override { return m_intervalMs; }
    void setSingleShot(bool s) override { m_singleShot = s; }
    bool isSingleShot() const override { return m_singleShot; }
    void start() override
    {
        m_active = true;
        ++m_generation;
        m_since.start();
        m_periods = 1;
        m_timer.start(m_intervalMs);
    }
    void stop() override
    {
        m_active = false;
        ++m_generation;
        m_timer.stop();
    }
    bool isActive() const override { return m_active; }

private:
    void fire()
    {
        const std::uint64_t generation = m_generation;
        if (m_singleShot)
            m_active = false;
        // A copy: the callback may replace the handler while it runs.
        if (auto cb = onTimeout)
            cb();
        // Stopped, restarted or re-timed from inside the callback: that
        // call has already decided what comes next.
        if (generation != m_generation || !m_active)
            return;
        ++m_periods;
        const std::int64_t periodNs = std::int64_t(m_intervalMs) * 1000000;
        std::int64_t leftNs = m_periods * periodNs - m_since.nsecsElapsed();
        if (leftNs <= -periodNs) {
            // Held up for more than a period (a modal loop, a busy
            // machine): a burst of ticks would cut short every wait counted
            // in them, so the schedule starts again from here.
            m_since.start();
            m_periods = 1;
            leftNs = periodNs;
        }
        // Rounded up: never before its point of the schedule.
        const int waitMs = leftNs <= 0 ? 0 : int((leftNs + 999999) / 1000000);
        m_timer.start(waitMs);
    }

    QTimer m_timer;
    QElapsedTimer m_since;
    int m_intervalMs = 0;
    bool m_singleShot = false;
    bool m_active = false;
    std::int64_t m_periods = 0;
    std::uint64_t m_generation = 0;
};

} // namespace

RealClock::RealClock() { m_elapsed.start(); }

std::unique_ptr<Timer> RealClock::createTimer() { return std::make_unique<RealTimer>(); }

QDateTime RealClock::now() const { return QDateTime::currentDateTime(); }

double RealClock::elapsedMs() const { return double(m_elapsed.nsecsElapsed()) / 1e6; }

} // namespace zt
