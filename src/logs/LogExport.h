#pragma once

// The data-log CSV file: its lines, its name and a write that never leaves
// a half-written file behind.

#include "device/CsvFile.h"

#include <QByteArray>
#include <QString>

namespace zt {

class LogChart;
class LogTableModel;

namespace logexport {

// The header of the layout version, then one line per chart point of the
// first `rows` points (fewer when the chart holds fewer): the time of series
// 0 as the table shows it, then the value of every field series in the
// shortest decimal form with `separator`, each followed by ";". Lines end
// with CR LF. The header's "°" is the one byte 0xB0, as the tool's files
// have always held it.
[[nodiscard]] QByteArray csvText(const LogChart& chart, int version, int rows, QChar separator,
                                 const QString& shortDateFormat);

// The same file from the log table's records, in table order: the first
// `rows` rows of the layout `version`, stopping at a blank or other row.
[[nodiscard]] QByteArray csvText(const LogTableModel& table, int version, int rows, QChar separator,
                                 const QString& shortDateFormat);
// Rows the table form of the file would hold.
[[nodiscard]] int tableRecords(const LogTableModel& table, int version);

// The chosen name with ".csv" appended unless it ends in it already.
[[nodiscard]] QString withCsvSuffix(const QString& name);

using csvfile::writeWhole;

} // namespace logexport
} // namespace zt
