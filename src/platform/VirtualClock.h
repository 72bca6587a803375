#pragma once

#include "platform/Clock.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace zt {

// A clock that only moves when told to. Due timers fire in time order (ties
// in the order they were armed); a timer armed by a callback at time t with
// interval 0 fires within the same advance.
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(QDateTime start = QDateTime(QDate(2026, 1, 15), QTime(10, 0, 0)));
    ~VirtualClock() override;

    std::unique_ptr<Timer> createTimer() override;
    QDateTime now() const override;
    double elapsedMs() const override { return double(m_nowMs); }

    // Runs every timer due within the next `ms` milliseconds.
    void advance(std::int64_t ms);
    // Advances until `done()` holds (checked after every fired timer) or
    // `limitMs` has passed. Returns whether the condition was met.
    bool runUntil(const std::function<bool()>& done, std::int64_t limitMs);
    // Shifts the wall clock without firing timers (a computer clock change).
    void setWallClock(const QDateTime& t);

    [[nodiscard]] std::int64_t nowMs() const { return m_nowMs; }
    [[nodiscard]] std::size_t activeTimers() const { return m_queue.size(); }

private:
    class VTimer;
    friend class VTimer;
    struct Key {
        std::int64_t due;
        std::uint64_t seq;
        bool operator<(const Key& o) const { return due != o.due ? due < o.due : seq < o.seq; }
    };
    void arm(VTimer* t);
    void disarm(VTimer* t);
    bool fireNext(std::int64_t until);

    std::int64_t m_nowMs = 0;
    std::uint64_t m_seq = 0;
    std::int64_t m_wallOffsetMs = 0;
    QDateTime m_start;
    std::map<Key, VTimer*> m_queue;
};

} // namespace zt
