#include "assembly/DeviceWindowAssembly.h"

#include "calibration/CalibrationGroups.h"
#include "config/AlarmsPage.h"
#include "config/SensorsPage.h"
#include "config/SettingsPage.h"
#include "device/TMDIChild.h"
#include "mipex/MipexPage.h"
#include "monitor/MonitoringPage.h"

namespace zt {
namespace {

template <typename P>
P& pageAt(const TMDIChild& window, int index)
{
    auto* page = qobject_cast<P*>(window.page(index));
    Q_ASSERT(page);
    return *page;
}

} // namespace

TMDIChild* createDeviceWindow(AppContext& ctx, MainWindowLink& mainWindow, QWidget* parent)
{
    auto* window = new TMDIChild(ctx, mainWindow, parent);
    assemblePages(*window);
    return window;
}

void assemblePages(TMDIChild& w)
{
    // Order matters where pages hook into the same window event: a page
    // built earlier reacts first.
    w.setPage(TMDIChild::PageSensors, new SensorsPage(w));
    auto* alarms = new AlarmsPage(w);
    w.setPage(TMDIChild::PageAlarms, alarms);
    w.setPage(TMDIChild::PageSettings, new SettingsPage(w));
    w.setPage(TMDIChild::PageMonitoring, new MonitoringPage(w));
    w.setPage(TMDIChild::PageMipex, new MipexPage(w));
    // The calibration groups sit on the Alarms page, beside the units they follow.
    alarms->addSettingsGroup(new CalibrationGroups(w, alarms->unitsGroup()));
}

SensorsPage& sensorsPageOf(const TMDIChild& w) { return pageAt<SensorsPage>(w, TMDIChild::PageSensors); }

AlarmsPage& alarmsPageOf(const TMDIChild& w) { return pageAt<AlarmsPage>(w, TMDIChild::PageAlarms); }

SettingsPage& settingsPageOf(const TMDIChild& w) { return pageAt<SettingsPage>(w, TMDIChild::PageSettings); }

MonitoringPage& monitoringPageOf(const TMDIChild& w) { return pageAt<MonitoringPage>(w, TMDIChild::PageMonitoring); }

} // namespace zt
