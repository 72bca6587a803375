#pragma once

// The monitoring CSV file: its lines, its name, its folder and a write that
// never leaves a half-written file behind.

#include "device/CsvFile.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>

namespace zt {

class MonitoringChart;

namespace monexport {

// The first line of every file.
extern const char* const kHeader;

// Header, then one line per sample for the first `rows` samples: X of
// series 0 (a day number in Time mode), then the values of series 0 to 16,
// each in the shortest decimal form with `separator` and followed by ";".
// Lines end with CR LF, the last one too.
[[nodiscard]] QByteArray csvText(const MonitoringChart& chart, int rows, bool timeOfDay, QChar separator);

// The shortest decimal form of a value (15 significant digits), as the
// export writes it; fast for whole numbers, which most values are.
void appendNumber(QByteArray& out, double value, QChar separator);

// A checked "Sensors Status" box and the text of its concentration edit.
struct GasPart {
    QString caption;
    QString concentration;
};

// "QRV_N<serial>_" + "<caption>_<concentration>_" per checked box + date +
// "_" + Unix seconds + ("_AutoSave") + ".csv", made safe as a file name.
[[nodiscard]] QString fileName(std::uint32_t serial, const QList<GasPart>& gases, const QString& dateText,
                               std::int64_t unixSeconds, bool autosave);

// Replaces every character a file name cannot hold on any of the desktop
// systems ("/", "\", ":", "*", "?", quotes, "<", ">", "|", control
// characters) with "-".
[[nodiscard]] QString safeFileName(const QString& name);

using csvfile::writeWhole;

} // namespace monexport
} // namespace zt
