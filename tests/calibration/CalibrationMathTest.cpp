#include "calibration/CalibrationMath.h"
#include "device/NumberText.h"

#include <gtest/gtest.h>

namespace zt::calb {
namespace {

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

TEST(CalibrationMath, SpanCheckLimits)
{
    // CO at 50.0 ppm accepts 480 … 520 (limit 20); H2S at 25.0 ppm 238 … 262
    // (limit trunc(12.5) = 12); O2 within one tenth.
    EXPECT_EQ(coSpanLimit(500), 20);
    EXPECT_EQ(h2sSpanLimit(250), 12);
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
    EXPECT_FALSE(zeroCheckFails(all, {2, 40, 40}));
    EXPECT_TRUE(zeroCheckFails(all, {3, 0, 0}));
    EXPECT_TRUE(zeroCheckFails(all, {0, 41, 0}));
    EXPECT_TRUE(zeroCheckFails(all, {0, 0, 41}));
    EXPECT_FALSE(zeroCheckFails({false, false, false}, {209, 100, 100}));
}

TEST(CalibrationMath, AccuracyMeasuresZeroAgainstZeroForEveryGas)
{
    const References refs{209, 500, 250, 0};
    const auto zero = accuracy(true, {3, 12, 0}, refs);
    EXPECT_DOUBLE_EQ(zero[GasO2], 0.3);
    EXPECT_DOUBLE_EQ(zero[GasCO], 1.2);
    EXPECT_DOUBLE_EQ(zero[GasH2S], 0.0);
    const auto span = accuracy(false, {207, 530, 250}, refs);
    EXPECT_DOUBLE_EQ(span[GasO2], 0.2);
    EXPECT_DOUBLE_EQ(span[GasCO], 3.0);
    EXPECT_DOUBLE_EQ(span[GasH2S], 0.0);
}

} // namespace
} // namespace zt::calb
