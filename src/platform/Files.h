#pragma once

#include <QString>

namespace zt {

// Whether a file can be created in `dir`: tried, not guessed from permission
// bits, which miss read-only mounts and ACLs.
[[nodiscard]] bool isDirectoryWritable(const QString& dir);

} // namespace zt
