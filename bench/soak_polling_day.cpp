// A day of live-data polling every 2 s through a device window and its
// Monitoring page, both shown, on the virtual clock against the simulated
// reader and detector (autosave on, as the page starts it), printing the
// process's resident memory every simulated hour: what a monitoring run
// left over a day costs, and whether the curve flattens once the operation
// log is full (two lines a sample, its cap after about 5.5 hours).
//
//   build/bench/bench/soak_polling_day [--hours=24]
//
// Goal: under 150 MB at 24 hours, flat after the operation log's cap but
// for the samples themselves (the chart keeps every one).

#include "support/RealTimeBench.h"

#include "assembly/DeviceWindowAssembly.h"
#include "device/OperationLog.h"
#include "monitor/MonitoringChart.h"
#include "monitor/MonitoringPage.h"
#include "platform/VirtualClock.h"
#include "sim/SimController.h"
#include "sim/SimDetectorFirmware.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <cstdio>

namespace {

using namespace zt;
using namespace zt::benchsupport;

double residentMb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

int hoursFrom(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a.startsWith("--hours="))
            return std::max(1, a.mid(8).toInt());
    }
    return 24;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int hours = hoursFrom(argc, argv);
    std::printf("load average at start: %s\n", loadAverage().constData());

    VirtualClock clock;
    sim::SimController hid(clock);
    sim::SimTag tag;
    sim::SimDetectorFirmware detector(clock);
    SilentWindowContext around(clock, hid, QChar(','));
    QTemporaryDir dir;
    around.ctx.appDir = dir.path();
    around.ctx.userDocumentsDir = dir.path() + QStringLiteral("/documents");
    around.link.reader = plugReader(hid, tag, detector);
    std::unique_ptr<TMDIChild> window = around.createWindow();
    window->setTagValue(around.link.reader);
    window->resize(1400, 900);
    window->show();
    window->FormShow();
    auto idle = [&] { return !window->busy() && hid.pendingReplies() == 0; };
    clock.runUntil(idle, 60000);
    window->setActivePage(TMDIChild::PageMonitoring);
    clock.runUntil(idle, 60000);
    MonitoringPage& page = monitoringPageOf(*window);
    page.pollFrequencyEdit->setText(QStringLiteral("2"));
    page.pollButton->click();
    QCoreApplication::processEvents();

    const double startMb = residentMb();
    std::printf("hour  rss_mb  samples  log_lines  real_s\n");
    std::printf("%4d  %6.1f  %7d  %9lld  %6.1f\n", 0, startMb, page.chart().pointCount(0),
                static_cast<long long>(window->operationLog().blockCount()), 0.0);
    std::fflush(stdout);
    QElapsedTimer real;
    real.start();
    double capMb = 0;
    int capHour = -1;
    double lastMb = startMb;
    for (int hour = 1; hour <= hours; ++hour) {
        // Ten simulated seconds at a time, then the event loop draws what
        // they changed: the chart, the log, the page's readings.
        for (int step = 0; step < 360; ++step) {
            clock.advance(10000);
            QCoreApplication::processEvents();
        }
        lastMb = residentMb();
        const int lines = window->operationLog().blockCount();
        std::printf("%4d  %6.1f  %7d  %9d  %6.1f\n", hour, lastMb, page.chart().pointCount(0), lines,
                    double(real.elapsed()) / 1000.0);
        std::fflush(stdout);
        if (capHour < 0 && lines >= OperationLog::kMaxLines) {
            capHour = hour;
            capMb = lastMb;
        }
    }
    if (capHour >= 0 && capHour < hours)
        std::printf("after the log's cap (hour %d on): %.2f MB/h\n", capHour,
                    (lastMb - capMb) / double(hours - capHour));
    std::printf("chart: %.0f bytes a sample\n",
                double(page.chart().heldBytes()) / std::max(1, page.chart().pointCount(0)));
    return 0;
}
