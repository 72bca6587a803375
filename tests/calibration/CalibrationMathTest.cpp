/*
 * Tests the pure calibration arithmetic with fixed numbers and no device: how live samples are
 * computed from the coefficients, how typed references become scaled integers or faults, the pass
 * limits of the zero and span checks, and the accuracy figures. Each test calls the functions
 * directly, so a failure points at the maths rather than at the window or the exchange.
 */
#include "calibration/CalibrationMath.h"
#include "device/NumberText.h"

#include <gtest/gtest.h>

namespace zt::calb {
namespace {

// With false, the sample is 500 → 50 units, halved, minus 2, giving 23, and the span sample is
// just the half, 25. With true, both also take out -3.0 and 1.25: zero gives 23 / 1.25 + 3 = 21.4,
// span gives 18.4.
TEST(CalibrationMath, SamplesTakeOutTheCoefficientsOfTheMode)
{
    const Coefs c{-3.0, 1.25, 2.0, 2.0};
    // V = 500: 50 units.
    EXPECT_DOUBLE_EQ(zeroSample(500, c, false), 50.0 / 2 - 2);
    EXPECT_DOUBLE_EQ(zeroSample(500, c, true), (50.0 / 2 - 2) / 1.25 + 3);
    EXPECT_DOUBLE_EQ(spanSample(500, c, false), 25.0);
    EXPECT_DOUBLE_EQ(spanSample(500, c, true), (25.0 - 2) / 1.25);
}

TEST(CalibrationMath, ReferencesAreTruncatedAfterScaling)
{
    struct Case {
        const char* text;
        int scale;
        int expected;
    };
    // Either separator is accepted whatever the system separator is, surrounding spaces are
    // ignored, and scaling truncates: "0,99" at scale 10 is 9.9, kept as 9.
    const Case cases[] = {
        {"20,9", 10, 209}, {"20.9", 10, 209}, {"2.24", 100, 224}, {"2,24", 100, 224},
        {"0,5", 100, 50},  {"50", 10, 500},   {"0,99", 10, 9},    {" 25 ", 10, 250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(referenceValue(QString::fromUtf8(c.text), c.scale, QChar(',')), c.expected);
        EXPECT_EQ(referenceValue(QString::fromUtf8(c.text), c.scale, QChar('.')), c.expected);
    }
    EXPECT_THROW((void)referenceValue(QStringLiteral("abc"), 10, QChar(',')), ConversionError);
    EXPECT_THROW((void)referenceValue(QString(), 10, QChar(',')), ConversionError);
}

// Every hundredth from 0,01 to 9,99, typed with either separator on either
// system, scales to itself: 2,30 × 100 is 230 although its binary value is
// a hair below 2.3.
TEST(CalibrationMath, EveryTypedHundredthSurvivesTheScaling)
{
    for (const QChar system : {QChar(','), QChar('.')}) {
        for (const QChar typed : {QChar(','), QChar('.')}) {
            for (int hundredths = 1; hundredths <= 999; ++hundredths) {
                // For 230 hundredths this builds "2" + separator + "30". The two-digit padding
                // keeps 5 hundredths as "0,05" rather than "0,5".
                const QString text = QString::number(hundredths / 100) + typed +
                                     QString::number(hundredths % 100).rightJustified(2, QLatin1Char('0'));
                ASSERT_EQ(referenceValue(text, 100, system), hundredths) << text.toStdString();
                // Tenths of the electrochemical gases: the typed tenths, truncated.
                ASSERT_EQ(referenceValue(text, 10, system), hundredths / 10) << text.toStdString();
            }
        }
    }
}

TEST(CalibrationMath, ReferenceFaults)
{
    struct Case {
        const char* text;
        ReferenceFault fault;
    };
    // Blank or all-space text is Empty, and any minus sign is Negative, even -0,01. Zero is not a
    // fault here.
    const Case cases[] = {
        {"", ReferenceFault::Empty},          {"   ", ReferenceFault::Empty},   {"-5", ReferenceFault::Negative},
        {"-0,01", ReferenceFault::Negative},  {"-0.5", ReferenceFault::Negative}, {"0", ReferenceFault::None},
        {"2,24", ReferenceFault::None},       {" 50 ", ReferenceFault::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(referenceFault(QString::fromUtf8(c.text), QChar(',')), c.fault);
    }
    // Text that is not a number throws instead of returning a fault.
    EXPECT_THROW((void)referenceFault(QStringLiteral("5o"), QChar(',')), ConversionError);
    // Far beyond any gas: kept in range rather than wrapped.
    EXPECT_EQ(referenceValue(QStringLiteral("1E20"), 100, QChar(',')), 1000000000);
}

TEST(CalibrationMath, SpanCheckLimits)
{
    // CO at 50.0 ppm accepts 480 … 520 (limit 20); H2S at 25.0 ppm 238 … 262
    // (limit trunc(12.5) = 12); O2 within one tenth.
    EXPECT_EQ(coSpanLimit(500), 20);
    EXPECT_EQ(h2sSpanLimit(250), 12);
    // Only the first three references are compared with the three readings: O2 209, CO 500 and H2S
    // 250. O2 passes at 208 and fails at 207, so it allows one tenth.
    const References refs{209, 500, 250, 224};
    struct Case {
        Checked checked;
        Readings readings;
        bool fails;
    };
    const Case cases[] = {
        {{false, true, false}, {0, 480, 0}, false},   {{false, true, false}, {0, 520, 0}, false},
        {{false, true, false}, {0, 479, 0}, true},    {{false, true, false}, {0, 521, 0}, true},
        {{false, false, true}, {0, 0, 238}, false},   {{false, false, true}, {0, 0, 262}, false},
        {{false, false, true}, {0, 0, 237}, true},    {{false, false, true}, {0, 0, 263}, true},
        {{true, false, false}, {208, 0, 0}, false},   {{true, false, false}, {207, 0, 0}, true},
        {{false, false, false}, {0, 0, 0}, false},    // unchecked gases are not looked at
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.readings[0] << " " << c.readings[1] << " " << c.readings[2]);
        EXPECT_EQ(spanCheckFails(c.checked, c.readings, refs), c.fails);
    }
}

TEST(CalibrationMath, ZeroCheckLimits)
{
    const Checked all{true, true, true};
    // The limits are 2 tenths for O2 and 40 for CO and H2S: one more than either fails.
    EXPECT_FALSE(zeroCheckFails(all, {2, 40, 40}));
    EXPECT_TRUE(zeroCheckFails(all, {3, 0, 0}));
    EXPECT_TRUE(zeroCheckFails(all, {0, 41, 0}));
    EXPECT_TRUE(zeroCheckFails(all, {0, 0, 41}));
    // Unchecked gases never fail, even at clean-air O2.
    EXPECT_FALSE(zeroCheckFails({false, false, false}, {209, 100, 100}));
}

TEST(CalibrationMath, AccuracyMeasuresZeroAgainstZeroForEveryGas)
{
    const References refs{209, 500, 250, 0};
    // In zero mode each reading is measured against zero, not against its reference, and the
    // result is divided by ten: O2 3 gives 0.3, even though its reference is 209.
    const auto zero = accuracy(true, {3, 12, 0}, refs);
    EXPECT_DOUBLE_EQ(zero[GasO2], 0.3);
    EXPECT_DOUBLE_EQ(zero[GasCO], 1.2);
    EXPECT_DOUBLE_EQ(zero[GasH2S], 0.0);
    // In span mode the result is the distance from the reference in tenths, whichever side the
    // reading falls: 207 against 209 gives 0.2, and 530 against 500 gives 3.0.
    const auto span = accuracy(false, {207, 530, 250}, refs);
    EXPECT_DOUBLE_EQ(span[GasO2], 0.2);
    EXPECT_DOUBLE_EQ(span[GasCO], 3.0);
    EXPECT_DOUBLE_EQ(span[GasH2S], 0.0);
}

} // namespace
} // namespace zt::calb
