#include "logs/LogDecoder.h"

#include "device/TMDIChild.h"
#include "logs/LogChart.h"
#include "logs/LogTableModel.h"
#include "protocol/LogBlocks.h"

#include <QVector>

#include <algorithm>
#include <array>
#include <limits>

namespace zt {
namespace {

// Series on the right value axis: the pressure and the raw sensor codes,
// which would flatten the gas lines on a shared axis.
bool onRightAxis(const QString& name)
{
    return name == QLatin1String("Pressure") || name.endsWith(QLatin1String("_ADC")) ||
           name.endsWith(QLatin1String("_Volt"));
}

} // namespace

LogDecoder::LogDecoder(TMDIChild& window, LogTableModel& table, LogChart& chart)
    : w(window), m_table(table), m_chart(chart)
{
}

int LogDecoder::CheckOldLogVersion()
{
    const int version = logrec::layoutVersion(w.GetInfDeviceS.sw_maj, w.GetInfDeviceS.sw_min);
    logRecordSize = logrec::recordSize(version);
    logRecordsCount = logrec::recordsCount(version);
    return version;
}

void LogDecoder::selectLayout()
{
    const int version = CheckOldLogVersion();
    const bool same = version == m_version;
    m_version = version;
    const auto fields = logrec::layout(m_version);
    m_format.assign(fields.begin(), fields.end());
    // The same layout again (the "Type Log" edit losing the focus) keeps
    // the records read: table and chart stay as they are.
    if (same)
        return;
    m_table.setLayout(m_version, int(m_format.size()));

    QStringList titles;
    std::vector<bool> right;
    for (std::size_t k = logrec::kFirstValueField; k < m_format.size(); ++k) {
        QString title = m_format[k].name_s;
        if (title == QLatin1String("CH4") && !w.manufacturing())
            title = QStringLiteral("CxHy");
        titles << title;
        right.push_back(onRightAxis(m_format[k].name_s));
    }
    m_chart.setSeries(titles, right);
    m_chart.setAutomaticScaling();
}

void LogDecoder::clearChart() { m_chart.clearPoints(); }

LogDecoder::Outcome LogDecoder::AnswerOnCommandGetLog(const std::uint8_t* message, int block)
{
    if (!layoutSelected())
        selectLayout();
    const int N = NumRecordsLog;
    const int M = logRecordsCount;
    const int blockCount = logblk::blockRecordCount(block, logRecordSize);
    CountOneDates = logblk::blockShownCount(block, logRecordSize);

    // An erased-looking block is reported and still decoded; it is counted
    // once, with the block's other records, when its CRC holds.
    if (logblk::looksErased(message))
        w.ProgramLog(LogColour::Red,
                     QStringLiteral("Read %1 records out of %2. Incorrect Data!!!").arg(N).arg(M),
                     QStringLiteral("Считано %1 записей из%2. Данные некорректные!!!").arg(N).arg(M));

    if (!logblk::crcMatches(message))
        return Outcome::CrcMismatch;

    w.ProgramLog(LogColour::Black, QStringLiteral("Read %1 records out of%2").arg(N).arg(M),
                 QStringLiteral("Считано %1 записей из %2").arg(N).arg(M));

    const int values = logrec::valueCount(m_version);
    const std::uint8_t* data = message + logblk::kDataOffset;
    std::array<QVector<double>, logrec::kMaxValues> keys;
    std::array<QVector<double>, logrec::kMaxValues> points;
    std::vector<LogTableModel::Row> rows(std::size_t(std::max(0, CountOneDates)));
    bool tooLarge = false;
    for (int i = 0; i < CountOneDates; ++i) {
        const logrec::LogRecord record =
            logrec::decodeRecord(m_version, data + std::size_t(i) * std::size_t(logRecordSize));
        for (int k = 0; k < values; ++k) {
            const double v = logrec::fieldValue(m_version, k, record.raw[std::size_t(k)]);
            if (v > double(std::numeric_limits<std::int32_t>::max()))
                tooLarge = true;
            keys[std::size_t(k)].append(double(record.time));
            points[std::size_t(k)].append(v);
        }
        rows[std::size_t(i)] = {CounterNumbering + i + 1, m_version, record};
        ++i_for_log;
    }
    if (tooLarge)
        w.ProgramLog(LogColour::Red, QStringLiteral("Log value is greate then MaxInt"),
                     QStringLiteral("Значение в логе больше MaxInt."));
    m_table.setHeaders(m_version);
    // A new read writes the table from row 1 again; the rows of a longer
    // earlier read stay behind it, out of view, until "Clear Table".
    if (CounterNumbering == 0)
        m_table.setShownRows(0);
    m_table.writeRows(CounterNumbering, rows);
    // Records of one block are in time order unless the clock was set back
    // inside it; the chart keeps its points sorted either way.
    for (int k = 0; k < values; ++k) {
        const QVector<double>& kk = keys[std::size_t(k)];
        const bool sorted = std::is_sorted(kk.begin(), kk.end());
        if (sorted) {
            m_chart.addPoints(k, kk, points[std::size_t(k)]);
        } else {
            for (int i = 0; i < kk.size(); ++i)
                m_chart.addPoints(k, {kk[i]}, {points[std::size_t(k)][i]});
        }
    }
    m_chart.setAutomaticScaling();

    CounterNumbering += CountOneDates;
    NumRecordsLog += blockCount;
    return Outcome::Shown;
}

} // namespace zt
