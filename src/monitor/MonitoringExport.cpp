#include "monitor/MonitoringExport.h"

#include "device/NumberText.h"
#include "monitor/MonitoringChart.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <charconv>
#include <cmath>

namespace zt::monexport {
namespace {

// Below this a whole number prints all its digits in the shortest form.
constexpr double kWholeDigitsLimit = 1e15;

} // namespace

const char* const kHeader = "Time;O2/E-Chem;mVolt_O2;O2/E-ChemVolt;Sens_Temp;CO;mVolt_CO;COVolt;Temp_Volt;H2S;"
                            "mVolt_H2S;H2SVolt;CH4VOL;CH4LEL;Press;ADC_Batt;Volt_Batt;CPU_Temp";

void appendNumber(QByteArray& out, double value, QChar separator)
{
    if (std::fabs(value) < kWholeDigitsLimit && value == std::trunc(value)) {
        char buf[24];
        const auto res = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(value));
        out.append(buf, res.ptr - buf);
        return;
    }
    out.append(floatToStr(value, separator).toUtf8());
}

QByteArray csvText(const MonitoringChart& chart, int rows, bool timeOfDay, QChar separator)
{
    QByteArray out;
    out.reserve(qsizetype(rows + 1) * 200);
    out.append(kHeader);
    out.append("\r\n");
    for (int p = 0; p < rows; ++p) {
        const double x = chart.key(0, p);
        appendNumber(out, timeOfDay ? live::dayNumberOfTimeKey(x) : x, separator);
        out.append(';');
        for (int s = 0; s < live::kExportedSeries; ++s) {
            appendNumber(out, chart.value(s, p), separator);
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

bool folderWritable(const QString& dir)
{
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        return false;
    // Permission bits do not tell everything (read-only mounts, ACLs): try.
    QTemporaryFile probe(QDir(dir).filePath(QStringLiteral(".zandrel-XXXXXX")));
    return probe.open();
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
