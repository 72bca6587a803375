#include "protocol/Alarms.h"

#include <gtest/gtest.h>

namespace zt::alarms {
namespace {

TEST(ThresholdTable, DefaultsEncodeAsTheDetectorExpects)
{
    // CxHy 10 / 20 in hundredths, O2 19,5 / 23,5, CO 20 / 40, H2S 10 / 20 in tenths.
    const ThresholdTable t{1000, 195, 200, 100, 2000, 235, 400, 200};
    EXPECT_EQ(encodeThresholds(t), QByteArray::fromHex("E803C300C8006400D007EB009001C800"));
}

TEST(ThresholdTable, DecodeIsTheInverseAndNeedsSixteenBytes)
{
    const ThresholdTable t{0, 1, 0xFFFF, 0x1234, 600, 60000, 7, 65535};
    const QByteArray bytes = encodeThresholds(t) + QByteArray(8, '\x55');
    const auto back = decodeThresholds(bytes);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, t);
    EXPECT_FALSE(decodeThresholds(bytes.left(15)).has_value());
}

TEST(ThresholdTable, MethaneInHundredthsOthersInTenths)
{
    const int expected[kThresholdCount] = {100, 10, 10, 10, 100, 10, 10, 10};
    for (int i = 0; i < kThresholdCount; ++i)
        EXPECT_EQ(scaleOf(i), expected[i]) << i;
}

TEST(SignallingBytes, LockAndVibrationLevel)
{
    EXPECT_EQ(lockFor(true), 0);
    EXPECT_EQ(lockFor(false), 1);
    EXPECT_EQ(encodeLock(1).toHex(), "01");
    EXPECT_EQ(encodeVibrationLevel(2).toHex(), "02");
    EXPECT_EQ(decodeVibrationLevel(QByteArray::fromHex("03ff")), std::optional<std::uint8_t>(3));
    EXPECT_FALSE(decodeVibrationLevel(QByteArray()).has_value());
}

} // namespace
} // namespace zt::alarms
