#include "monitor/MonitoringExport.h"

#include "device/NumberText.h"
#include "monitor/MonitoringChart.h"

#include <QDir>
#include <QSharedPointer>
#include <QSaveFile>

#include <qcustomplot.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string_view>
#include <system_error>

namespace zt::monexport {
namespace {

// Below this a whole number prints all its digits in the shortest form.
constexpr double kWholeDigitsLimit = 1e15;
constexpr int kSignificantDigits = 15;

} // namespace

const char* const kHeader = "Time;O2/E-Chem;mVolt_O2;O2/E-ChemVolt;Sens_Temp;CO;mVolt_CO;COVolt;Temp_Volt;H2S;"
                            "mVolt_H2S;H2SVolt;CH4VOL;CH4LEL;Press;ADC_Batt;Volt_Batt;CPU_Temp";

namespace {

// The separator as the bytes the file holds, worked out once per file.
void appendNumberWith(QByteArray& out, double value, QChar separator, const QByteArray& sepBytes)
{
    char buf[40];
    if (std::fabs(value) < kWholeDigitsLimit && value == std::trunc(value)) {
        const auto res = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(value));
        out.append(buf, res.ptr - buf);
        return;
    }
    // Fifteen significant digits without trailing zeros, in fixed notation
    // exactly where the general form keeps it; the exponent forms differ in
    // spelling ("1E20"), so those few take the general routine.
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

} // namespace

void appendNumber(QByteArray& out, double value, QChar separator)
{
    appendNumberWith(out, value, separator, QString(separator).toUtf8());
}

QByteArray csvText(const MonitoringChart& chart, int rows, bool timeOfDay, QChar separator)
{
    const QByteArray sep = QString(separator).toUtf8();
    // The containers once, not a shared pointer per value.
    std::array<QSharedPointer<QCPGraphDataContainer>, live::kExportedSeries> series;
    for (int s = 0; s < live::kExportedSeries; ++s)
        series[std::size_t(s)] = chart.plot()->graph(s)->data();
    rows = std::max(0, std::min(rows, series[0]->size()));

    QByteArray out;
    out.reserve(qsizetype(rows + 1) * 200);
    out.append(kHeader);
    out.append("\r\n");
    for (int p = 0; p < rows; ++p) {
        const double x = series[0]->at(p)->key;
        appendNumberWith(out, timeOfDay ? live::dayNumberOfTimeKey(x) : x, separator, sep);
        out.append(';');
        for (const auto& data : series) {
            appendNumberWith(out, p < data->size() ? data->at(p)->value : 0.0, separator, sep);
            out.append(';');
        }
        out.append("\r\n");
    }
    return out;
}

QString fileName(std::uint32_t serial, const QList<GasPart>& gases, const QString& dateText, std::int64_t unixSeconds,
                 bool autosave)
{
    QString name = QStringLiteral("QRV_N") + QString::number(serial) + u'_';
    for (const GasPart& g : gases)
        name += g.caption + u'_' + g.concentration + u'_';
    name += dateText + u'_' + QString::number(unixSeconds);
    if (autosave)
        name += QStringLiteral("_AutoSave");
    return safeFileName(name + QStringLiteral(".csv"));
}

QString safeFileName(const QString& name)
{
    static const QString kForbidden = QStringLiteral("/\\:*?\"<>|");
    QString out = name;
    for (QChar& c : out)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || kForbidden.contains(c))
            c = u'-';
    return out;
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

} // namespace zt::monexport
