#include "protocol/SensorUnits.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace zt::units {
namespace {

TEST(UnitsText, BinaryDigitsOfAtLeastFive)
{
    EXPECT_EQ(unitsText(0), "00000");
    EXPECT_EQ(unitsText(3), "00011");
    EXPECT_EQ(unitsText(0x13), "10011");
    EXPECT_EQ(unitsText(0xB3), "10110011");
}

TEST(UnitsText, PutEditsTheLastFiveDigits)
{
    struct Case {
        const char* what;
        const char* text;
        bool eChem;
        UnitChoice choice; // o2, co, h2s, cxhy
        const char* edited;
        std::uint8_t byte;
    } cases[] = {
        // E-Chem sensor, CO and H2S in mg/m3 as read; CO back to ppm.
        {"E-Chem example", "00010011", true, {0, 0, 1, 0}, "00010010", 0x12},
        {"E-Chem in mg/m3", "00010011", true, {1, 1, 1, 1}, "00011111", 0x1F},
        // An O2 sensor clears both E-Chem bits whatever the O2 box shows.
        {"O2 clears bits 3 and 4", "00011011", false, {1, 1, 0, 0}, "00000001", 0x01},
        {"bits 5 to 7 go back as read", "10100000", false, {0, 1, 1, 1}, "10100111", 0xA7},
        {"short text", "11", false, {0, 0, 0, 1}, "00100", 0x04},
        {"nothing read yet", "", true, {1, 0, 0, 0}, "11000", 0x18},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString edited = editUnitsText(QString::fromUtf8(c.text), c.eChem, c.choice);
        EXPECT_EQ(edited, QString::fromUtf8(c.edited));
        EXPECT_EQ(unitsByte(edited), c.byte);
    }
}

TEST(UnitsText, ByteOfAText)
{
    EXPECT_EQ(unitsByte(QStringLiteral("00010010")), 0x12);
    EXPECT_EQ(unitsByte(QStringLiteral("11")), 3);
    EXPECT_EQ(unitsByte(QString()), 0);
    // Anything but binary digits gives 0.
    EXPECT_EQ(unitsByte(QStringLiteral("10a1")), 0);
    EXPECT_EQ(unitsByte(QStringLiteral("102")), 0);
    EXPECT_EQ(unitsByte(QStringLiteral(" 101")), 0);
}

TEST(SensorStatusBytes, EncodeAndDecode)
{
    EXPECT_EQ(encodeStatus({1, 1, 0, 1}).toHex(), "01010001");
    const auto s = decodeStatus(QByteArray::fromHex("0102000100"));
    ASSERT_TRUE(s);
    EXPECT_EQ(*s, (SensorStatus{1, 2, 0, 1}));
    EXPECT_FALSE(decodeStatus(QByteArray::fromHex("010200")));
}

TEST(SensorStatusBytes, WhatTheGroupSends)
{
    struct Case {
        const char* what;
        StatusGroupState group; // o2, co, CO radio, CО-H2S radio, h2s, ch4
        const char* hex;
    } cases[] = {
        {"everything, combined sensor", {true, true, false, true, true, true}, "01010101"},
        {"CO-only sensor drops H2S", {true, true, true, false, true, false}, "01020000"},
        {"CO checked without a radio", {false, true, false, false, true, false}, "00000100"},
        {"CO cleared", {false, false, false, false, true, true}, "00000101"},
        {"nothing", {}, "00000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(encodeStatus(statusOf(c.group)).toHex(), c.hex);
    }
}

} // namespace
} // namespace zt::units
