#include "platform/VirtualClock.h"

#include <algorithm>

namespace zt {

class VirtualClock::VTimer final : public Timer {
public:
    explicit VTimer(VirtualClock* clock) : m_clock(clock) {}
    ~VTimer() override
    {
        if (m_clock)
            m_clock->disarm(this);
    }
    void setInterval(int ms) override
    {
        m_interval = std::max(0, ms);
        // A running timer starts its new interval from now, as a QTimer does.
        if (m_armed)
            start();
    }
    int interval() const override { return m_interval; }
    void setSingleShot(bool s) override { m_singleShot = s; }
    bool isSingleShot() const override { return m_singleShot; }
    void start() override
    {
        if (!m_clock)
            return;
        m_clock->disarm(this);
        m_clock->arm(this);
    }
    void stop() override
    {
        if (m_clock)
            m_clock->disarm(this);
    }
    bool isActive() const override { return m_armed; }

    VirtualClock* m_clock;
    int m_interval = 0;
    bool m_singleShot = false;
    bool m_armed = false;
    Key m_key{};
};

VirtualClock::VirtualClock(QDateTime start) : m_start(std::move(start)) {}

VirtualClock::~VirtualClock()
{
    // Timers may outlive the clock in a test teardown; cut them loose.
    for (auto& [key, t] : m_queue) {
        t->m_armed = false;
        t->m_clock = nullptr;
    }
}

std::unique_ptr<Timer> VirtualClock::createTimer() { return std::make_unique<VTimer>(this); }

QDateTime VirtualClock::now() const { return m_start.addMSecs(m_nowMs + m_wallOffsetMs); }

void VirtualClock::setWallClock(const QDateTime& t) { m_wallOffsetMs = m_start.msecsTo(t) - m_nowMs; }

void VirtualClock::arm(VTimer* t)
{
    t->m_key = Key{m_nowMs + t->m_interval, m_seq++};
    t->m_armed = true;
    m_queue.emplace(t->m_key, t);
}

void VirtualClock::disarm(VTimer* t)
{
    if (!t->m_armed)
        return;
    m_queue.erase(t->m_key);
    t->m_armed = false;
}

bool VirtualClock::fireNext(std::int64_t until)
{
    if (m_queue.empty())
        return false;
    auto it = m_queue.begin();
    if (it->first.due > until)
        return false;
    VTimer* t = it->second;
    m_nowMs = std::max(m_nowMs, it->first.due);
    m_queue.erase(it);
    t->m_armed = false;
    if (!t->m_singleShot)
        arm(t);
    // Copy: the callback may replace or destroy the timer's handler.
    auto cb = t->onTimeout;
    if (cb)
        cb();
    return true;
}

void VirtualClock::advance(std::int64_t ms)
{
    const std::int64_t until = m_nowMs + ms;
    while (fireNext(until)) {
    }
    m_nowMs = until;
}

bool VirtualClock::runUntil(const std::function<bool()>& done, std::int64_t limitMs)
{
    const std::int64_t until = m_nowMs + limitMs;
    if (done())
        return true;
    while (fireNext(until)) {
        if (done())
            return true;
    }
    m_nowMs = until;
    return done();
}

} // namespace zt
