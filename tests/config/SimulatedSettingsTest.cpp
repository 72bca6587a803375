#include "protocol/SettingsTable.h"
#include "support/DeviceBench.h"

#include <gtest/gtest.h>

namespace zt::test {
namespace {

// What the simulated detector does with the settings, units and status
// commands when the bytes are not what the program sends.
TEST(SimulatedSettings, ATableWithoutItsEndByteIsNotTaken)
{
    DeviceBench b;
    const auto before = b.detector.state.settings;
    QByteArray table = settings::encodeRequest(settings::Layout::Current, settings::SettingsRecord{});
    table[56] = 0;
    b.window->sendRequest(85, table);
    ASSERT_TRUE(b.settle());
    b.window->sendRequest(85, table.left(40));
    ASSERT_TRUE(b.settle());
    EXPECT_EQ(b.detector.state.settings, before);
    EXPECT_EQ(b.detector.counters().malformedRequests, 2);
}

TEST(SimulatedSettings, LayoutFollowsTheFirmwareVersion)
{
    struct Case {
        std::uint8_t major;
        std::uint8_t minor;
        bool legacy;
    } cases[] = {{1, 26, true}, {1, 27, false}, {0, 99, true}, {2, 5, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1.%2").arg(c.major).arg(c.minor).toStdString());
        DeviceBench b({.open = false});
        b.detector.state.sw_maj = c.major;
        b.detector.state.sw_min = c.minor;
        EXPECT_EQ(b.detector.legacySettings(), c.legacy);
        b.detector.state.settings.SensorsUnits = 0x13;
        b.detector.state.settings.O2Chem = 1;
        b.detector.state.settings.StopTime = 500;
        b.detector.state.settings.CoefH2SppmToMg = 142;
        b.open();
        b.takeRequests();
        b.window->sendRequest(102);
        ASSERT_TRUE(b.settle());
        const QByteArray answer = b.window->exchange().answerPayload();
        // Offset 22 holds Flash_Write_Time in the legacy layout.
        EXPECT_EQ(answer.mid(22, 2).toHex(), c.legacy ? "0f00" : "8e00");
        EXPECT_EQ(answer.mid(40, 4).toHex(), c.legacy ? "00000000" : "13000001");
        // A legacy detector keeps its units in its coefficients.
        b.window->sendRequest(82, QByteArray(1, '\x07'));
        ASSERT_TRUE(b.settle());
        EXPECT_EQ(b.detector.state.settings.SensorsUnits, c.legacy ? 0x13 : 0x07);
    }
}

TEST(SimulatedSettings, ShortStatusIsNotTaken)
{
    DeviceBench b;
    b.window->sendRequest(68, QByteArray::fromHex("010200"));
    ASSERT_TRUE(b.settle());
    EXPECT_EQ(b.detector.state.sensorStatus, (units::SensorStatus{1, 1, 1, 1}));
    EXPECT_EQ(b.detector.counters().malformedRequests, 1);
}

} // namespace
} // namespace zt::test
