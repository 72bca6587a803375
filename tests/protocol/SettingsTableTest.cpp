#include "protocol/SettingsTable.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <vector>

namespace zt::settings {
namespace {

// One value per row of the layout, all zero but `row` (1-based).
std::vector<std::int64_t> only(Layout layout, int row, std::int64_t value)
{
    std::vector<std::int64_t> v(std::size_t(rowCount(layout)), 0);
    v[std::size_t(row - 1)] = value;
    return v;
}

QByteArray bytes(const QByteArray& payload, int offset, int n) { return payload.mid(offset, n); }

int rowOf(Layout layout, const char* name)
{
    const auto rows = fields(layout);
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (QByteArray(rows[i].name) == name)
            return int(i) + 1;
    return 0;
}

TEST(SettingsLayouts, RowsOffsetsAndWidths)
{
    EXPECT_EQ(rowCount(Layout::Current), 26);
    EXPECT_EQ(rowCount(Layout::Legacy), 22);
    EXPECT_EQ(layoutFor(26), Layout::Legacy);
    EXPECT_EQ(layoutFor(27), Layout::Current);

    struct Case {
        Layout layout;
        int row;
        const char* name;
        int offset;
        int bytes;
    } cases[] = {
        {Layout::Current, 1, "LED_Alarm_PWM", 0, 2},
        {Layout::Current, 13, "CoefCOppmToMg", 24, 2},
        // Listed between rows 13 and 15, stored after the E-Chem flag.
        {Layout::Current, 14, "CoefCHEMppmToMg", 44, 2},
        {Layout::Current, 15, "NFCTimeOutDetectSeconds", 26, 1},
        {Layout::Current, 21, "Life_Time_Prescaller", 32, 4},
        {Layout::Current, 25, "SensorsUnits", 40, 1},
        {Layout::Current, 26, "O2Chem", 43, 1},
        {Layout::Legacy, 12, "Flash_Write_Time", 22, 2},
        {Layout::Legacy, 14, "StopTime", 26, 2},
        {Layout::Legacy, 19, "Life_Time_Prescaller", 32, 4},
        {Layout::Legacy, 22, "LogAlarmTimeOut", 39, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Field& f = fields(c.layout)[std::size_t(c.row - 1)];
        EXPECT_STREQ(f.name, c.name);
        EXPECT_EQ(f.offset, c.offset);
        EXPECT_EQ(f.bytes, c.bytes);
    }
    // No two rows of a layout share a byte.
    for (Layout l : {Layout::Current, Layout::Legacy}) {
        std::vector<int> owner(kRequestSize, 0);
        for (const Field& f : fields(l))
            for (int b = f.offset; b < f.offset + f.bytes; ++b) {
                EXPECT_EQ(owner[std::size_t(b)], 0) << f.name << " at " << b;
                owner[std::size_t(b)] = 1;
            }
    }
}

TEST(SettingsRequest, AllZeroIsFiftySixZerosAndTheEndByte)
{
    for (Layout l : {Layout::Current, Layout::Legacy}) {
        const QByteArray p = encodeRequest(l, std::vector<std::int64_t>(std::size_t(rowCount(l)), 0));
        ASSERT_EQ(p.size(), 57);
        EXPECT_EQ(p.left(56), QByteArray(56, '\0'));
        EXPECT_EQ(static_cast<std::uint8_t>(p[56]), 0xDB);
    }
}

TEST(SettingsRequest, FieldsAtTheirOffsetsWithTheirLowBits)
{
    struct Case {
        const char* what;
        Layout layout;
        const char* row;
        std::int64_t value;
        int offset;
        const char* hex; // bytes at offset
    } cases[] = {
        {"row 14 after the flag", Layout::Current, "CoefCHEMppmToMg", 300, 44, "2c01"},
        {"32-bit prescaler", Layout::Current, "Life_Time_Prescaller", 100000, 32, "a0860100"},
        {"negative prescaler", Layout::Current, "Life_Time_Prescaller", -1, 32, "ffffffff"},
        {"8-bit row keeps its low byte", Layout::Current, "BattLow", 300, 28, "2c"},
        {"16-bit row keeps its low word", Layout::Current, "Vibro_PWM", 70000, 2, "7011"},
        {"units byte", Layout::Current, "SensorsUnits", 0x13, 40, "13"},
        {"E-Chem flag", Layout::Current, "O2Chem", 1, 43, "01"},
        {"legacy stop time", Layout::Legacy, "StopTime", 500, 26, "f401"},
        {"legacy prescaler", Layout::Legacy, "Life_Time_Prescaller", 100000, 32, "a0860100"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int row = rowOf(c.layout, c.row);
        ASSERT_GT(row, 0);
        const QByteArray p = encodeRequest(c.layout, only(c.layout, row, c.value));
        const QByteArray expected = QByteArray::fromHex(c.hex);
        EXPECT_EQ(bytes(p, c.offset, int(expected.size())), expected);
        // Nothing else is touched.
        QByteArray rest = p;
        rest.replace(c.offset, int(expected.size()), QByteArray(int(expected.size()), '\0'));
        EXPECT_EQ(rest.left(56), QByteArray(56, '\0'));
        EXPECT_EQ(static_cast<std::uint8_t>(p[56]), 0xDB);
    }
}

TEST(SettingsRequest, FromARecordLeavesTheReservedWordAndLegacyTailZero)
{
    SettingsRecord r;
    r.reserved = 0xBEEF;
    r.SensorsUnits = 0xFF;
    r.O2Chem = 1;
    r.StopTime = 500;
    r.CoefH2SppmToMg = 142;
    const QByteArray current = encodeRequest(Layout::Current, r);
    EXPECT_EQ(bytes(current, 41, 2), QByteArray(2, '\0'));
    EXPECT_EQ(bytes(current, 22, 2).toHex(), "8e00");
    EXPECT_EQ(bytes(current, 40, 1).toHex(), "ff");
    const QByteArray legacy = encodeRequest(Layout::Legacy, r);
    EXPECT_EQ(bytes(legacy, 26, 2).toHex(), "f401");
    EXPECT_EQ(bytes(legacy, 22, 2), QByteArray(2, '\0')); // Flash_Write_Time, not CoefH2SppmToMg
    EXPECT_EQ(legacy.mid(40, 16), QByteArray(16, '\0'));
    EXPECT_EQ(static_cast<std::uint8_t>(legacy[56]), 0xDB);
}

TEST(SettingsAnswer, RoundTripBothLayouts)
{
    SettingsRecord r;
    r.LED_Alarm_PWM = 1;
    r.LPS_WarmUP_Time = 65535;
    r.CoefCOppmToMg = 116;
    r.CoefCHEMppmToMg = 300;
    r.NFCTimeOutWaitMinutes = 255;
    r.Life_Time_Prescaller = -100000;
    r.LogAlarmTimeOut = 7;
    r.SensorsUnits = 0xB3;
    r.reserved = 0x1234;
    r.O2Chem = 2;
    const QByteArray answer = encodeAnswer(Layout::Current, r);
    SettingsRecord back;
    ASSERT_TRUE(decodeAnswer(Layout::Current, answer, back));
    EXPECT_EQ(back, r);
    EXPECT_EQ(valueOf(back, fields(Layout::Current)[20]), -100000); // shown signed

    SettingsRecord legacy;
    legacy.Task_Latency = 10;
    legacy.StopTime = 500;
    legacy.CoefVolToLEL = 227;
    SettingsRecord legacyBack;
    legacyBack.O2Chem = 1; // not part of a legacy answer: kept
    legacyBack.SensorsUnits = 0x13;
    ASSERT_TRUE(decodeAnswer(Layout::Legacy, encodeAnswer(Layout::Legacy, legacy), legacyBack));
    EXPECT_EQ(legacyBack.StopTime, 500);
    EXPECT_EQ(legacyBack.Task_Latency, 10);
    EXPECT_EQ(legacyBack.CoefVolToLEL, 227);
    EXPECT_EQ(legacyBack.O2Chem, 1);
    EXPECT_EQ(legacyBack.SensorsUnits, 0x13);
}

TEST(SettingsAnswer, TooShortChangesNothing)
{
    SettingsRecord r;
    r.BattLow = 33;
    const SettingsRecord before = r;
    EXPECT_FALSE(decodeAnswer(Layout::Current, QByteArray(45, '\x11'), r));
    EXPECT_EQ(r, before);
    // A legacy answer ends at offset 39.
    EXPECT_TRUE(decodeAnswer(Layout::Legacy, QByteArray(40, '\x01'), r));
    EXPECT_EQ(r.BattLow, 1);
    EXPECT_EQ(r.Life_Time_Prescaller, 0x01010101);
}

TEST(SettingsValues, SetValueKeepsTheLowBits)
{
    SettingsRecord r;
    const auto rows = fields(Layout::Current);
    setValue(r, rows[16], 300); // BattLow
    EXPECT_EQ(r.BattLow, 0x2C);
    setValue(r, rows[0], -1); // LED_Alarm_PWM
    EXPECT_EQ(r.LED_Alarm_PWM, 0xFFFF);
    setValue(r, rows[20], 0xFFFFFFFFLL); // Life_Time_Prescaller
    EXPECT_EQ(r.Life_Time_Prescaller, -1);
    EXPECT_EQ(valueOf(r, rows[0]), 65535);
}

} // namespace
} // namespace zt::settings
