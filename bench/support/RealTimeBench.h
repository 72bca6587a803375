#pragma once

// What the benchmarks share: a reader with realistic latencies, dialogs and
// a main window that stay silent, and the real-time run of a transfer set
// against the timeline the protocol prescribes for it. The prescribed time
// is what the same transfer takes on the virtual clock, where the program
// itself costs nothing.

#include "assembly/DeviceWindowAssembly.h"
#include "device/MainWindowLink.h"
#include "device/TMDIChild.h"
#include "nfc/CR95HF.h"
#include "platform/AppContext.h"
#include "platform/LocaleInfo.h"
#include "platform/Prompts.h"
#include "sim/SimController.h"
#include "sim/SimDetector.h"
#include "sim/SimTag.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>

#include <ctime>
#include <cstdio>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <numeric>
#include <vector>

namespace zt::benchsupport {

constexpr int kWriteLatencyMs = 10; // one block write
constexpr int kReadLatencyMs = 13;  // one 8-block read
constexpr int kOtherLatencyMs = 2;  // field on / off

// Plugs in a reader with the latencies above, `detector` on `tag` in its
// field, checked out as a window's reader is.
inline HidHandle plugReader(sim::SimController& hid, sim::SimTag& tag, sim::SimDetector& detector)
{
    sim::SimReader& r = hid.plugReader(false);
    r.setTag(&tag, &detector);
    r.latencyMs = kOtherLatencyMs;
    r.writeLatencyMs = kWriteLatencyMs;
    r.readLatencyMs = kReadLatencyMs;
    (void)r.handle(cr95hf::fieldOn(64));
    hid.checkOut(r.instanceId());
    return r.instanceId();
}

// Dialogs answer `answer` (no) at once; a file dialog gives `openPath`.
class SilentPrompts final : public Prompts {
public:
    QString openPath;
    bool answer = false;
    void message(const QString&, const QString&, Icon) override {}
    bool question(const QString&, const QString&) override { return answer; }
    QString saveFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString openFileName(const QString&, const QString&, const QString&) override { return openPath; }
};

// A main window that owns no reader and wants nothing back.
class SilentMainWindow final : public MainWindowLink {
public:
    HidHandle reader = 0;
    HidHandle selectedReader() const override { return reader; }
    QString tagUidText() const override { return QStringLiteral("E0022C5A00A1B2C3"); }
    LanguageRules languageRules() const override { return LanguageRules{LanguageSetting::English, true, 9}; }
    void deviceWindowShown() override {}
    int takeReader(HidHandle) override { return 0; }
    void resumeTagPolling(HidHandle) override {}
    void deviceWindowClosed(HidHandle) override {}
};

// What a device window needs around it here: silent dialogs and main window,
// a fixed locale with `decimalSeparator`, manufacturing mode.
struct SilentWindowContext {
    SilentWindowContext(Clock& clock, HidController& hid, QChar decimalSeparator)
        : locale(decimalSeparator, QStringLiteral("dd.MM.yyyy"), 9)
    {
        ctx.clock = &clock;
        ctx.hid = &hid;
        ctx.prompts = &prompts;
        ctx.locale = &locale;
        ctx.manufacturing = true;
    }
    [[nodiscard]] std::unique_ptr<TMDIChild> createWindow()
    {
        return std::unique_ptr<TMDIChild>(createDeviceWindow(ctx, link));
    }

    SilentPrompts prompts;
    FixedLocaleInfo locale;
    SilentMainWindow link;
    AppContext ctx;
};

// The system's load averages over 1, 5 and 15 minutes (/proc/loadavg): a
// figure taken while other work shares the cores tells by them.
inline QByteArray loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return "unknown";
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() >= 3 ? parts[0] + ' ' + parts[1] + ' ' + parts[2] : QByteArray("unknown");
}

// The 1-minute load average, as a counter of the benchmark about to run.
inline void recordLoadAtStart(benchmark::State& state)
{
    state.counters["load1_at_start"] = loadAverage().split(' ').value(0).toDouble();
}

// CPU time of this process (every thread), in milliseconds.
inline double processCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

inline double medianOf(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

// Times `runOnce` (a whole transfer on the real clock) per iteration and
// reports real_ms, prescribed_ms and overhead_pct against `prescribedMs`,
// and the same for the median run: a virtual machine's occasional stall of
// tens of milliseconds lands in one run's mean, not in the median. The
// median and the worst run also as ratios to the prescribed time.
// `between` (optional) runs after each run, untimed.
inline void measureAgainstPrescribed(benchmark::State& state, double prescribedMs, const std::function<void()>& runOnce,
                                     const std::function<void()>& between = {})
{
    recordLoadAtStart(state);
    std::vector<double> runs;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        runOnce();
        const double ms = double(t.nsecsElapsed()) / 1e6;
        runs.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
        if (between)
            between();
    }
    const double real = std::accumulate(runs.begin(), runs.end(), 0.0) / double(runs.size());
    std::sort(runs.begin(), runs.end());
    const std::size_t n = runs.size();
    const double median = n % 2 == 1 ? runs[n / 2] : (runs[n / 2 - 1] + runs[n / 2]) / 2.0;
    state.counters["prescribed_ms"] = prescribedMs;
    state.counters["real_ms"] = real;
    state.counters["overhead_pct"] = (real / prescribedMs - 1.0) * 100.0;
    state.counters["median_ms"] = median;
    state.counters["median_overhead_pct"] = (median / prescribedMs - 1.0) * 100.0;
    state.counters["median_ratio"] = median / prescribedMs;
    state.counters["worst_ratio"] = runs.back() / prescribedMs;
}

// The benchmarks' main: widgets work without a display.
inline int runBenchmarks(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Printed before anything runs, and in the report's context.
    const QByteArray load = loadAverage();
    std::fprintf(stderr, "load average at start: %s\n", load.constData());
    benchmark::AddCustomContext("load_average_at_start", load.toStdString());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace zt::benchsupport
