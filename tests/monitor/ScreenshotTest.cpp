#include "monitor/MonitorBench.h"

#include <QCoreApplication>
#include <QImage>
#include <QLineEdit>

#include <qcustomplot.h>

#include <gtest/gtest.h>

namespace zt::test {
namespace {

// Pixels inside the chart's plotting area that pass `match`.
int pixelsInPlot(const MonitoringChart& chart, const std::function<bool(QColor)>& match)
{
    QCustomPlot* plot = chart.plot();
    const QImage img = plot->toPixmap(plot->width(), plot->height()).toImage();
    // Inside the axes, clear of their lines.
    const QRect inner = plot->axisRect()->rect().adjusted(3, 3, -3, -3);
    int n = 0;
    for (int y = inner.top(); y <= inner.bottom(); ++y)
        for (int x = inner.left(); x <= inner.right(); ++x)
            n += match(img.pixelColor(x, y)) ? 1 : 0;
    return n;
}

// Polling the simulated detector draws the live curves: the oxygen line
// (red, left axis) and the methane line with its circles (black, right
// axis). With ZANDREL_SCREENSHOT=file.png the window is saved there as well.
TEST(MonitoringScreen, PollingDrawsLiveCurves)
{
    MonitorBench b;
    b.detector.state.liveMoves = true;
    b.window->resize(1391, 813);
    b.showPage();
    b.page().pollFrequencyEdit->setText(QStringLiteral("2"));
    b.pollData();
    for (int i = 0; i < 60; ++i)
        ASSERT_TRUE(b.nextSample());
    b.chart().replotNow();

    const int red = pixelsInPlot(b.chart(), [](QColor c) { return c.red() > 170 && c.green() < 110 && c.blue() < 110; });
    const int black = pixelsInPlot(b.chart(), [](QColor c) { return c.red() < 70 && c.green() < 70 && c.blue() < 70; });
    EXPECT_GT(red, 300);
    EXPECT_GT(black, 300);
    // The scales follow the data: oxygen around 20.9, methane around 0.3.
    EXPECT_TRUE(b.chart().plot()->yAxis->range().contains(20.9));
    EXPECT_LT(b.chart().plot()->yAxis2->range().upper, 1.0);

    const QString path = qEnvironmentVariable("ZANDREL_SCREENSHOT");
    if (!path.isEmpty()) {
        // Let the labels take their new widths first.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        EXPECT_TRUE(b.window->grab().save(path));
    }
}

} // namespace
} // namespace zt::test
