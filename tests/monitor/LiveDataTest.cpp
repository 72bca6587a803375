#include "device/NumberText.h"
#include "monitor/LiveData.h"

#include <gtest/gtest.h>

namespace zt::test {
namespace {

using live::AveragingWindow;

// O2 20.9, CO 5.0, H2S 0.3, CH4 1.23 vol% / 28.00 %LEL, 3 000 000 000 Pa,
// ADC codes 1234 / 2048 / 4095 / 1640, battery 372, sensor temperature
// -12.50 °C, SNS_REF -300, CPU -7.
const QByteArray kAnswer = QByteArray::fromHex("d100"
                                               "3200"
                                               "0300"
                                               "7b00"
                                               "f00a0000"
                                               "005ed0b2"
                                               "d204"
                                               "0008"
                                               "ff0f"
                                               "6806"
                                               "7401"
                                               "1efb"
                                               "d4fe"
                                               "f9ff");

TEST(LiveDataDecode, FieldsInOrderLittleEndianSigned)
{
    ASSERT_EQ(kAnswer.size(), live::kPayloadSize);
    const TGetDataSensorsS_struct r = live::decode(kAnswer + QByteArray(96, '\x55'));
    EXPECT_EQ(r.O2, 209);
    EXPECT_EQ(r.CO, 50);
    EXPECT_EQ(r.H2S, 3);
    EXPECT_EQ(r.CH4VOL, 123);
    EXPECT_EQ(r.CH4LEL, 2800u);
    EXPECT_EQ(r.Press, 3000000000u);
    EXPECT_EQ(r.O2Volt, 1234);
    EXPECT_EQ(r.COVolt, 2048);
    EXPECT_EQ(r.H2SVolt, 4095);
    EXPECT_EQ(r.TempVolt, 1640);
    EXPECT_EQ(r.Batt, 372);
    EXPECT_EQ(r.SensorTemp, -1250);
    EXPECT_EQ(r.PressTemp, -300);
    EXPECT_EQ(r.CPUTemp, -7);
    EXPECT_TRUE(r.RawString.isEmpty());
}

TEST(LiveDataDecode, ShortPayloadReadsZeros)
{
    const TGetDataSensorsS_struct r = live::decode(kAnswer.left(14));
    EXPECT_EQ(r.CH4LEL, 2800u);
    EXPECT_EQ(r.Press, 0x5E00u); // only its first two bytes arrived
    EXPECT_EQ(r.CPUTemp, 0);
}

TEST(LiveDataDecode, HexDumpBlankAndUpperCaseDigitsPerByte)
{
    EXPECT_EQ(live::hexDump(QByteArray::fromHex("000aff7b")), " 00 0A FF 7B");
    EXPECT_EQ(live::hexDump({}), "");
}

TEST(LiveDataValues, SeriesFromOneAnswer)
{
    const TGetDataSensorsS_struct r = live::decode(kAnswer);
    const live::BatteryValues battery{1.5, 3.72};
    const auto v = live::seriesValues(r, battery);
    const QChar sep(',');
    EXPECT_EQ(floatToStr(v[0], sep), "20,9");
    EXPECT_EQ(floatToStr(v[1], sep), "753,357753357753"); // 1234 × 2.5/4095 × 1000
    EXPECT_EQ(v[2], 1234);
    EXPECT_EQ(v[3], -12.5); // negative temperature stays negative
    EXPECT_EQ(v[4], 5.0);
    EXPECT_EQ(floatToStr(v[5], sep), "1250,30525030525");
    EXPECT_EQ(v[6], 2048);
    EXPECT_EQ(v[7], 1640);
    EXPECT_EQ(floatToStr(v[8], sep), "0,3");
    EXPECT_EQ(floatToStr(v[9], sep), "2500");
    EXPECT_EQ(v[10], 4095);
    EXPECT_EQ(floatToStr(v[11], sep), "1,23");
    EXPECT_EQ(v[12], 28.0);
    EXPECT_EQ(v[13], 3000000000.0); // above 2^31 - 1, still unsigned
    EXPECT_EQ(v[14], 1.5);
    EXPECT_EQ(v[15], 3.72);
    EXPECT_EQ(v[16], -7);
    EXPECT_EQ(v[17], -300);
}

TEST(LiveDataValues, MillivoltsUseTheExactQuotient)
{
    // A rounded 0.00061 V per code would give 2497.95 mV here.
    EXPECT_EQ(floatToStr(live::millivolts(4095), QChar('.')), "2500");
    EXPECT_EQ(floatToStr(live::dividerVolts(4095), QChar('.')), "5");
    EXPECT_EQ(floatToStr(live::millivolts(1), QChar('.')), "0.610500610500611");
}

TEST(LiveDataBattery, ZeroWordKeepsTheLastValuesInBothModes)
{
    using live::TimeMode;
    struct Step {
        std::uint16_t Batt;
        TimeMode mode;
        const char* series14;
        const char* series15;
    } steps[] = {
        {0, TimeMode::SecondsAfterStart, "0", "0"}, // nothing read yet: 0
        {3000, TimeMode::SecondsAfterStart, "3.66300366300366", "30"},
        {0, TimeMode::SecondsAfterStart, "3.66300366300366", "30"},
        {0, TimeMode::Time, "3.66300366300366", "30"},
        {2000, TimeMode::Time, "2000", "2.44200244200244"},
        {0, TimeMode::Time, "2000", "2.44200244200244"},
        {372, TimeMode::SecondsAfterStart, "0.454212454212454", "3.72"},
    };
    live::BatteryValues values;
    int n = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(++n);
        live::applyBatteryRule(s.Batt, s.mode, values);
        EXPECT_EQ(floatToStr(values.VBNotNull1, QChar('.')), s.series14);
        EXPECT_EQ(floatToStr(values.VBNotNull2, QChar('.')), s.series15);
    }
}

TEST(LiveDataTime, SecondsAfterStartAreWholeSecondsPlusMillisecondsOfNow)
{
    const QDateTime base(QDate(2026, 1, 15), QTime(10, 0, 0, 900));
    // The milliseconds of the base do not count; those of now do.
    EXPECT_DOUBLE_EQ(live::secondsAfterStart(base, base), 0.9);
    EXPECT_DOUBLE_EQ(live::secondsAfterStart(base.addMSecs(200), base), 1.1);
    EXPECT_DOUBLE_EQ(live::secondsAfterStart(base.addSecs(3600).addMSecs(-900), base), 3600.0);
}

TEST(LiveDataTime, DayNumbersCountFrom1899_12_30LocalTime)
{
    const QDateTime t(QDate(2026, 1, 15), QTime(10, 0, 0));
    EXPECT_EQ(floatToStr(live::dayNumberOfTimeKey(live::timeKey(t)), QChar(',')), "46037,4166666667");
    const QDateTime noon(QDate(1899, 12, 31), QTime(12, 0, 0));
    EXPECT_DOUBLE_EQ(live::dayNumberOfTimeKey(live::timeKey(noon)), 1.5);
    const QDateTime ms(QDate(2026, 1, 15), QTime(0, 0, 0, 500));
    EXPECT_DOUBLE_EQ(live::dayNumberOfTimeKey(live::timeKey(ms)), 46037 + 500 / 86400000.0);
}

AveragingWindow::Codes codes(int i) { return {std::uint16_t(100 * i), std::uint16_t(10 * i + 1), std::uint16_t(1000 + i)}; }

TEST(LiveDataAveraging, FiveRowsOverSevenSamples)
{
    // Sample 6 never enters the window: when it arrives the window is full
    // and not yet shifting.
    AveragingWindow win;
    const double expected[7][3] = {
        {100, 11, 1001},              // sample 1
        {100, 11, 1001},              // sample 1
        {150, 16, 1001.5},            // 1-2
        {200, 21, 1002},              // 1-3
        {250, 26, 1002.5},            // 1-4
        {300, 31, 1003},              // 1-5
        {420, 43, 1004.2},            // 2-5 and 7
    };
    for (int i = 1; i <= 7; ++i) {
        SCOPED_TRACE(i);
        const auto m = win.step(codes(i), 5);
        EXPECT_DOUBLE_EQ(m[0], expected[i - 1][0]);
        EXPECT_DOUBLE_EQ(m[1], expected[i - 1][1]);
        EXPECT_DOUBLE_EQ(m[2], expected[i - 1][2]);
    }
    EXPECT_EQ(win.CounterFullBuff, 6);
    // Once shifting, each sample enters and the oldest leaves.
    const auto m8 = win.step(codes(8), 5);
    EXPECT_DOUBLE_EQ(m8[0], (300 + 400 + 500 + 700 + 800) / 5.0);
}

TEST(LiveDataAveraging, ResetStartsAgainWithTheCurrentCodes)
{
    AveragingWindow win;
    (void)win.step(codes(1), 5);
    (void)win.step(codes(2), 5);
    win.reset();
    const auto m = win.step(codes(9), 5);
    EXPECT_DOUBLE_EQ(m[0], 900);
    EXPECT_EQ(win.CounterFullBuff, 1);
}

TEST(LiveDataAveraging, WindowOfOneRow)
{
    AveragingWindow win;
    EXPECT_DOUBLE_EQ(win.step(codes(1), 1)[0], 100); // current
    EXPECT_DOUBLE_EQ(win.step(codes(2), 1)[0], 100); // row 0, not stored
    EXPECT_DOUBLE_EQ(win.step(codes(3), 1)[0], 300); // shifting: the current only
    EXPECT_DOUBLE_EQ(win.step(codes(4), 1)[0], 400);
}

TEST(LiveDataAveraging, ShrinkingAndGrowingTheWindow)
{
    AveragingWindow win;
    for (int i = 1; i <= 4; ++i)
        (void)win.step(codes(i), 5); // rows 1..4, c = 4
    // Three rows now: rows 1..3 stay, c = 4 > 3 shifts.
    EXPECT_DOUBLE_EQ(win.step(codes(5), 3)[0], (200 + 300 + 500) / 3.0);
    // Grown to six: the new rows hold zeros until samples reach them.
    EXPECT_DOUBLE_EQ(win.step(codes(6), 6)[0], (200 + 300 + 500 + 0) / 4.0);
    // A huge count costs nothing until samples fill it.
    EXPECT_DOUBLE_EQ(win.step(codes(7), 2000000000)[0], (200 + 300 + 500 + 0 + 600) / 5.0);
    EXPECT_LE(win.AverBuf.size(), 6u);
}

} // namespace
} // namespace zt::test
