#pragma once

// One mailbox exchange with no window around it, on a reader with a detector
// in its field, run first on the virtual clock for its prescribed time and
// then on the real clock against it.

#include "QuietExchangeHost.h"
#include "RealTimeBench.h"

#include "nfc/MailboxExchange.h"
#include "platform/RealClock.h"
#include "platform/VirtualClock.h"
#include "sim/SimDetectorFirmware.h"

#include <QEventLoop>

#include <functional>

namespace zt::benchsupport {

// A reader with a detector on it, its field on as discovery leaves it.
struct ExchangeRig {
    explicit ExchangeRig(Clock& clock) : hid(clock), detector(clock), exchange(clock, hid, host)
    {
        exchange.setReader(plugReader(hid, tag, detector));
    }

    sim::SimController hid;
    sim::SimTag tag;
    sim::SimDetectorFirmware detector;
    QuietExchangeHost host;
    MailboxExchange exchange;
};

// `prepare` sets a new rig up, `start` begins the exchange; `report` may add
// counters from the real-time rig once the iterations are done.
inline void measureExchange(benchmark::State& state, const std::function<void(ExchangeRig&)>& prepare,
                            const std::function<void(ExchangeRig&)>& start,
                            const std::function<void(ExchangeRig&)>& report = {})
{
    double prescribed = 0;
    {
        VirtualClock clock;
        ExchangeRig rig(clock);
        prepare(rig);
        const std::int64_t from = clock.nowMs();
        start(rig);
        clock.runUntil([&] { return rig.host.completions > 0; }, 60000);
        prescribed = double(clock.nowMs() - from);
    }
    RealClock clock;
    ExchangeRig rig(clock);
    prepare(rig);
    rig.hid.setExactLatency(true);
    QEventLoop loop;
    rig.host.done = [&] { loop.quit(); };
    measureAgainstPrescribed(state, prescribed, [&] {
        start(rig);
        loop.exec();
    });
    if (report)
        report(rig);
}

} // namespace zt::benchsupport
