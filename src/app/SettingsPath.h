#pragma once

#include "platform/Files.h"

#include <QString>

namespace zt {

inline constexpr const char* kSettingsFileName = "ZandrelTool.ini";

// Where "ZandrelTool.ini" lives: next to the executable, or in the per-user
// configuration folder when the program's folder cannot be written (an
// installed program under /usr or Program Files).
[[nodiscard]] QString chooseSettingsPath(const QString& appDir, bool appDirWritable, const QString& userConfigDir);

} // namespace zt
