#include "platform/RealClock.h"

#include <QTimer>

namespace zt {
namespace {

class RealTimer final : public Timer {
public:
    RealTimer()
    {
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            // A copy: the callback may replace the handler while it runs.
            if (auto cb = onTimeout)
                cb();
        });
    }
    void setInterval(int ms) override
    {
        // Coarse timers may fire up to 5 % late, which would stretch every
        // step of an exchange; precise timers cost nothing that matters here.
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(ms);
    }
    int interval() const override { return m_timer.interval(); }
    void setSingleShot(bool s) override { m_timer.setSingleShot(s); }
    bool isSingleShot() const override { return m_timer.isSingleShot(); }
    void start() override { m_timer.start(); }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

} // namespace

RealClock::RealClock() { m_elapsed.start(); }

std::unique_ptr<Timer> RealClock::createTimer() { return std::make_unique<RealTimer>(); }

QDateTime RealClock::now() const { return QDateTime::currentDateTime(); }

double RealClock::elapsedMs() const { return double(m_elapsed.nsecsElapsed()) / 1e6; }

} // namespace zt
