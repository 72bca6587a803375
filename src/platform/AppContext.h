#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace zt {

class Clock;
class HidController;
class Prompts;
class LocaleInfo;

// Everything the windows take from the outside world, built once in main()
// and by each test for itself.
struct AppContext {
    Clock* clock = nullptr;
    HidController* hid = nullptr;
    Prompts* prompts = nullptr;
    LocaleInfo* locale = nullptr;

    // Full path of "ZandrelTool.ini".
    QString settingsPath;
    // Folder of the executable.
    QString appDir;
    // The default folder of every file the user saves and of the monitoring
    // autosave ("Documents/Zandrel"): never the program's folder.
    QString userDocumentsDir;

    bool manufacturing = false;
    bool simulate = false;
    // Command-line arguments after the program name; a restart passes them on.
    QStringList arguments;

    // Starts a new instance of the program with these arguments about two
    // seconds from now, without waiting. Tests replace it with a recorder.
    std::function<void(const QStringList& args)> startNewInstanceDelayed;
    // Ends the running instance (closes every window).
    std::function<void()> quit;
};

} // namespace zt
