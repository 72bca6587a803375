#include "monitor/LiveData.h"
#include "monitor/MonitorBench.h"
#include "sim/SimLiveReadings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace zt::test {
namespace {

TEST(SimLiveReadings, PayloadLayout)
{
    sim::LiveReadings r;
    r.O2 = 0x0102;
    r.CO = 0x0304;
    r.H2S = 0x0506;
    r.CH4VOL = 0x0708;
    r.CH4LEL = 0x090A0B0C;
    r.Press = 0xB2D05E00;
    r.O2Volt = 0x0D0E;
    r.COVolt = 0x0F10;
    r.H2SVolt = 0x1112;
    r.TempVolt = 0x1314;
    r.Batt = 0;
    r.SensorTemp = -1250;
    r.PressTemp = -300;
    r.CPUTemp = -7;
    EXPECT_EQ(sim::encodeLiveReadings(r).toHex(' '),
              "02 01 04 03 06 05 08 07 0c 0b 0a 09 00 5e d0 b2 0e 0d 10 0f 12 11 14 13 00 00 1e fb d4 fe f9 ff");
    // What the program decodes is what the detector sent.
    const TGetDataSensorsS_struct d = live::decode(sim::encodeLiveReadings(r));
    EXPECT_EQ(d.CH4LEL, r.CH4LEL);
    EXPECT_EQ(d.Press, r.Press);
    EXPECT_EQ(d.SensorTemp, r.SensorTemp);
}

TEST(SimLiveReadings, MovingReadingsStayNearTheirBaseAndRepeat)
{
    sim::LiveReadings base;
    base.Batt = 0;
    base.CH4VOL = 0;
    base.Press = 4294967290u; // at the top: must not wrap
    base.SensorTemp = -32760; // at the bottom: must not wrap
    bool o2Moved = false;
    bool ch4Moved = false;
    for (int ms = 0; ms < 3600000; ms += 5123) {
        const sim::LiveReadings r = sim::movedReadings(base, ms);
        EXPECT_EQ(r, sim::movedReadings(base, ms)); // the same instant, the same answer
        EXPECT_LE(std::abs(int(r.O2) - int(base.O2)), 3);
        EXPECT_LE(std::abs(int(r.O2Volt) - int(base.O2Volt)), 17);
        EXPECT_LE(r.CH4VOL, 60);
        EXPECT_GE(r.Press, 4294967000u);
        EXPECT_LE(r.SensorTemp, -32690);
        EXPECT_EQ(r.Batt, 0); // a missing battery reading stays missing
        o2Moved = o2Moved || r.O2 != base.O2;
        ch4Moved = ch4Moved || r.CH4VOL != base.CH4VOL;
    }
    EXPECT_TRUE(o2Moved);
    EXPECT_TRUE(ch4Moved);
    // The battery runs down slowly.
    base.Batt = 372;
    EXPECT_EQ(sim::movedReadings(base, 0).Batt, 372);
    EXPECT_EQ(sim::movedReadings(base, 3600000).Batt, 366);
}

TEST(SimLiveReadings, DetectorAnswersCommand20)
{
    MonitorBench b;
    b.detector.state.live.O2 = 195;
    b.detector.state.live.Batt = 0;
    b.pollData();
    ASSERT_TRUE(b.nextSample());
    EXPECT_EQ(b.detector.lastLiveAnswer(), b.detector.state.live);
    EXPECT_EQ(b.page().GetDataSensorsS.O2, 195);
    EXPECT_EQ(b.page().GetDataSensorsS.Batt, 0);
    const auto requests = b.detector.requests();
    ASSERT_FALSE(requests.isEmpty());
    EXPECT_EQ(requests.last().command, 20);
    EXPECT_TRUE(requests.last().payload.isEmpty());

    // By default the readings move with time.
    b.detector.state.liveMoves = true;
    QList<std::uint16_t> seen;
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(b.nextSample());
        seen << b.page().GetDataSensorsS.O2Volt;
        EXPECT_EQ(b.page().GetDataSensorsS.O2Volt, b.detector.lastLiveAnswer().O2Volt);
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_NE(seen.first(), seen.last());
}

} // namespace
} // namespace zt::test
