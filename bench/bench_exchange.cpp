// One mailbox exchange of command 46 (device information) against the
// simulated reader with a realistic reader latency, in real time, compared
// with the time the protocol itself prescribes: its ticks and waits plus the
// reader's latencies.
//
// Reported over 100 runs: real_ms, prescribed_ms and overhead_pct, and
// median_ratio and worst_ratio, the median and the slowest run over the
// prescribed time (goals: at most 1.01 and 1.02); load1_at_start.

#include "support/ExchangeRig.h"

#include "nfc/CommandNumbers.h"

namespace {

using namespace zt;
using namespace zt::benchsupport;

void BM_DeviceInformationExchange(benchmark::State& state)
{
    measureExchange(
        state, [](ExchangeRig&) {},
        [](ExchangeRig& rig) {
            rig.exchange.clearBusy();
            rig.exchange.CountBlockRead = 3;
            rig.exchange.CR95HF_MakeRequest(cmd::kGetInfDevice, 1, {}, 0);
        });
}
BENCHMARK(BM_DeviceInformationExchange)->UseManualTime()->Iterations(100)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return benchsupport::runBenchmarks(argc, argv); }
