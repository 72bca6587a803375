// "Program From File" with a 16 KiB image on a device window and the
// simulated detector, in real time, compared with the timeline the protocol
// prescribes for the same transfer: its ticks, waits and the reader's
// latencies.
//
// Reported: real_ms, prescribed_ms and overhead_pct (goal: at most 2 %).

#include "support/RealTimeBench.h"

#include "bootloader/FirmwareProgrammer.h"
#include "device/TMDIChild.h"
#include "platform/RealClock.h"
#include "platform/VirtualClock.h"
#include "sim/SimController.h"
#include "sim/SimDetectorFirmware.h"

#include <QEventLoop>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

using namespace zt;
using namespace zt::benchsupport;

constexpr int kImageBytes = 16 * 1024;

QByteArray image()
{
    QByteArray b(kImageBytes, '\0');
    for (int i = 0; i < b.size(); ++i)
        b[i] = char((i * 31 + 7) % 256);
    const QByteArray markers("SWH1HWS SWL86LWS");
    b.replace(64, markers.size(), markers);
    return b;
}

// A device window on a reader with a detector running its application.
struct Bench {
    Bench(Clock& clock, const QString& imagePath) : hid(clock), detector(clock), around(clock, hid, QChar('.'))
    {
        around.link.reader = plugReader(hid, tag, detector);
        around.prompts.openPath = imagePath;
        around.prompts.answer = true; // "Program the detector with …?"
        window = around.createWindow();
        window->setTagValue(around.link.reader);
        window->FormShow();
        programmer = window->findChild<FirmwareProgrammer*>();
    }
    [[nodiscard]] bool idle() const
    {
        return !window->busy() && hid.pendingReplies() == 0 && programmer->phase() == FirmwareProgrammer::Phase::Idle;
    }
    void start()
    {
        detector.setBootloaderMode(false);
        window->setActivePage(TMDIChild::PageFirmware);
        programmer->programButton->click();
    }

    sim::SimController hid;
    sim::SimTag tag;
    sim::SimDetectorFirmware detector;
    SilentWindowContext around;
    std::unique_ptr<TMDIChild> window;
    FirmwareProgrammer* programmer = nullptr;
};

double prescribedMs(const QString& path)
{
    VirtualClock clock;
    Bench b(clock, path);
    clock.runUntil([&] { return b.idle(); }, 60000);
    const std::int64_t start = clock.nowMs();
    b.start();
    clock.runUntil([&] { return b.idle(); }, 3600000);
    return double(clock.nowMs() - start);
}

void BM_ProgramFromFile16KiB(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fw.bin"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(image()) != kImageBytes) {
        state.SkipWithError("cannot write the image");
        return;
    }
    f.close();
    const double prescribed = prescribedMs(path);

    RealClock clock;
    Bench b(clock, path);
    b.hid.setExactLatency(true);
    QEventLoop loop;
    auto waitIdle = [&] {
        auto poll = clock.createTimer();
        poll->setInterval(1);
        poll->onTimeout = [&] {
            if (b.idle())
                loop.quit();
        };
        poll->start();
        loop.exec();
    };
    waitIdle(); // the window's first device information
    measureAgainstPrescribed(state, prescribed, [&] {
        b.start();
        waitIdle();
    });
    state.counters["new_version_ok"] = b.detector.state.sw_min == 86 ? 1 : 0;
}
BENCHMARK(BM_ProgramFromFile16KiB)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return benchsupport::runBenchmarks(argc, argv); }
