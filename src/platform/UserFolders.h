#pragma once

#include <QString>

namespace zt {

inline constexpr const char* kSettingsFileName = "ZandrelTool.ini";

// What decides whether the program runs portable, keeping its settings file
// beside the executable.
struct ProgramFolder {
    QString dir;                 // folder of the executable
    bool buildTree = false;      // the folder the build put the program in
    bool settingsPresent = false; // a "ZandrelTool.ini" is already there
    bool writable = false;       // a file can be created there (tried only with a sign above)
    bool systemFolder = false;   // /usr/..., Program Files: an installed program
};

// Looks at `dir` on disk; `buildDir` is the folder the build put the
// program in (empty for none).
[[nodiscard]] ProgramFolder inspectProgramFolder(const QString& dir, const QString& buildDir);

// Portable only on an explicit sign (the build tree, or a settings file
// someone put there) in a folder the user can write that is not a system
// folder; being writable alone is no sign (root can write /usr/bin).
[[nodiscard]] bool isPortable(const ProgramFolder& folder);

// Where "ZandrelTool.ini" lives: beside the executable when portable,
// otherwise in the user's configuration folder (for every user, root too).
[[nodiscard]] QString chooseSettingsPath(const ProgramFolder& folder, const QString& userConfigDir);

// The user's configuration folder of the program ("~/.config/Zandrel").
[[nodiscard]] QString userConfigDir();

// The default folder of every file the user saves and of the monitoring
// autosave: a "Zandrel" folder in the user's documents (or, without one, in
// the user's data folder). Not created here.
[[nodiscard]] QString userFilesDir();

} // namespace zt
