// The Monitoring page's chart and export at the sizes a long polling run
// reaches: one sample appended to all 18 series and the chart redrawn on
// screen (shown, the event loop run), with 1 000, 10 000, 100 000 and
// 1 000 000 samples per series already plotted (the page's default two
// series shown, and all 18 shown), 30 rounds each; and the CSV export of
// 100 000 samples written to disk.
//
// Reported: replot_median_ms (and the mean and the slowest), the same in CPU
// time of the process (replot_cpu_median_ms), append_ms, the chart's bytes
// per sample, load1_at_start.
//
// Goals: the median redraw of 18 series of 1 000 000 samples within one
// frame (16 ms); the export at disk speed (well under a second).

#include "support/RealTimeBench.h"

#include "monitor/LiveData.h"
#include "monitor/MonitoringChart.h"
#include "monitor/MonitoringExport.h"
#include "sim/SimLiveReadings.h"
#include "device/NumberText.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <numeric>
#include <vector>

namespace {

using namespace zt;

constexpr double kPollSeconds = 5.5; // poll interval plus the exchange
const QChar kSeparator(',');

// The values of sample `i` as the simulated detector reports them.
std::array<double, live::kSeriesCount> sampleValues(int i, live::BatteryValues& battery)
{
    const sim::LiveReadings r = sim::movedReadings(sim::LiveReadings{}, i * kPollSeconds * 1000.0);
    TGetDataSensorsS_struct d = live::decode(sim::encodeLiveReadings(r));
    live::applyBatteryRule(d.Batt, live::TimeMode::SecondsAfterStart, battery);
    return live::seriesValues(d, battery);
}

// A chart the size it has on the page, shown (offscreen) and filled.
struct FilledChart {
    explicit FilledChart(int samples, bool allShown) : chart(kSeparator)
    {
        chart.resize(1369, 420);
        for (int s = 0; allShown && s < live::kSeriesCount; ++s)
            chart.setSeriesVisible(s, true);
        chart.show();
        for (int i = 0; i < samples; ++i)
            append();
        chart.replotNow();
        QCoreApplication::processEvents();
    }
    void append()
    {
        const double x = n * kPollSeconds;
        chart.addSample(x, sampleValues(n, battery), floatToStrGeneral(x, 4, kSeparator));
        ++n;
    }
    MonitoringChart chart;
    live::BatteryValues battery;
    int n = 0;
};

void BM_AppendSampleAndReplot(benchmark::State& state)
{
    FilledChart f(int(state.range(0)), state.range(1) != 0);
    benchsupport::recordLoadAtStart(state);
    std::vector<double> appendMs;
    std::vector<double> replotMs;
    std::vector<double> replotCpuMs;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        f.append();
        const qint64 appended = t.nsecsElapsed();
        const double cpu = benchsupport::processCpuMs();
        f.chart.replotNow();
        QCoreApplication::processEvents();
        replotCpuMs.push_back(benchsupport::processCpuMs() - cpu);
        appendMs.push_back(double(appended) / 1e6);
        replotMs.push_back(double(t.nsecsElapsed() - appended) / 1e6);
    }
    const double n = double(state.iterations());
    state.counters["append_ms"] = std::accumulate(appendMs.begin(), appendMs.end(), 0.0) / n;
    state.counters["replot_ms"] = std::accumulate(replotMs.begin(), replotMs.end(), 0.0) / n;
    state.counters["replot_median_ms"] = benchsupport::medianOf(replotMs);
    state.counters["replot_max_ms"] = *std::max_element(replotMs.begin(), replotMs.end());
    state.counters["replot_cpu_median_ms"] = benchsupport::medianOf(replotCpuMs);
    state.counters["samples_per_series"] = double(state.range(0));
    state.counters["series_shown"] = state.range(1) != 0 ? 18 : 2;
    state.counters["chart_bytes_per_sample"] = double(f.chart.heldBytes()) / double(f.n);
}
BENCHMARK(BM_AppendSampleAndReplot)
    ->ArgsProduct({{1000, 10000, 100000, 1000000}, {0, 1}})
    ->ArgNames({"samples", "all_shown"})
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ExportCsv(benchmark::State& state)
{
    const int samples = int(state.range(0));
    FilledChart f(samples, false);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("monitoring.csv"));
    qint64 bytes = 0;
    double formatMs = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const QByteArray text = monexport::csvText(f.chart, samples, false, kSeparator);
        formatMs += double(t.nsecsElapsed()) / 1e6;
        QString error;
        if (!monexport::writeWhole(path, text, error))
            state.SkipWithError(error.toStdString().c_str());
        bytes = text.size();
    }
    state.counters["file_MB"] = double(bytes) / 1e6;
    state.counters["format_ms"] = formatMs / double(state.iterations());
    state.SetBytesProcessed(std::int64_t(state.iterations()) * bytes);
}
BENCHMARK(BM_ExportCsv)->Arg(100000)->ArgName("samples")->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) { return benchsupport::runBenchmarks(argc, argv); }
