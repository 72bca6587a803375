// The data log: decoding blocks into the Log page's table and chart, a whole
// ring decoded, tabled and charted, its CSV export, one block read through
// the bootloader and a read of several dozen blocks through the whole walk,
// both on the real clock against their prescribed timelines.
//
// The decoding figures are taken on a device window shown at its working
// size with the Log page on screen, its table or its chart in front, on the
// real clock, with the event loop run after every block: they include the
// drawing, at the pace the page keeps (at most every 100 ms).
//
// Reported:
// - BM_DecodeOneBlock/<version>/<blocks already shown>/<tab>: the time of
//   one more block (goal: under 2 ms at any fill level), max_ms the slowest
//   (a block that is drawn);
// - BM_DecodeWholeRing/<version>/<tab>: 525 blocks (15,744 16-byte or 7,872
//   32-byte records) into table and chart (goal: under 0.5 s), per_block_ms,
//   and last_drawn_ms, until the held redraw of the last blocks is done;
// - BM_ExportWholeRing/<version>: the CSV text of a whole ring and its
//   write (goal: under 0.3 s);
// - BM_LogBlockRead: real_ms, prescribed_ms and overhead_pct of one block
//   read (goal: at most 2 %), the prescribed time being what the same read
//   takes on the virtual clock;
// - BM_LogReadWalk: "Receive Log From Device" on a shown window up to the
//   kWalkBlocks-th block decoded: the write address, the switch into the
//   bootloader and the walk; real_ms, prescribed_ms, overhead_pct, the
//   median and worst ratios (goal: at most 2 %).
// Every benchmark reports load1_at_start.

#include "support/ExchangeRig.h"

#include "device/TMDIChild.h"
#include "logs/LogChart.h"
#include "logs/LogRetrieval.h"
#include "logs/LogDecoder.h"
#include "logs/LogExport.h"
#include "logs/LogPage.h"
#include "platform/RealClock.h"
#include "platform/VirtualClock.h"
#include "protocol/LogBlocks.h"
#include "protocol/LogRecords.h"
#include "sim/SimController.h"
#include "sim/SimDataLog.h"
#include "sim/SimDetectorFirmware.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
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

constexpr int kTableTab = 0;
constexpr int kChartTab = 1;

// A device window shown with its Log page in front, `tab` (table or chart)
// on screen, on the real clock, for the firmware version of layout
// `version`.
struct Window {
    Window(int version, int tab)
    {
        window = around.createWindow();
        window->GetInfDeviceS.sw_maj = 1;
        window->GetInfDeviceS.sw_min = version == 3 ? 85 : version == 2 ? 79 : 45;
        window->resize(1400, 900);
        window->show();
        window->setActivePage(TMDIChild::PageLog);
        page().innerTabs->setCurrentIndex(tab);
        page().SelectLogFormatFromDB();
        QCoreApplication::processEvents();
    }
    [[nodiscard]] LogPage& page() const { return *static_cast<LogPage*>(window->page(TMDIChild::PageLog)); }
    // One block as it comes in a read, and the turn of the event loop after
    // it, where the page draws.
    void decode(const QByteArray& answer, int block) const
    {
        page().decoder().AnswerOnCommandGetLog(reinterpret_cast<const std::uint8_t*>(answer.constData()), block);
        QCoreApplication::processEvents();
    }
    // Until the chart has drawn what it held back (at most `limitMs`).
    void waitForLastRedraw(int limitMs) const
    {
        const int before = page().chart().redraws();
        QElapsedTimer t;
        t.start();
        while (page().chart().redraws() == before && t.elapsed() < limitMs)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        QCoreApplication::processEvents();
    }
    void clear() const
    {
        page().decoder().CounterNumbering = 0;
        page().decoder().i_for_log = 1;
        page().chart().clearPoints();
    }

    RealClock clock;
    sim::SimController hid{clock};
    SilentWindowContext around{clock, hid, QChar(',')};
    std::unique_ptr<TMDIChild> window;
};

void BM_DecodeOneBlock(benchmark::State& state)
{
    const int version = int(state.range(0));
    const int shown = int(state.range(1));
    const auto answers = ringAnswers(version);
    Window w(version, int(state.range(2)));
    benchsupport::recordLoadAtStart(state);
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
    ->ArgsProduct({{2, 3}, {0, 262, 523}, {kTableTab, kChartTab}})
    ->ArgNames({"version", "shown", "tab"})
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

void BM_DecodeWholeRing(benchmark::State& state)
{
    const int version = int(state.range(0));
    const auto answers = ringAnswers(version);
    Window w(version, int(state.range(1)));
    benchsupport::recordLoadAtStart(state);
    std::vector<double> ringMs;
    std::vector<double> drawnMs;
    for (auto _ : state) {
        w.clear();
        w.waitForLastRedraw(200);
        QElapsedTimer t;
        t.start();
        for (std::size_t i = 0; i < answers.size(); ++i)
            w.decode(answers[i], logblk::NumStartBlock + int(i));
        ringMs.push_back(double(t.nsecsElapsed()) / 1e6);
        state.SetIterationTime(ringMs.back() / 1000.0);
        w.waitForLastRedraw(200);
        drawnMs.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    state.counters["records"] = w.page().chart().pointCount(0);
    state.counters["per_block_ms"] = benchsupport::medianOf(ringMs) / double(answers.size());
    state.counters["last_drawn_ms"] = benchsupport::medianOf(drawnMs);
    state.counters["redraws"] = w.page().chart().redraws();
}
BENCHMARK(BM_DecodeWholeRing)
    ->ArgsProduct({{2, 3}, {kTableTab, kChartTab}})
    ->ArgNames({"version", "tab"})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

void BM_ExportWholeRing(benchmark::State& state)
{
    const int version = int(state.range(0));
    const auto answers = ringAnswers(version);
    Window w(version, kTableTab);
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

// --- A read through the walk ------------------------------------------------

constexpr int kWalkBlocks = 40;

// A device window, shown with its Log page in front, on a reader with a
// detector running its application, its data-log ring full.
struct ReadBench {
    explicit ReadBench(Clock& clock) : hid(clock), detector(clock), around(clock, hid, QChar(','))
    {
        around.link.reader = plugReader(hid, tag, detector);
        window = around.createWindow();
        window->setTagValue(around.link.reader);
        window->resize(1400, 900);
        window->show();
        window->FormShow();
    }
    [[nodiscard]] LogPage& page() const { return *static_cast<LogPage*>(window->page(TMDIChild::PageLog)); }
    [[nodiscard]] bool idle() const { return !window->busy() && hid.pendingReplies() == 0; }
    [[nodiscard]] bool walked() const { return page().retrieval().blocksRead() >= kWalkBlocks; }
    void start()
    {
        window->setActivePage(TMDIChild::PageLog);
        page().pastToNowButton->setChecked(true);
        page().Button50->click();
    }

    sim::SimController hid;
    sim::SimTag tag;
    sim::SimDetectorFirmware detector;
    SilentWindowContext around;
    std::unique_ptr<TMDIChild> window;
};

double prescribedWalkMs()
{
    VirtualClock clock;
    ReadBench b(clock);
    clock.runUntil([&] { return b.idle(); }, 60000);
    const std::int64_t start = clock.nowMs();
    b.start();
    clock.runUntil([&] { return b.walked(); }, 3600000);
    return double(clock.nowMs() - start);
}

void BM_LogReadWalk(benchmark::State& state)
{
    const double prescribed = prescribedWalkMs();
    RealClock clock;
    std::unique_ptr<ReadBench> b;
    QEventLoop loop;
    auto waitFor = [&](const std::function<bool()>& done) {
        auto poll = clock.createTimer();
        poll->setInterval(1);
        poll->onTimeout = [&] {
            if (done())
                loop.quit();
        };
        poll->start();
        loop.exec();
    };
    // Each run on a new window and detector: the read leaves the detector
    // in its bootloader when stopped.
    auto fresh = [&] {
        b.reset();
        b = std::make_unique<ReadBench>(clock);
        b->hid.setExactLatency(true);
        waitFor([&] { return b->idle(); }); // the window's first device information
    };
    fresh();
    measureAgainstPrescribed(
        state, prescribed,
        [&] {
            b->start();
            waitFor([&] { return b->walked(); });
        },
        [&] {
            b->page().Button32->click();
            waitFor([&] { return b->idle(); });
            state.counters["blocks"] = b->page().retrieval().blocksRead();
            fresh();
        });
}
BENCHMARK(BM_LogReadWalk)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return benchsupport::runBenchmarks(argc, argv); }
