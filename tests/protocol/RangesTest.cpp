#include "protocol/Ranges.h"

#include <gtest/gtest.h>

namespace zt::ranges {
namespace {

TEST(GasRangeTable, EncodesLittleEndianInTableOrder)
{
    // O2 19,5 / 23,5, CO 0 / 2000, H2S 0 / 600 in tenths; CxHy 0,05 / 600 in
    // hundredths.
    const GasRangeTable t{195, 235, 0, 20000, 0, 6000, 5, 60000};
    EXPECT_EQ(encodeGasRanges(t), QByteArray::fromHex("C300EB000000204E00007017050060EA"));
    EXPECT_EQ(encodeGasRanges(t).size(), kGasRangeSize);
}

TEST(GasRangeTable, DecodeIsTheInverseAndNeedsSixteenBytes)
{
    const GasRangeTable t{0, 1, 0xFFFF, 0x1234, 600, 60000, 7, 0x8001};
    // An answer carries more than the table; the rest is not looked at.
    const QByteArray bytes = encodeGasRanges(t) + QByteArray(16, '\x55');
    const auto back = decodeGasRanges(bytes);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, t);
    EXPECT_FALSE(decodeGasRanges(bytes.left(15)).has_value());
    EXPECT_FALSE(decodeGasRanges(QByteArray()).has_value());
}

TEST(GasRangeTable, MethaneInHundredthsOthersInTenths)
{
    const int expected[kGasRangeCount] = {10, 10, 10, 10, 10, 10, 100, 100};
    for (int i = 0; i < kGasRangeCount; ++i)
        EXPECT_EQ(gasRangeScale(i), expected[i]) << i;
}

TEST(VoltRangeTable, RawCodesLittleEndian)
{
    const VoltRangeTable t{1234, 4095, 0, 65535, 256, 1};
    const QByteArray bytes = QByteArray::fromHex("D204FF0F0000FFFF00010100");
    EXPECT_EQ(encodeVoltRanges(t), bytes);
    const auto back = decodeVoltRanges(bytes + QByteArray(20, '\0'));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, t);
    EXPECT_FALSE(decodeVoltRanges(bytes.left(11)).has_value());
}

} // namespace
} // namespace zt::ranges
