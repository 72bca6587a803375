#pragma once

#include "config/ProductionSheetLink.h"
#include "protocol/SettingsTable.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <optional>
#include <variant>

namespace zt {

// A detector's configuration as the production sheet holds it, kept in a
// file that outlives the window: every group of the sheet, one value per
// row, and where it came from. The file is JSON (docs/config-file-format.md):
// numbers as numbers, whatever the system's decimal separator, members in a
// fixed order, one row a line, so two files diff well.
namespace configfile {

using Grid = ProductionSheetLink::Grid;

// Files of a newer format are refused, never half read.
constexpr int kFormatVersion = 1;
// Far beyond any configuration (a few kilobytes): a larger file is refused
// before it is parsed.
constexpr qint64 kMaxFileBytes = 1024 * 1024;
constexpr const char* kFormatName = "Zandrel detector configuration";

// Where the configuration came from.
struct Source {
    std::uint32_t serialNumber = 0;
    QString firmware; // "1.85"
    QString hardware; // "1.02"
    QString cpuId;
    QString saved;   // local date and time, ISO 8601
    QString program; // the version of the program that saved it

    bool operator==(const Source&) const = default;
};

// One cell: nothing (not read), a number, or a text that is not a number
// (the radio's coding rate "4/5").
using Value = std::variant<std::monostate, double, QString>;

struct Configuration {
    Source source;
    settings::Layout layout = settings::Layout::Current;
    // The groups present, their values in the sheet's row order.
    std::map<Grid, QList<Value>> groups;
    // Values as the file wrote them ("1e15"), for messages; empty for a
    // configuration that came from no file.
    std::map<Grid, QStringList> written;

    bool operator==(const Configuration& o) const
    {
        return source == o.source && layout == o.layout && groups == o.groups;
    }
};

// The detector family a firmware version text belongs to (its major
// number); -1 when the text is not a version.
[[nodiscard]] int firmwareFamily(const QString& firmware);

// The row names a group has in the file (the settings by their layout).
[[nodiscard]] QStringList rowNames(Grid grid, settings::Layout layout);
// The group's member name in the file, and its caption on the sheet.
[[nodiscard]] QString groupKey(Grid grid);
[[nodiscard]] QString groupLabel(Grid grid);
// Every group, in sheet order.
[[nodiscard]] QList<Grid> allGroups();

// A sheet text as a value: empty is nothing; a number in the system's
// notation is a number; anything else stays text.
[[nodiscard]] Value valueFromText(const QString& text, QChar separator);
// A value as the sheet shows it (the way the decoders write numbers).
[[nodiscard]] QString textFromValue(const Value& value, QChar separator);

// Reads a configuration from the texts of a sheet. Groups whose rows are
// all empty are left out.
template <typename Cells>
Configuration fromSheet(const Cells& cellText, settings::Layout layout, const QList<Grid>& groups, QChar separator)
{
    Configuration c;
    c.layout = layout;
    for (const Grid g : groups) {
        QList<Value> values;
        bool any = false;
        const int rows = int(rowNames(g, layout).size());
        for (int r = 0; r < rows; ++r) {
            values << valueFromText(cellText(g, r), separator);
            any = any || !std::holds_alternative<std::monostate>(values.back());
        }
        if (any)
            c.groups[g] = values;
    }
    return c;
}

[[nodiscard]] QByteArray write(const Configuration& config);

struct ReadResult {
    std::optional<Configuration> config;
    // Why the text is not a configuration, in English and Russian.
    QString errorEnglish;
    QString errorRussian;
};
[[nodiscard]] ReadResult read(const QByteArray& bytes);

// What stands against writing `file` into a detector of `layout` running
// `firmware`: empty when nothing does.
struct Refusal {
    QString english;
    QString russian;
    [[nodiscard]] bool isEmpty() const { return english.isEmpty(); }
};
[[nodiscard]] Refusal refusalFor(const Configuration& file, settings::Layout layout, const QString& firmware);

// Coefficients compare as the 32-bit floats the detector keeps, so text
// rounding is no difference; thresholds and ranges at the precision the
// detector stores (`a` the expected value); other numbers by value; texts
// exactly.
[[nodiscard]] bool sameValue(Grid grid, const Value& a, const Value& b, int row = -1);

// What stands against writing the values themselves, as the pages check a
// typed value: the field each must fit, the sensor status values the
// firmware knows, the radio's ranges, and the rules that tie rows together
// (the order of alarm levels, the gas ranges' bounds) once all their rows
// hold values. Null rows are not checked. Names group, row and rule.
[[nodiscard]] Refusal valueRefusal(const Configuration& config);

// The value the detector keeps for a number of `grid`, row `row`: alarm
// thresholds and ranges at their stored precision (19.55 % is kept as
// 19.6); other values as they are.
[[nodiscard]] double storedValue(Grid grid, int row, double value);

// The rows whose values are finer than the detector keeps them.
struct Rounding {
    Grid grid;
    QString row;
    QString written; // as the file wrote it
    double stored;
};
[[nodiscard]] QList<Rounding> roundedRows(const Configuration& config);

// A row's value as the file wrote it, else as a text of the value.
[[nodiscard]] QString quotedValue(const Configuration& config, Grid grid, int row);

struct Difference {
    Grid grid;
    QString row;
    Value expected; // the file's (or what was sent)
    Value actual;   // the detector's (nothing: not read)
};
// Row by row over the groups of `expected`, in sheet order.
[[nodiscard]] QList<Difference> compare(const Configuration& expected, const Configuration& actual);

} // namespace configfile
} // namespace zt
