#pragma once

class QWidget;

namespace zt {

struct AppContext;
class AlarmsPage;
class ConfigFileActions;
class MainWindowLink;
class MonitoringPage;
class ProductionPage;
class SensorsPage;
class SettingsPage;
class TMDIChild;

// The one place that knows every page of a device window. The window frame
// (device/) knows pages only as widgets at an index; the pages know the
// frame and its events, never each other's classes. Building a window here
// keeps the includes between folders pointing one way.

// A device window with the pages of every subsystem in place.
[[nodiscard]] TMDIChild* createDeviceWindow(AppContext& ctx, MainWindowLink& mainWindow, QWidget* parent = nullptr);

// Puts the subsystems' pages into a window's frame.
void assemblePages(TMDIChild& window);

// The page at its place in a window built here.
[[nodiscard]] SensorsPage& sensorsPageOf(const TMDIChild& window);
[[nodiscard]] AlarmsPage& alarmsPageOf(const TMDIChild& window);
[[nodiscard]] SettingsPage& settingsPageOf(const TMDIChild& window);
[[nodiscard]] MonitoringPage& monitoringPageOf(const TMDIChild& window);
[[nodiscard]] ProductionPage& productionPageOf(const TMDIChild& window);
// The production sheet's configuration files.
[[nodiscard]] ConfigFileActions& configFileActionsOf(const TMDIChild& window);

} // namespace zt
