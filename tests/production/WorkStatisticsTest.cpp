#include "production/WorkStatisticsPage.h"
#include "support/DeviceBench.h"

#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace zt::test {
namespace {

WorkStatisticsPage& statisticsOf(DeviceBench& b)
{
    return *qobject_cast<WorkStatisticsPage*>(b.window->page(TMDIChild::PageWorkStatistics));
}

TEST(WorkStatistics, ShownPageReadsTheSixteenCounters)
{
    DeviceBench b;
    b.detector.state.statistics.moves = false;
    for (int i = 0; i < 16; ++i)
        b.detector.state.statistics.base[std::size_t(i)] = std::uint32_t(1000 * i + 7);
    b.detector.state.statistics.base[3] = 0xFFFFFFFFU;
    WorkStatisticsPage& page = statisticsOf(b);
    const int from = int(b.log().size());
    EXPECT_EQ(commandsOf(requestsOf(b, [&] { b.window->setActivePage(TMDIChild::PageWorkStatistics); })),
              QList<int>{55});
    EXPECT_EQ(linesSince(b, from), (QStringList{"Get work statistics..", "Complete."}));
    const char* names[] = {"AlarmTime",        "ScrLEDTime",       "WorkTime",        "StopTime",
                           "SleepTime",        "RunTime",          "StandByTime",     "TurnOffTime",
                           "WorkFrozen20Time", "WorkFrozen10Time", "WorkFrozen0Time", "WorkHeat10Time",
                           "WorkHeat20Time",   "WorkHeat30Time",   "WorkHeat40Time",  "WorkHeatTime"};
    EXPECT_TRUE(page.table->item(0, 0)->text().isEmpty());
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(page.table->item(i + 1, 0)->text(), names[i]);
        if (i != 3) {
            EXPECT_EQ(page.valueText(i + 1), QString::number(1000 * i + 7));
        }
    }
    EXPECT_EQ(page.valueText(4), "4294967295");
    EXPECT_EQ(page.table->item(17, 0)->text(), "CRC16");
    EXPECT_TRUE(page.valueText(17).isEmpty());
}

TEST(WorkStatistics, ResetShowsZeroInEveryRowAndZeroesTheDetector)
{
    DeviceBench b;
    WorkStatisticsPage& page = statisticsOf(b);
    b.window->setActivePage(TMDIChild::PageWorkStatistics);
    ASSERT_TRUE(b.settle());
    // The detector keeps counting while it runs.
    const QString workTime = page.valueText(3);
    b.t.clock.advance(10000);
    requestsOf(b, [&] { page.getButton->click(); });
    EXPECT_GE(page.valueText(3).toLongLong(), workTime.toLongLong() + 10);

    const int from = int(b.log().size());
    EXPECT_EQ(commandsOf(requestsOf(b, [&] { page.resetButton->click(); })), QList<int>{56});
    EXPECT_EQ(linesSince(b, from), (QStringList{"Reset work statistics..", "Complete."}));
    EXPECT_TRUE(b.t.prompts.asked.isEmpty());
    for (int r = 1; r <= 17; ++r)
        EXPECT_EQ(page.valueText(r), "0") << r;
    requestsOf(b, [&] { page.getButton->click(); });
    for (int r = 1; r <= 16; ++r)
        EXPECT_LE(page.valueText(r).toLongLong(), 1) << r;
}

} // namespace
} // namespace zt::test
