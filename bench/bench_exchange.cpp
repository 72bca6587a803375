// One mailbox exchange of command 46 (device information) against the
// simulated reader with a realistic reader latency, in real time, compared
// with the time the protocol itself prescribes: its ticks and waits plus the
// reader's latencies.
//
// Reported: real_ms, prescribed_ms and overhead_pct (goal: at most 2 %).

#include "support/QuietExchangeHost.h"
#include "support/RealTimeBench.h"

#include "nfc/CommandNumbers.h"
#include "nfc/MailboxExchange.h"
#include "platform/RealClock.h"
#include "platform/VirtualClock.h"
#include "sim/SimDetectorFirmware.h"

#include <QEventLoop>

namespace {

using namespace zt;
using namespace zt::benchsupport;

// A reader with a detector on it, its field on as discovery leaves it.
struct Bench {
    explicit Bench(Clock& clock) : hid(clock), detector(clock), exchange(clock, hid, host)
    {
        exchange.setReader(plugReader(hid, tag, detector));
    }
    void start()
    {
        exchange.clearBusy();
        exchange.CountBlockRead = 3;
        exchange.CR95HF_MakeRequest(cmd::kGetInfDevice, 1, {}, 0);
    }

    sim::SimController hid;
    sim::SimTag tag;
    sim::SimDetectorFirmware detector;
    QuietExchangeHost host;
    MailboxExchange exchange;
};

double prescribedMs()
{
    VirtualClock clock;
    Bench b(clock);
    const std::int64_t start = clock.nowMs();
    b.start();
    clock.runUntil([&] { return b.host.completions > 0; }, 60000);
    return double(clock.nowMs() - start);
}

void BM_DeviceInformationExchange(benchmark::State& state)
{
    const double prescribed = prescribedMs();
    RealClock clock;
    Bench b(clock);
    b.hid.setExactLatency(true);
    QEventLoop loop;
    b.host.done = [&] { loop.quit(); };
    measureAgainstPrescribed(state, prescribed, [&] {
        b.start();
        loop.exec();
    });
}
BENCHMARK(BM_DeviceInformationExchange)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return benchsupport::runBenchmarks(argc, argv); }
