// "Program From File" with a 16 KiB image on a device window and the
// simulated detector, in real time, compared with the timeline the protocol
// prescribes for the same transfer: its ticks, waits and the reader's
// latencies. The prescribed time is what the transfer takes on the virtual
// clock, where the program itself costs nothing.
//
// Reported: real_ms, prescribed_ms and overhead_pct (goal: at most 2 %).

#include "assembly/DeviceWindowAssembly.h"
#include "bootloader/FirmwareProgrammer.h"
#include "device/MainWindowLink.h"
#include "device/TMDIChild.h"
#include "nfc/CR95HF.h"
#include "platform/AppContext.h"
#include "platform/LocaleInfo.h"
#include "platform/Prompts.h"
#include "platform/RealClock.h"
#include "platform/VirtualClock.h"
#include "sim/SimController.h"
#include "sim/SimDetectorFirmware.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <functional>

namespace {

using namespace zt;

constexpr int kImageBytes = 16 * 1024;
constexpr int kWriteLatencyMs = 10; // one block write
constexpr int kReadLatencyMs = 13;  // one 8-block read
constexpr int kOtherLatencyMs = 2;  // field on / off

class FilePrompts final : public Prompts {
public:
    QString path;
    void message(const QString&, const QString&, Icon) override {}
    bool question(const QString&, const QString&) override { return false; }
    QString saveFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString openFileName(const QString&, const QString&, const QString&) override { return path; }
};

class QuietMainWindow final : public MainWindowLink {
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
    Bench(Clock& clock, const QString& imagePath) : hid(clock), detector(clock)
    {
        sim::SimReader& r = hid.plugReader(false);
        r.setTag(&tag, &detector);
        r.latencyMs = kOtherLatencyMs;
        r.writeLatencyMs = kWriteLatencyMs;
        r.readLatencyMs = kReadLatencyMs;
        (void)r.handle(cr95hf::fieldOn(64));
        hid.checkOut(r.instanceId());
        link.reader = r.instanceId();
        prompts.path = imagePath;
        ctx.clock = &clock;
        ctx.hid = &hid;
        ctx.prompts = &prompts;
        ctx.locale = &locale;
        ctx.manufacturing = true;
        window = std::unique_ptr<TMDIChild>(createDeviceWindow(ctx, link));
        window->setTagValue(link.reader);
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
    FilePrompts prompts;
    FixedLocaleInfo locale{QChar('.'), QStringLiteral("dd.MM.yyyy"), 9};
    QuietMainWindow link;
    AppContext ctx;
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
    double totalMs = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        b.start();
        waitIdle();
        const double ms = double(t.nsecsElapsed()) / 1e6;
        totalMs += ms;
        state.SetIterationTime(ms / 1000.0);
    }
    const double real = totalMs / double(state.iterations());
    state.counters["prescribed_ms"] = prescribed;
    state.counters["real_ms"] = real;
    state.counters["overhead_pct"] = (real / prescribed - 1.0) * 100.0;
    state.counters["new_version_ok"] = b.detector.state.sw_min == 86 ? 1 : 0;
}
BENCHMARK(BM_ProgramFromFile16KiB)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
