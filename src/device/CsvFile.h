#pragma once

// What the CSV exports share: numbers in their shortest decimal form with
// the system's separator, and a write that never leaves half a file (which
// the configuration files use too).

#include <QByteArray>
#include <QChar>
#include <QString>

namespace zt::csvfile {

// The shortest decimal form of a value (15 significant digits) with
// `separator`, whose bytes `sepBytes` are worked out once per file; fast for
// whole numbers, which most values are.
void appendNumber(QByteArray& out, double value, QChar separator, const QByteArray& sepBytes);

// Writes `data` to `path` as a whole: an old file stays intact until the new
// one is complete. On failure returns false and says why in `error`.
[[nodiscard]] bool writeWhole(const QString& path, const QByteArray& data, QString& error);

} // namespace zt::csvfile
