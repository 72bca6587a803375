#include "device/NumberText.h"
#include "monitor/MonitoringChart.h"
#include "monitor/MonitoringExport.h"
#include "platform/Files.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zt::test {
namespace {

TEST(MonitoringExportNumbers, SameTextAsTheGeneralFloatForm)
{
    const double values[] = {0.0, -0.0, 1.0, -7.0, 20.9, 1234.0, 3000000000.0, 4294967295.0, 753.3577533577534,
                             -12.5, 0.05, 1e14, 999999999999999.0, 1e15, 1.5e15, 1e20, 1e-5, 46037.41666666666,
                             -2147483648.0, std::numeric_limits<double>::quiet_NaN(), 7.8e-7, -7.8e-7, 0.0001,
                             0.00001, 0.00012345678901234567, 123456789012345.6, 1234567890123456.7,
                             -0.3, 2.0 / 3.0, 1.0 / 3.0, 99.99999999999999, 0.1 + 0.2,
                             std::numeric_limits<double>::infinity(), std::numeric_limits<double>::denorm_min(),
                             std::numeric_limits<double>::max()};
    for (const QChar sep : {QChar(','), QChar('.')}) {
        for (double v : values) {
            SCOPED_TRACE(v);
            QByteArray out;
            monexport::appendNumber(out, v, sep);
            EXPECT_EQ(QString::fromUtf8(out), floatToStr(v, sep));
        }
    }
}

TEST(MonitoringExportNames, GasesConcentrationsDateAndSeconds)
{
    const QList<monexport::GasPart> gases{{"CO", "[air];0.0;0.0;0.0;"}, {"CH4", "[N2];0.0;0.0;0.0;"}};
    EXPECT_EQ(monexport::fileName(1234, gases, "15.01.2026", 1768467600, false),
              "QRV_N1234_CO_[air];0.0;0.0;0.0;_CH4_[N2];0.0;0.0;0.0;_15.01.2026_1768467600.csv");
    EXPECT_EQ(monexport::fileName(7, {}, "15.01.2026", 1768467600, true), "QRV_N7_15.01.2026_1768467600_AutoSave.csv");
    EXPECT_EQ(monexport::fileName(4294967295u, {{"O2=E-Chem", "[N2]"}}, "2026-01-15", 1, false),
              "QRV_N4294967295_O2=E-Chem_[N2]_2026-01-15_1.csv");
}

TEST(MonitoringExportNames, CharactersAFileNameCannotHoldAreReplaced)
{
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"QRV_N1_1/15/2026_5.csv", "QRV_N1_1-15-2026_5.csv"},
        {"a\\b:c*d?e\"f<g>h|i", "a-b-c-d-e-f-g-h-i"},
        {"tab\there", "tab-here"},
        {"[air];0.0;0.0;0.0;=ok", "[air];0.0;0.0;0.0;=ok"},
        {"день", "день"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(monexport::safeFileName(QString::fromUtf8(c.in)), QString::fromUtf8(c.out));
    // Through the whole rule as well: a typed concentration cannot add a folder.
    EXPECT_EQ(monexport::fileName(1, {{"CO", "50/50"}}, "1/15/2026", 2, false), "QRV_N1_CO_50-50_1-15-2026_2.csv");
}

TEST(MonitoringExportFiles, WholeWriteReplacesAndReportsFailures)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("m.csv");
    QString error;
    ASSERT_TRUE(monexport::writeWhole(path, QByteArray("a long first version\r\n"), error));
    ASSERT_TRUE(monexport::writeWhole(path, QByteArray("short\r\n"), error));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("short\r\n"));

    EXPECT_FALSE(monexport::writeWhole(dir.filePath("missing/m.csv"), "x", error));
    EXPECT_FALSE(error.isEmpty());

    EXPECT_TRUE(isDirectoryWritable(dir.path()));
    EXPECT_FALSE(isDirectoryWritable(dir.filePath("missing")));
    EXPECT_FALSE(isDirectoryWritable(path)); // a file, not a folder
    EXPECT_FALSE(isDirectoryWritable(QString()));
}

TEST(MonitoringExportFiles, LinesOfAChart)
{
    MonitoringChart chart(QChar(','));
    std::array<double, live::kSeriesCount> v{};
    for (int i = 0; i < live::kSeriesCount; ++i)
        v[std::size_t(i)] = i + 0.5;
    chart.addSample(0.25, v, "0,25");
    v[0] = -1;
    chart.addSample(5.5, v, "5,5");
    const QByteArray text = monexport::csvText(chart, 2, false, QChar(','));
    const QList<QByteArray> lines = text.split('\n');
    ASSERT_EQ(lines.size(), 4); // three lines, each ending in CR LF
    EXPECT_EQ(lines[0], QByteArray(monexport::kHeader) + "\r");
    EXPECT_EQ(lines[1], "0,25;0,5;1,5;2,5;3,5;4,5;5,5;6,5;7,5;8,5;9,5;10,5;11,5;12,5;13,5;14,5;15,5;16,5;\r");
    EXPECT_EQ(lines[2], "5,5;-1;1,5;2,5;3,5;4,5;5,5;6,5;7,5;8,5;9,5;10,5;11,5;12,5;13,5;14,5;15,5;16,5;\r");
    EXPECT_TRUE(lines[3].isEmpty());
    // The header names 18 columns; every line holds 18 values.
    EXPECT_EQ(QByteArray(monexport::kHeader).count(';'), 17);
    EXPECT_EQ(lines[1].count(';'), 18);
}

} // namespace
} // namespace zt::test
