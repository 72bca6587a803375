/*
 * Builds a device window and fills its frame with every subsystem's page, then gives typed access
 * back to those pages. createDeviceWindow makes the TMDIChild and hands it to assemblePages. The
 * accessors recover most pages by their fixed index through qobject_cast. ConfigFileActions and
 * the History page have no index, so they are found by a child search instead. recordHistory
 * reaches the store through the History page.
 */
#include "assembly/DeviceWindowAssembly.h"

#include "bootloader/FirmwarePage.h"
#include "calibration/CalibrationGroups.h"
#include "config/AlarmsPage.h"
#include "config/SensorsPage.h"
#include "config/SettingsPage.h"
#include "device/TMDIChild.h"
#include "history/HistoryStore.h"
#include "historyview/HistoryPage.h"
#include "logs/LogPage.h"
#include "mipex/MipexPage.h"
#include "monitor/MonitoringPage.h"
#include "production/ConfigFileActions.h"
#include "production/ProductionPage.h"
#include "production/WorkStatisticsPage.h"
#include "radio/RadioPage.h"

#include <QTabWidget>

namespace zt {
namespace {

// Casts the widget in a fixed page slot to the expected page class. Debug builds assert when the
// slot is empty or holds another class.
template <typename P>
P& pageAt(const TMDIChild& window, int index)
{
    auto* page = qobject_cast<P*>(window.page(index));
    Q_ASSERT(page);
    return *page;
}

} // namespace

TMDIChild* createDeviceWindow(AppContext& ctx, MainWindowLink& mainWindow, QWidget* parent,
                              history::HistoryStore* history)
{
    auto* window = new TMDIChild(ctx, mainWindow, parent);
    assemblePages(*window, history);
    return window;
}

void assemblePages(TMDIChild& w, history::HistoryStore* history)
{
    // Order matters where pages hook into the same window event: a page
    // built earlier reacts first.
    auto* sensors = new SensorsPage(w);
    w.setPage(TMDIChild::PageSensors, sensors);
    auto* alarms = new AlarmsPage(w);
    w.setPage(TMDIChild::PageAlarms, alarms);
    auto* settings = new SettingsPage(w);
    w.setPage(TMDIChild::PageSettings, settings);
    w.setPage(TMDIChild::PageLog, new LogPage(w));
    w.setPage(TMDIChild::PageMonitoring, new MonitoringPage(w));
    w.setPage(TMDIChild::PageMipex, new MipexPage(w));
    // The calibration groups sit on the Alarms page, beside the units they follow.
    alarms->addSettingsGroup(new CalibrationGroups(w, alarms->unitsGroup()));
    auto* radio = new RadioPage(w);
    w.setPage(TMDIChild::PageRadio, radio);
    auto* production = new ProductionPage(w);
    w.setPage(TMDIChild::PageProduction, production);
    // The pointer is not kept; configFileActionsOf later finds this object among the production
    // page's direct children.
    new ConfigFileActions(w, *production);
    w.setPage(TMDIChild::PageWorkStatistics, new WorkStatisticsPage(w));
    w.setPage(TMDIChild::PageFirmware, new FirmwarePage(w));
    // The pages that own each group read into and write from the production
    // sheet's grids.
    sensors->setSheetLink(production);
    alarms->setSheetLink(production);
    settings->setSheetLink(production);
    radio->setSheetLink(production);
    // The History page follows the fixed pages, in every mode.
    auto* historyPage = new HistoryPage(w, history);
    // Added as a plain tab rather than through setPage, so historyPageOf finds it by a child
    // search and not by an index.
    w.pageControl()->addTab(historyPage, QStringLiteral("History"));
    historyPage->applyCaptionsNow();
}

SensorsPage& sensorsPageOf(const TMDIChild& w) { return pageAt<SensorsPage>(w, TMDIChild::PageSensors); }

AlarmsPage& alarmsPageOf(const TMDIChild& w) { return pageAt<AlarmsPage>(w, TMDIChild::PageAlarms); }

SettingsPage& settingsPageOf(const TMDIChild& w) { return pageAt<SettingsPage>(w, TMDIChild::PageSettings); }

ProductionPage& productionPageOf(const TMDIChild& w) { return pageAt<ProductionPage>(w, TMDIChild::PageProduction); }

ConfigFileActions& configFileActionsOf(const TMDIChild& w)
{
    auto* actions = productionPageOf(w).findChild<ConfigFileActions*>(QString(), Qt::FindDirectChildrenOnly);
    Q_ASSERT(actions);
    return *actions;
}

HistoryPage& historyPageOf(const TMDIChild& w)
{
    // findChild searches recursively by default and returns the first HistoryPage under the tab
    // control.
    auto* page = w.pageControl()->findChild<HistoryPage*>();
    Q_ASSERT(page);
    return *page;
}

history::HistoryStore* historyStoreOf(const TMDIChild& w) { return historyPageOf(w).store(); }

bool recordHistory(const TMDIChild& w, const history::Event& event)
{
    history::HistoryStore* store = historyStoreOf(w);
    // A window without a store returns false without calling record.
    return store && store->record(event);
}

MonitoringPage& monitoringPageOf(const TMDIChild& w) { return pageAt<MonitoringPage>(w, TMDIChild::PageMonitoring); }

} // namespace zt
