// The data log: decoding blocks into the Log page's table and chart, a whole
// ring decoded, tabled and charted, its CSV export, and one block read
// through the bootloader on the real clock against its prescribed timeline.
//
// Reported:
// - BM_DecodeOneBlock/<version>/<blocks already shown>: the time of one more
//   block (goal: under 2 ms at any fill level);
// - BM_DecodeWholeRing/<version>: 525 blocks (15,744 16-byte or 7,872
//   32-byte records) into table and chart (goal: under 0.5 s);
// - BM_ExportWholeRing/<version>: the CSV text of a whole ring and its
//   write (goal: under 0.3 s);
// - BM_LogBlockRead: real_ms, prescribed_ms and overhead_pct of one block
//   read (goal: at most 2 %), the prescribed time being what the same read
//   takes on the virtual clock.

#include "support/ExchangeRig.h"

#include "device/TMDIChild.h"
#include "logs/LogChart.h"
#include "logs/LogDecoder.h"
#include "logs/LogExport.h"
#include "logs/LogPage.h"
#include "platform/VirtualClock.h"
#include "protocol/LogBlocks.h"
#include "protocol/LogRecords.h"
#include "sim/SimController.h"
#include "sim/SimDataLog.h"
#include "sim/SimDetectorFirmware.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <qcustomplot.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using namespace zt;
using namespace zt::benchsupport;

// The block answers of a whole ring, as the bootloader sends them, the
// oldest record at the ring's start: in ring order they come in time order,
// as a walk from the past to now brings them.
std::vector<QByteArray> ringAnswers(int version)
{
    sim::SimDataLog flash;
    flash.fill(version, 0, 1700000000U, 60, true);
    std::vector<QByteArray> out;
    for (int block = logblk::NumStartBlock; block <= logblk::MaxBlockLog; ++block)
        out.push_back(logblk::memoryReadAnswer(flash.read(logblk::blockAddress(block), logblk::PageLog)));
    return out;
}

// A device window (not shown) with its Log page, for the firmware version
// of layout `version`.
struct Window {
    explicit Window(int version)
    {
        window = around.createWindow();
        window->GetInfDeviceS.sw_maj = 1;
        window->GetInfDeviceS.sw_min = version == 3 ? 85 : version == 2 ? 79 : 45;
        page().SelectLogFormatFromDB();
    }
    [[nodiscard]] LogPage& page() const { return *static_cast<LogPage*>(window->page(TMDIChild::PageLog)); }
    void decode(const QByteArray& answer, int block) const
    {
        page().decoder().AnswerOnCommandGetLog(reinterpret_cast<const std::uint8_t*>(answer.constData()), block);
    }
    void clear() const
    {
        page().decoder().CounterNumbering = 0;
        page().decoder().i_for_log = 1;
        page().chart().clearPoints();
    }

    VirtualClock clock;
    sim::SimController hid{clock};
    SilentWindowContext around{clock, hid, QChar(',')};
    std::unique_ptr<TMDIChild> window;
};

void BM_DecodeOneBlock(benchmark::State& state)
{
    const int version = int(state.range(0));
    const int shown = int(state.range(1));
    const auto answers = ringAnswers(version);
    Window w(version);
    for (int i = 0; i < shown; ++i)
        w.decode(answers[std::size_t(i)], logblk::NumStartBlock + i);
    const int base = w.page().decoder().CounterNumbering;
    const QByteArray& next = answers[std::size_t(shown)];
    std::vector<double> ms;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        w.decode(next, logblk::NumStartBlock + shown);
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
        state.SetIterationTime(ms.back() / 1000.0);
        state.PauseTiming();
        // The same fill level for the next round: the block's rows and
        // points go again.
        w.page().decoder().CounterNumbering = base;
        for (int s = 0; s < w.page().chart().seriesCount(); ++s) {
            auto data = w.page().chart().plot()->graph(s)->data();
            data->removeAfter(data->at(data->size() - w.page().decoder().CountOneDates)->key - 0.5);
        }
        state.ResumeTiming();
    }
    std::sort(ms.begin(), ms.end());
    state.counters["max_ms"] = ms.back();
}
BENCHMARK(BM_DecodeOneBlock)
    ->ArgsProduct({{2, 3}, {0, 262, 523}})
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

void BM_DecodeWholeRing(benchmark::State& state)
{
    const int version = int(state.range(0));
    const auto answers = ringAnswers(version);
    Window w(version);
    for (auto _ : state) {
        w.clear();
        for (std::size_t i = 0; i < answers.size(); ++i)
            w.decode(answers[i], logblk::NumStartBlock + int(i));
    }
    state.counters["records"] = w.page().chart().pointCount(0);
}
BENCHMARK(BM_DecodeWholeRing)->Arg(2)->Arg(3)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_ExportWholeRing(benchmark::State& state)
{
    const int version = int(state.range(0));
    const auto answers = ringAnswers(version);
    Window w(version);
    for (std::size_t i = 0; i < answers.size(); ++i)
        w.decode(answers[i], logblk::NumStartBlock + int(i));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log.csv"));
    qsizetype bytes = 0;
    for (auto _ : state) {
        const QByteArray text = logexport::csvText(w.page().chart(), version, w.page().decoder().i_for_log - 1,
                                                   QChar(','), QStringLiteral("dd.MM.yyyy"));
        QString error;
        if (!logexport::writeWhole(path, text, error))
            state.SkipWithError("write failed");
        bytes = text.size();
    }
    state.counters["bytes"] = double(bytes);
    state.counters["rows"] = w.page().decoder().i_for_log - 1;
}
BENCHMARK(BM_ExportWholeRing)->Arg(2)->Arg(3)->Iterations(5)->Unit(benchmark::kMillisecond);

// --- One block read through the bootloader -------------------------------

void BM_LogBlockRead(benchmark::State& state)
{
    measureExchange(
        state,
        [](ExchangeRig& rig) {
            rig.host.getLog = 1;
            rig.detector.setBootloaderMode(true);
        },
        [](ExchangeRig& rig) {
            rig.exchange.clearBusy();
            rig.exchange.CountBlockRead = 16;
            rig.exchange.startBootLogRequest(logblk::memoryReadRequest(logblk::blockAddress(200)));
        },
        [&](ExchangeRig& rig) {
            state.counters["crc_ok"] = logblk::crcMatches(rig.exchange.receiveBuffer().data()) ? 1 : 0;
        });
}
BENCHMARK(BM_LogBlockRead)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return benchsupport::runBenchmarks(argc, argv); }
