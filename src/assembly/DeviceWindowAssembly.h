#pragma once

class QWidget;

namespace zt {

struct AppContext;
class AlarmsPage;
class HistoryPage;
class ConfigFileActions;
class MainWindowLink;
class MonitoringPage;
class ProductionPage;
class SensorsPage;
class SettingsPage;
class TMDIChild;
namespace history {
class HistoryStore;
struct Event;
}

// The one place that knows every page of a device window. The window frame
// (device/) knows pages only as widgets at an index; the pages know the
// frame and its events, never each other's classes. Building a window here
// keeps the includes between folders pointing one way.

// A device window with the pages of every subsystem in place. `history` is
// the store its History page reads and its operations record into (none:
// the page says the history is not available).
[[nodiscard]] TMDIChild* createDeviceWindow(AppContext& ctx, MainWindowLink& mainWindow, QWidget* parent = nullptr,
                                            history::HistoryStore* history = nullptr);

// Puts the subsystems' pages into a window's frame.
void assemblePages(TMDIChild& window, history::HistoryStore* history = nullptr);

// The page at its place in a window built here.
[[nodiscard]] SensorsPage& sensorsPageOf(const TMDIChild& window);
[[nodiscard]] AlarmsPage& alarmsPageOf(const TMDIChild& window);
[[nodiscard]] SettingsPage& settingsPageOf(const TMDIChild& window);
[[nodiscard]] MonitoringPage& monitoringPageOf(const TMDIChild& window);
[[nodiscard]] ProductionPage& productionPageOf(const TMDIChild& window);
[[nodiscard]] HistoryPage& historyPageOf(const TMDIChild& window);
// The history store a window records into; null when it has none.
[[nodiscard]] history::HistoryStore* historyStoreOf(const TMDIChild& window);
// Records what an operation did to the window's detector (an event whose
// header came from eventHeaderFor); false when the window has no store or
// the event has to wait (the store's status says why).
bool recordHistory(const TMDIChild& window, const history::Event& event);
// The production sheet's configuration files.
[[nodiscard]] ConfigFileActions& configFileActionsOf(const TMDIChild& window);

} // namespace zt
