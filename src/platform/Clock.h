#pragma once

#include <QDateTime>

#include <functional>
#include <memory>

namespace zt {

// A window timer. Code never uses QTimer directly: every timer comes from a
// Clock, so tests can run minutes of protocol time in microseconds.
class Timer {
public:
    virtual ~Timer() = default;

    virtual void setInterval(int ms) = 0;
    [[nodiscard]] virtual int interval() const = 0;
    virtual void setSingleShot(bool singleShot) = 0;
    [[nodiscard]] virtual bool isSingleShot() const = 0;
    virtual void start() = 0;
    void start(int ms)
    {
        setInterval(ms);
        start();
    }
    virtual void stop() = 0;
    [[nodiscard]] virtual bool isActive() const = 0;

    // Called on every expiry. Replace it freely; it is never called after
    // the timer is destroyed.
    std::function<void()> onTimeout;
};

class Clock {
public:
    virtual ~Clock() = default;

    [[nodiscard]] virtual std::unique_ptr<Timer> createTimer() = 0;
    // Wall-clock time (local).
    [[nodiscard]] virtual QDateTime now() const = 0;
    // Monotonic time since the clock was created, in milliseconds with a
    // fractional part (the frame trace prints three decimals).
    [[nodiscard]] virtual double elapsedMs() const = 0;
};

} // namespace zt
