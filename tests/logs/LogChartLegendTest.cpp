#include "logs/LogChart.h"

#include <QApplication>

#include <qcustomplot.h>

#include <gtest/gtest.h>

namespace zt::test {
namespace {

// The legend explains the data; it must not hide it. However many series,
// it lies beside the axis rectangle, and every data point stays inside it.
TEST(LogChartLegend, SitsBesideThePlotAndTheDataStaysInside)
{
    for (int series : {2, 9}) {
        SCOPED_TRACE(series);
        LogChart chart;
        chart.resize(1000, 400);
        chart.show();
        QApplication::processEvents();
        QStringList titles;
        std::vector<bool> right;
        for (int s = 0; s < series; ++s) {
            titles << QStringLiteral("Series %1").arg(s);
            right.push_back(s % 2 == 1);
        }
        chart.setSeries(titles, right);
        for (int s = 0; s < series; ++s) {
            QVector<double> keys, values;
            for (int i = 0; i < 50; ++i) {
                keys << 1.7e9 + i * 60.0;
                values << (i == 25 ? 400.0 : 5.0) * (s + 1);
            }
            chart.addPoints(s, keys, values);
        }
        chart.setAutomaticScaling();
        QCustomPlot* plot = chart.plot();
        plot->replot(QCustomPlot::rpImmediateRefresh);

        const QRect data = plot->axisRect()->rect();
        const QRect legend = plot->legend->outerRect();
        ASSERT_TRUE(plot->legend->visible());
        EXPECT_FALSE(data.intersects(legend)) << "legend over the data";
        EXPECT_GE(legend.left(), data.right());
        // The peaks of the left and the right axis are inside their ranges.
        for (int s = 0; s < series; ++s) {
            const QCPAxis* axis = right[std::size_t(s)] ? plot->yAxis2 : plot->yAxis;
            EXPECT_LT(400.0 * (s + 1), axis->range().upper) << s;
        }
    }
}

} // namespace
} // namespace zt::test
