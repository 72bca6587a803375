/*
 * Turns the chart's samples into the bytes of a monitoring CSV file and builds that file's name.
 * csvText writes the key and the exported series values of each sample through
 * csvfile::appendNumber. fileName joins the serial, the checked gases, the date and the Unix
 * seconds, then passes the result through safeFileName.
 */
#include "monitor/MonitoringExport.h"

#include "device/CsvFile.h"
#include "monitor/MonitoringChart.h"

#include <QDir>

#include <algorithm>

namespace zt::monexport {

const char* const kHeader = "Time;O2/E-Chem;mVolt_O2;O2/E-ChemVolt;Sens_Temp;CO;mVolt_CO;COVolt;Temp_Volt;H2S;"
                            "mVolt_H2S;H2SVolt;CH4VOL;CH4LEL;Press;ADC_Batt;Volt_Batt;CPU_Temp";

void appendNumber(QByteArray& out, double value, QChar separator)
{
    // Passes the separator both as a character and as its UTF-8 bytes, as csvText does.
    csvfile::appendNumber(out, value, separator, QString(separator).toUtf8());
}

QByteArray csvText(const MonitoringChart& chart, int rows, bool timeOfDay, QChar separator)
{
    const QByteArray sep = QString(separator).toUtf8();
    // rows is held to 0..pointCount(0): 500 rows of a 300-sample chart writes 300, and a negative
    // count writes only the header.
    rows = std::max(0, std::min(rows, chart.pointCount(0)));

    QByteArray out;
    out.reserve(qsizetype(rows + 1) * 200);
    out.append(kHeader);
    out.append("\r\n");
    for (int p = 0; p < rows; ++p) {
        const double x = chart.key(0, p);
        csvfile::appendNumber(out, timeOfDay ? live::dayNumberOfTimeKey(x) : x, separator, sep);
        out.append(';');
        // Every value, the last one too, is followed by ";", so each data line ends in ";" before
        // CR LF while the header does not.
        for (int s = 0; s < live::kExportedSeries; ++s) {
            csvfile::appendNumber(out, chart.value(s, p), separator, sep);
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
    // Characters below 0x20, DEL (0x7F) and the listed ones each become "-", so "a:b/c" becomes
    // "a-b-c" and the length never changes.
    for (QChar& c : out)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || kForbidden.contains(c))
            c = u'-';
    return out;
}

} // namespace zt::monexport
