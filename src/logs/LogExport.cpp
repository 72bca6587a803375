/*
 * Turns the data log into CSV bytes, taken either from the chart's points or from the table's
 * records, through one template, lines(), that writes the layout's header and one line per row.
 * DateTimeTexts writes each time in the table's format, yet calls LogTableModel::dateTimeText only
 * once per day and builds the hh:mm:ss part itself. The chart form is limited by its shortest
 * series; the table form by tableRecords, the leading run of rows of one layout version.
 */
#include "logs/LogExport.h"

#include "device/CsvFile.h"
#include "logs/LogChart.h"
#include "logs/LogTableModel.h"
#include "protocol/LogRecords.h"

#include <algorithm>
#include <cmath>

namespace zt::logexport {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

// Expects v in 0..99: 7 gives "07", 23 gives "23".
void appendTwoDigits(QByteArray& out, std::int64_t v)
{
    out.append(char('0' + v / 10));
    out.append(char('0' + v % 10));
}

// The table's date-time text, with the date part made once per day.
class DateTimeTexts {
public:
    explicit DateTimeTexts(QString shortDate) : m_shortDate(std::move(shortDate)) {}

    void append(QByteArray& out, double key)
    {
        const auto secs = static_cast<std::int64_t>(std::floor(key));
        // Seconds outside the uint32 range fall back to the table's full text for the clamped
        // value.
        if (secs < 0 || secs > std::int64_t(UINT32_MAX)) {
            out.append(LogTableModel::dateTimeText(std::uint32_t(std::clamp<std::int64_t>(secs, 0, UINT32_MAX)),
                                                   m_shortDate)
                           .toUtf8());
            return;
        }
        // m_day starts at -1, so the first key always builds the date part.
        const std::int64_t day = secs / kSecondsPerDay;
        if (day != m_day) {
            m_day = day;
            // Midnight of that day, whose text ends in the eight characters of "00:00:00"; cutting
            // them leaves the reusable prefix.
            const QString whole = LogTableModel::dateTimeText(std::uint32_t(day * kSecondsPerDay), m_shortDate);
            // The date and the blank before the time.
            m_datePart = whole.left(whole.size() - 8).toUtf8();
        }
        // Time of day rebuilt by hand: s = 3725 gives 01:02:05.
        const std::int64_t s = secs % kSecondsPerDay;
        out.append(m_datePart);
        appendTwoDigits(out, s / 3600);
        out.append(':');
        appendTwoDigits(out, s / 60 % 60);
        out.append(':');
        appendTwoDigits(out, s % 60);
    }

private:
    QString m_shortDate;
    std::int64_t m_day = -1;
    QByteArray m_datePart;
};

} // namespace

namespace {

// The header and `rows` lines of `series` values each; `key(p)` is the time
// of line p and `value(s, p)` its value in series s.
template <typename Key, typename Value>
QByteArray lines(int version, int rows, int series, QChar separator, const QString& shortDateFormat, Key key,
                 Value value)
{
    const QByteArray sep = QString(separator).toUtf8();
    QByteArray out;
    // A rough size guess per line, so the buffer rarely grows while lines are appended.
    out.reserve(qsizetype(rows + 1) * (24 + series * 10));
    out.append(logrec::csvHeader(version).toLatin1());
    out.append("\r\n");
    DateTimeTexts times(shortDateFormat);
    for (int p = 0; p < rows; ++p) {
        times.append(out, key(p));
        // Fields are always split by ';'; `separator` is only the decimal mark handed to
        // appendNumber.
        out.append(';');
        for (int s = 0; s < series; ++s) {
            csvfile::appendNumber(out, value(s, p), separator, sep);
            out.append(';');
        }
        out.append("\r\n");
    }
    return out;
}

} // namespace

QByteArray csvText(const LogChart& chart, int version, int rows, QChar separator, const QString& shortDateFormat)
{
    // Series beyond the layout's value count are not exported.
    const int series = std::min(chart.seriesCount(), logrec::valueCount(version));
    // Only the points the chart holds: a cleared chart exports what is left.
    int points = series > 0 ? chart.pointCount(0) : 0;
    for (int s = 1; s < series; ++s)
        points = std::min(points, chart.pointCount(s));
    // Rows are cut to the shortest series: asked 500 with series of 300 and 280 points gives 280
    // lines, timed by series 0.
    rows = std::clamp(rows, 0, points);
    return lines(
        version, rows, series, separator, shortDateFormat, [&](int p) { return chart.key(0, p); },
        [&](int s, int p) { return chart.value(s, p); });
}

int tableRecords(const LogTableModel& table, int version)
{
    int rows = 0;
    // Counting stops at the first missing row or a row of another version, so only a leading run
    // counts.
    while (rows < table.shownRows()) {
        const LogTableModel::Row* row = table.row(rows);
        if (!row || row->version != version)
            break;
        ++rows;
    }
    return rows;
}

QByteArray csvText(const LogTableModel& table, int version, int rows, QChar separator, const QString& shortDateFormat)
{
    rows = std::clamp(rows, 0, tableRecords(table, version));
    return lines(
        version, rows, logrec::valueCount(version), separator, shortDateFormat,
        [&](int p) { return double(table.row(p)->record.time); },
        [&](int s, int p) { return logrec::fieldValue(version, s, table.row(p)->record.raw[std::size_t(s)]); });
}

// The test ignores case: "LOG.CSV" is kept as it is.
QString withCsvSuffix(const QString& name)
{
    return name.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive) ? name : name + QStringLiteral(".csv");
}

} // namespace zt::logexport
