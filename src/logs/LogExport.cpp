#include "logs/LogExport.h"

#include "device/NumberText.h"
#include "logs/LogChart.h"
#include "logs/LogTableModel.h"
#include "protocol/LogRecords.h"

#include <QSaveFile>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>
#include <system_error>

namespace zt::logexport {
namespace {

constexpr double kWholeDigitsLimit = 1e15;
constexpr int kSignificantDigits = 15;
constexpr std::int64_t kSecondsPerDay = 86400;

// The shortest decimal form (15 significant digits) with the separator.
void appendNumber(QByteArray& out, double value, QChar separator, const QByteArray& sepBytes)
{
    char buf[40];
    if (std::fabs(value) < kWholeDigitsLimit && value == std::trunc(value)) {
        const auto res = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(value));
        out.append(buf, res.ptr - buf);
        return;
    }
    if (std::isfinite(value)) {
        const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, kSignificantDigits);
        const std::string_view text(buf, std::size_t(res.ptr - buf));
        if (res.ec == std::errc() && text.find('e') == std::string_view::npos) {
            const auto point = text.find('.');
            if (point == std::string_view::npos) {
                out.append(buf, qsizetype(text.size()));
            } else {
                out.append(buf, qsizetype(point));
                out.append(sepBytes);
                out.append(buf + point + 1, qsizetype(text.size() - point - 1));
            }
            return;
        }
    }
    out.append(floatToStr(value, separator).toUtf8());
}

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
        if (secs < 0 || secs > std::int64_t(UINT32_MAX)) {
            out.append(LogTableModel::dateTimeText(std::uint32_t(std::clamp<std::int64_t>(secs, 0, UINT32_MAX)),
                                                   m_shortDate)
                           .toUtf8());
            return;
        }
        const std::int64_t day = secs / kSecondsPerDay;
        if (day != m_day) {
            m_day = day;
            const QString whole = LogTableModel::dateTimeText(std::uint32_t(day * kSecondsPerDay), m_shortDate);
            // The date and the blank before the time.
            m_datePart = whole.left(whole.size() - 8).toUtf8();
        }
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

QByteArray csvText(const LogChart& chart, int version, int rows, QChar separator, const QString& shortDateFormat)
{
    const int series = std::min(chart.seriesCount(), logrec::valueCount(version));
    // Only the points the chart holds: a cleared chart exports what is left.
    int points = series > 0 ? chart.pointCount(0) : 0;
    for (int s = 1; s < series; ++s)
        points = std::min(points, chart.pointCount(s));
    rows = std::clamp(rows, 0, points);

    const QByteArray sep = QString(separator).toUtf8();
    QByteArray out;
    out.reserve(qsizetype(rows + 1) * (24 + series * 10));
    out.append(logrec::csvHeader(version).toLatin1());
    out.append("\r\n");
    DateTimeTexts times(shortDateFormat);
    for (int p = 0; p < rows; ++p) {
        times.append(out, chart.key(0, p));
        out.append(';');
        for (int s = 0; s < series; ++s) {
            appendNumber(out, chart.value(s, p), separator, sep);
            out.append(';');
        }
        out.append("\r\n");
    }
    return out;
}

QString withCsvSuffix(const QString& name)
{
    return name.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive) ? name : name + QStringLiteral(".csv");
}

bool writeWhole(const QString& path, const QByteArray& data, QString& error)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        error = f.errorString();
        return false;
    }
    if (f.write(data) != data.size()) {
        error = f.errorString();
        f.cancelWriting();
        return false;
    }
    if (!f.commit()) {
        error = f.errorString();
        return false;
    }
    return true;
}

} // namespace zt::logexport
