/*
 * Checks RedrawPacer on a virtual clock. A change is drawn at once if the last draw is an interval
 * old; otherwise the pacer holds and draws the pending change when the interval ends. Every draw
 * is reported through the draw callback and every hold or release through the hold callback. The
 * same pacing is then checked on a LogChart, on a QTableView wrapped by paceViewRedraws, and on
 * the log page while its decoder takes block answers in a tight loop.
 */
#include "LogBench.h"

#include "logs/RedrawPacer.h"
#include "platform/VirtualClock.h"
#include "sim/SimDataLog.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>

#include <qcustomplot.h>

#include <gtest/gtest.h>

namespace zt::test {
namespace {

constexpr int kInterval = 100;

TEST(RedrawPacer, DrawsAtMostOnceAnIntervalAndTheLastChangeAtTheLatestAtItsEnd)
{
    // Changes a fixed gap apart: faster and slower than the interval.
    for (int gap : {1, 10, 40, 99, 100, 101, 250}) {
        SCOPED_TRACE(gap);
        VirtualClock clock;
        std::vector<std::int64_t> drawnAt;
        std::vector<bool> holds;
        RedrawPacer pacer(clock, kInterval, [&] { drawnAt.push_back(clock.nowMs()); },
                          [&](bool hold) { holds.push_back(hold); });
        std::vector<std::int64_t> changedAt;
        for (int i = 0; i < 40; ++i) {
            changedAt.push_back(clock.nowMs());
            pacer.changed();
            clock.advance(gap);
        }
        // One more interval lets the pacer draw whatever was still pending after the last change.
        clock.advance(kInterval);
        EXPECT_FALSE(pacer.holding());
        ASSERT_FALSE(drawnAt.empty());
        EXPECT_EQ(drawnAt.front(), changedAt.front()) << "the first change is drawn at once";
        for (std::size_t i = 1; i < drawnAt.size(); ++i)
            EXPECT_GE(drawnAt[i] - drawnAt[i - 1], kInterval) << i;
        // Every change is drawn, an interval late at the most.
        for (std::int64_t t : changedAt) {
            // The first draw at or after each change must come within one interval of it.
            const auto next = std::lower_bound(drawnAt.begin(), drawnAt.end(), t);
            ASSERT_NE(next, drawnAt.end()) << "change at " << t << " never drawn";
            EXPECT_LE(*next - t, kInterval) << "change at " << t;
        }
        if (gap >= kInterval)
            EXPECT_EQ(drawnAt, changedAt) << "changes slower than the interval are each drawn at once";
        else
            EXPECT_LE(drawnAt.size(), std::size_t(40 * gap / kInterval + 2));
        // Holds and releases alternate, and each release draws.
        for (std::size_t i = 0; i < holds.size(); ++i)
            EXPECT_EQ(holds[i], i % 2 == 0);
        EXPECT_EQ(holds.size() % 2, 0U);
        EXPECT_EQ(pacer.redraws(), int(drawnAt.size()));
    }
}

TEST(RedrawPacer, LogChartDrawsAtAPaceWhilePointsPourIn)
{
    VirtualClock clock;
    LogChart chart;
    chart.resize(800, 400);
    chart.show();
    chart.setSeries({QStringLiteral("O2"), QStringLiteral("CO")}, {false, true});
    QCoreApplication::processEvents();
    // Pacing starts only after the first processEvents, so the setup draw falls outside the count.
    chart.paceRedraws(clock);
    QSignalSpy drawn(chart.plot(), &QCustomPlot::afterReplot);
    const int blocks = 50;
    for (int b = 0; b < blocks; ++b) {
        chart.addPoints(0, {1.7e9 + b * 60.0}, {20.9 - b * 0.01});
        chart.addPoints(1, {1.7e9 + b * 60.0}, {double(b)});
        chart.setAutomaticScaling();
        QCoreApplication::processEvents();
        clock.advance(10);
    }
    const auto whileReading = drawn.count();
    EXPECT_GE(whileReading, 1);
    // 50 blocks 10 ms apart span 500 ms, which allows at most 6 replots while they arrive.
    EXPECT_LE(whileReading, blocks * 10 / kInterval + 1);
    clock.advance(kInterval);
    QCoreApplication::processEvents();
    EXPECT_EQ(drawn.count(), whileReading + 1) << "the last points are drawn once the interval ends";
}

TEST(RedrawPacer, ATableViewRepaintsAtAPaceWhileRowsPourIn)
{
    VirtualClock clock;
    QStandardItemModel model(0, 3);
    QTableView view;
    view.setModel(&model);
    paceViewRedraws(view, clock, kInterval);
    model.appendRow(new QStandardItem(QStringLiteral("1")));
    // The view paces by turning updatesEnabled off while it holds and back on when it draws.
    EXPECT_TRUE(view.updatesEnabled()) << "a lone change repaints at once";
    clock.advance(10);
    model.appendRow(new QStandardItem(QStringLiteral("2")));
    model.item(0)->setText(QStringLiteral("one"));
    EXPECT_FALSE(view.updatesEnabled()) << "changes within the interval wait";
    clock.advance(kInterval);
    EXPECT_TRUE(view.updatesEnabled()) << "and are painted at its end";
    EXPECT_EQ(model.rowCount(), 2);
}

TEST(RedrawPacer, TheLogPageDrawsBlocksThatPourInAtAPace)
{
    // Blocks as fast as a decoding loop takes them: the page's chart and
    // table both hold their redraws, and draw the last block at the end of
    // the interval.
    LogBench b;
    b.window->setActivePage(TMDIChild::PageLog);
    b.page().SelectLogFormatFromDB();
    sim::SimDataLog flash;
    flash.fill(b.page().decoder().version(), 0, 1700000000U, 60, true);
    // One interval passes first, so the first decoded block is not held back by a draw made during
    // setup.
    b.t.clock.advance(kInterval);
    const int before = b.page().chart().redraws();
    const int blocks = 60;
    for (int i = 0; i < blocks; ++i) {
        const int block = logblk::NumStartBlock + i;
        const QByteArray answer = logblk::memoryReadAnswer(flash.read(logblk::blockAddress(block), logblk::PageLog));
        b.page().decoder().AnswerOnCommandGetLog(reinterpret_cast<const std::uint8_t*>(answer.constData()), block);
        b.t.clock.advance(2);
    }
    // 60 blocks 2 ms apart span 120 ms, which allows at most 4 chart redraws.
    EXPECT_LE(b.page().chart().redraws() - before, blocks * 2 / kInterval + 2);
    EXPECT_FALSE(b.page().tableView->updatesEnabled()) << "the table holds its repaints";
    const int held = b.page().chart().redraws();
    b.t.clock.advance(kInterval);
    EXPECT_EQ(b.page().chart().redraws(), held + 1) << "the last block is drawn";
    EXPECT_TRUE(b.page().tableView->updatesEnabled());
    // The table and the chart end with the same number of rows, so pacing lost no block.
    EXPECT_EQ(b.page().table().shownRows(), b.page().chart().pointCount(0));
}

} // namespace
} // namespace zt::test
