// One mailbox exchange of command 46 (device information) against the
// simulated reader with a realistic reader latency, in real time, compared
// with the time the protocol itself prescribes: its ticks and waits plus the
// reader's latencies. The prescribed time is what the same exchange takes on
// the virtual clock, where the program itself costs nothing.
//
// Reported: real_ms, prescribed_ms and overhead_pct (goal: at most 2 %).

#include "nfc/CommandNumbers.h"
#include "nfc/ExchangeHost.h"
#include "nfc/MailboxExchange.h"
#include "platform/RealClock.h"
#include "platform/VirtualClock.h"
#include "sim/SimController.h"
#include "sim/SimDetectorFirmware.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <benchmark/benchmark.h>

#include <functional>

namespace {

using namespace zt;

using namespace zt::cmd;
constexpr int kWriteLatencyMs = 10; // one block write
constexpr int kReadLatencyMs = 13;  // one 8-block read
constexpr int kOtherLatencyMs = 2;  // field on / off

class QuietHost final : public ExchangeHost {
public:
    std::function<void()> done;
    void ProgramLog(Colour, const QString&, const QString&) override {}
    void progressStepBy(int) override {}
    void progressMaximumToPosition() override {}
    void progressPositionToMaximum() override {}
    void showBusyCursor() override {}
    void showNormalCursor() override {}
    void setSwitchPanelEnabled(bool) override {}
    void setUnitBoxesAndSwitchesEnabled(bool) override {}
    int StartMon() const override { return 1; }
    int StopTimerForGetDataSensors() const override { return 1; }
    int FlagStartGetLog() const override { return 0; }
    void onAnswerComplete() override { finish(); }
    void onCommonTailOnly() override {}
    void onGiveUp() override { finish(); }
    void bootloaderFieldOn() override {}
    bool fieldOffIgnored() const override { return false; }
    void bootloaderFieldOff() override {}
    int completions = 0;

private:
    void finish()
    {
        ++completions;
        if (done)
            done();
    }
};

// A reader with a detector on it, its field on as discovery leaves it.
struct Bench {
    explicit Bench(Clock& clock) : hid(clock), detector(clock), exchange(clock, hid, host)
    {
        sim::SimReader& r = hid.plugReader(false);
        r.setTag(&tag, &detector);
        r.latencyMs = kOtherLatencyMs;
        r.writeLatencyMs = kWriteLatencyMs;
        r.readLatencyMs = kReadLatencyMs;
        (void)r.handle(cr95hf::fieldOn(64));
        hid.checkOut(r.instanceId());
        exchange.setReader(r.instanceId());
    }
    void start()
    {
        exchange.clearBusy();
        exchange.CountBlockRead = 3;
        exchange.CR95HF_MakeRequest(kGetInfDevice, 1, {}, 0);
    }

    sim::SimController hid;
    sim::SimTag tag;
    sim::SimDetectorFirmware detector;
    QuietHost host;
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
    double totalMs = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        b.start();
        loop.exec();
        const double ms = double(t.nsecsElapsed()) / 1e6;
        totalMs += ms;
        state.SetIterationTime(ms / 1000.0);
    }
    const double real = totalMs / double(state.iterations());
    state.counters["prescribed_ms"] = prescribed;
    state.counters["real_ms"] = real;
    state.counters["overhead_pct"] = (real / prescribed - 1.0) * 100.0;
}
BENCHMARK(BM_DeviceInformationExchange)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
