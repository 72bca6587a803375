// The operation log of a device window, shown at its working size on the
// real clock: one line added through the window (as every step of every
// operation adds one), with the event loop run after it so the line is laid
// out and painted, when the log holds no line, half its cap and its cap,
// where every new line drops the oldest.
//
// Reported: line_median_ms (the mean as the time), line_cpu_median_ms, the
// slowest line, load1_at_start. Goal: under 0.5 ms a line at the cap, as
// below it.

#include "support/RealTimeBench.h"

#include "device/OperationLog.h"
#include "device/TMDIChild.h"
#include "platform/RealClock.h"
#include "sim/SimController.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <vector>

namespace {

using namespace zt;
using namespace zt::benchsupport;

struct Window {
    Window()
    {
        window = around.createWindow();
        window->resize(1400, 900);
        window->show();
        QCoreApplication::processEvents();
    }
    void line(int i) const
    {
        window->ProgramLog(i % 10 == 0 ? LogColour::Red : LogColour::Black,
                           QStringLiteral("Read Live Data. Sample %1 of the run, all sensors answered.").arg(i),
                           QStringLiteral("Чтение данных. Отсчёт %1, все датчики ответили.").arg(i));
    }

    RealClock clock;
    sim::SimController hid{clock};
    SilentWindowContext around{clock, hid, QChar(',')};
    std::unique_ptr<TMDIChild> window;
};

void BM_AddLine(benchmark::State& state)
{
    const int filled = int(state.range(0));
    Window w;
    for (int i = 0; i < filled; ++i)
        w.line(i);
    QCoreApplication::processEvents();
    recordLoadAtStart(state);
    std::vector<double> wall;
    std::vector<double> cpu;
    int i = filled;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const double c = processCpuMs();
        w.line(i++);
        QCoreApplication::processEvents();
        cpu.push_back(processCpuMs() - c);
        wall.push_back(double(t.nsecsElapsed()) / 1e6);
        state.SetIterationTime(wall.back() / 1000.0);
    }
    state.counters["line_median_ms"] = medianOf(wall);
    state.counters["line_cpu_median_ms"] = medianOf(cpu);
    state.counters["line_max_ms"] = *std::max_element(wall.begin(), wall.end());
    state.counters["lines_held"] = double(w.window->operationLog().lines().size());
}
BENCHMARK(BM_AddLine)
    ->Arg(0)
    ->Arg(OperationLog::kMaxLines / 2)
    ->Arg(OperationLog::kMaxLines)
    ->ArgName("lines_before")
    ->UseManualTime()
    ->Iterations(500)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return benchsupport::runBenchmarks(argc, argv); }
