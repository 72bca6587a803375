#pragma once

#include <QString>

namespace zt::platform {

// SQLite's locking does not hold on a network file system: a database there
// is corrupted by two stations writing at once.

// The name of the network file system with this statfs magic number, or an
// empty text for a local one.
[[nodiscard]] QString networkFileSystemName(unsigned long magic);

// The network file system the nearest existing folder of `path` lies on;
// empty when it is local or cannot be told.
[[nodiscard]] QString networkFileSystemOf(const QString& path);

} // namespace zt::platform
