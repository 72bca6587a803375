// The Monitoring page's chart and export at the sizes a long polling run
// reaches: one sample appended to all 18 series and the chart redrawn, with
// 1 000, 10 000 and 100 000 samples per series already plotted (the page's
// default two series shown, and all 18 shown); and the CSV export of
// 100 000 samples written to disk.
//
// Goals: a redraw at 100 000 samples per series within one frame (16 ms);
// the export at disk speed (well under a second).

#include "support/RealTimeBench.h"

#include "monitor/LiveData.h"
#include "monitor/MonitoringChart.h"
#include "monitor/MonitoringExport.h"
#include "sim/SimLiveReadings.h"
#include "device/NumberText.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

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
    double appendMs = 0;
    double replotMs = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        f.append();
        const qint64 appended = t.nsecsElapsed();
        f.chart.replotNow();
        appendMs += double(appended) / 1e6;
        replotMs += double(t.nsecsElapsed() - appended) / 1e6;
    }
    const double n = double(state.iterations());
    state.counters["append_ms"] = appendMs / n;
    state.counters["replot_ms"] = replotMs / n;
    state.counters["samples_per_series"] = double(state.range(0));
    state.counters["series_shown"] = state.range(1) != 0 ? 18 : 2;
}
BENCHMARK(BM_AppendSampleAndReplot)
    ->ArgsProduct({{1000, 10000, 100000}, {0, 1}})
    ->ArgNames({"samples", "all_shown"})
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
