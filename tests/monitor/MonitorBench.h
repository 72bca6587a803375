#pragma once

#include "assembly/DeviceWindowAssembly.h"
#include "monitor/MonitoringChart.h"
#include "monitor/MonitoringPage.h"
#include "support/DeviceBench.h"

#include <QPushButton>

namespace zt::test {

// A device window on a simulated detector whose live readings stay exactly
// as a test sets them, with helpers for the Monitoring page.
struct MonitorBench : DeviceBench {
    explicit MonitorBench(Options o = {}) : DeviceBench(o) { detector.state.liveMoves = false; }

    [[nodiscard]] MonitoringPage& page() const { return monitoringPageOf(*window); }
    [[nodiscard]] MonitoringChart& chart() const { return page().chart(); }

    void showPage()
    {
        window->setActivePage(TMDIChild::PageMonitoring);
        settle();
    }
    void pollData() { page().pollButton->click(); }
    // Runs the clock until the next sample is plotted.
    bool nextSample(std::int64_t limitMs = 60000)
    {
        const int n = page().i_for_mon;
        return t.clock.runUntil([&] { return page().i_for_mon > n; }, limitMs);
    }
    // Commands the detector received since the last call.
    QList<int> takeCommands()
    {
        QList<int> out;
        for (const auto& r : takeRequests())
            out << r.command;
        return out;
    }
};

} // namespace zt::test
