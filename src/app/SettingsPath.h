#pragma once

#include <QString>

namespace zt {

inline constexpr const char* kSettingsFileName = "ZandrelTool.ini";

// Where "ZandrelTool.ini" lives: next to the executable, or in the per-user
// configuration folder when the program's folder cannot be written (an
// installed program under /usr or Program Files).
[[nodiscard]] QString chooseSettingsPath(const QString& appDir, bool appDirWritable, const QString& userConfigDir);

// Whether a file can be created in `dir` (tried, not guessed from permissions).
[[nodiscard]] bool isDirectoryWritable(const QString& dir);

} // namespace zt
