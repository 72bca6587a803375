#pragma once

#include "platform/Clock.h"

#include <QElapsedTimer>

namespace zt {

class RealClock final : public Clock {
public:
    RealClock();
    std::unique_ptr<Timer> createTimer() override;
    QDateTime now() const override;
    double elapsedMs() const override;

private:
    QElapsedTimer m_elapsed;
};

} // namespace zt
