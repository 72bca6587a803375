/*
 * Tests the conversions between typed text and numbers, and the threshold rules that sit on top of
 * them. textToSingle turns text into a float whichever decimal mark was typed, whatever the system
 * separator is, and throws a ConversionError that keeps the text and a kind. singleToText writes
 * fifteen significant digits, so its output converts back to the same float.
 * thresholdCheckFailures returns failure texts in a fixed check order, and thresholdCheckMessage
 * joins them. The scaling functions turn a value times a scale into a 16-bit code, either exactly
 * or by rounding ties to even, and thresholdText turns a code back into text.
 */
#include "config/CoefficientText.h"
#include "config/ThresholdRules.h"
#include "device/NumberText.h"

#include <gtest/gtest.h>

#include <limits>

namespace zt {
namespace {

using namespace alarms;

// Values that pass every check: the defaults.
ThresholdValues defaults() { return {10, 19.5, 20, 10, 20, 23.5, 40, 20}; }

// Each case pairs a text with the system separator passed in, and the mark in the text need not
// match it. Spaces around the number are ignored, and E exponents are read with either mark.
TEST(CoefficientText, TypedTextWithEitherMarkOnEitherSystem)
{
    struct Case {
        const char* text;
        // Stands for the system decimal mark. textToSingle gets it as its second argument.
        QChar separator;
        float expected;
    } cases[] = {
        {"1.0147", u',', 1.0147f},      {"1,0147", u'.', 1.0147f},      {"  1,0147 ", u',', 1.0147f},
        {"-7,8E-7", u',', -7.8e-7f},     {"-7.8E-7", u',', -7.8e-7f},    {"0", u'.', 0.0f},
        {"-180", u',', -180.0f},
    };
    for (const auto& c : cases) {
        // Names the failing text in gtest's output, since all cases share one loop.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(textToSingle(QString::fromUtf8(c.text), c.separator), c.expected);
    }
}

// Empty text, letters, more than one mark, and magnitudes a float cannot hold all throw. The error
// keeps the exact text passed in and reports Kind::Float.
TEST(CoefficientText, NotANumberOrBeyondASingleNamesTheText)
{
    for (const char* text : {"", "abc", "1,2,3", "1E39", "-4E38"}) {
        SCOPED_TRACE(text);
        try {
            (void)textToSingle(QString::fromUtf8(text), u',');
            // Reached only when textToSingle returned instead of throwing.
            ADD_FAILURE() << "no conversion error";
        } catch (const ConversionError& e) {
            EXPECT_EQ(e.text(), QString::fromUtf8(text));
            EXPECT_EQ(e.kind(), ConversionError::Kind::Float);
        }
    }
}

// Checks the edge of float range. Any text within half a step above the largest float converts to
// that float, including a 16-digit form. Half a step or more above it throws instead of giving an
// infinity.
TEST(CoefficientText, LargestSingleShownAndSentBackUnchanged)
{
    constexpr float kMax = std::numeric_limits<float>::max();
    struct Case {
        const char* text;
        QChar separator;
        float expected;
    } cases[] = {
        {"3,40282346638529E38", u',', kMax},
        {"-3,40282346638529E38", u',', -kMax},
        {"3.40282346638529E38", u'.', kMax},
        {"3,402823466385288E38", u',', kMax},
        // Less than half the last step above the largest single.
        {"3,402823567797E38", u',', kMax},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(textToSingle(QString::fromUtf8(c.text), c.separator), c.expected);
    }
    // The largest float is written with fifteen significant digits and an exponent, using the
    // given mark.
    EXPECT_EQ(singleToText(kMax, u','), "3,40282346638529E38");
    EXPECT_EQ(singleToText(-kMax, u','), "-3,40282346638529E38");
    // Round trip: the text singleToText writes for the largest float, positive or negative,
    // converts back to the same float.
    for (float v : {kMax, -kMax})
        EXPECT_EQ(textToSingle(singleToText(v, u','), u','), v);
    // Half a step or more above it would be an infinity.
    for (const char* text : {"3,4028235677973366E38", "3,41E38", "-3,41E38"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW((void)textToSingle(QString::fromUtf8(text), u','), ConversionError);
    }
}

// The text shows the stored float, not the literal typed. For example, 1.0147f is kept as the
// nearest float, which reads 1,01470005512238 at fifteen digits. Whole values drop the decimal
// part, as 1 and -180 show.
TEST(CoefficientText, StoredSingleShownWithFifteenDigits)
{
    EXPECT_EQ(singleToText(1.0147f, u','), "1,01470005512238");
    EXPECT_EQ(singleToText(1.0147f, u'.'), "1.01470005512238");
    EXPECT_EQ(singleToText(1.0f, u','), "1");
    EXPECT_EQ(singleToText(-180.0f, u','), "-180");
    EXPECT_EQ(singleToText(-7.8e-7f, u','), "-7,79999993483216E-7");
    // What is shown converts back to the very same single.
    for (float v : {1.0147f, -7.8e-7f, 0.1674f, 3.4e38f, 1e-30f})
        EXPECT_EQ(textToSingle(singleToText(v, u','), u','), v);
}

// Zero lower limits and a 600 upper limit are inclusive bounds that pass. A large CO Alarm2 also
// passes.
TEST(ThresholdChecks, DefaultsAndBoundsPass)
{
    EXPECT_TRUE(thresholdCheckFailures(defaults(), u',').isEmpty());
    ThresholdValues v = defaults();
    v[CxHyAlarm1] = 0;
    v[COAlarm1] = 0;
    v[H2SAlarm1] = 0;
    v[CxHyAlarm2] = 600;
    v[H2SAlarm2] = 600;
    v[COAlarm2] = 5000; // no upper bound
    EXPECT_TRUE(thresholdCheckFailures(v, u',').isEmpty());
}

// The cases fix the order of failures. First come the lower-bound checks (CxHy, CO, H2S), then the
// 600 upper bounds (CxHy, H2S), then Alarm1 ≤ Alarm2 (CxHy, CO, H2S), and last the two O2 checks.
// For O2, Alarm1 must be strictly below 20,9 and Alarm2 strictly above it, so equal values fail
// both.
TEST(ThresholdChecks, EachFailureItsTextInCheckOrder)
{
    struct Case {
        const char* name;
        ThresholdValues values;
        QStringList expected;
    } cases[] = {
        {"O2 20,9 / 20,9",
         {10, 20.9, 20, 10, 20, 20.9, 40, 20},
         {"O2/E-Chem: Alarm1 must be < 20,9 %!", "O2/E-Chem: Alarm2 must be > 20,9 %!"}},
        {"CO 40 / 40", {10, 19.5, 40, 10, 20, 23.5, 40, 20}, {"CO: Alarm1 must be < or = Alarm2!"}},
        {"CxHy and CO below zero",
         {-1, 19.5, -1, 10, 20, 23.5, 40, 20},
         {"CxHy: Alarm1 must be > or = 0", "CO: Alarm1 must be > or = 0"}},
        {"H2S above 600", {10, 19.5, 20, 10, 20, 23.5, 40, 600.5}, {"H2S: Alarm2 must be < or = 600"}},
        {"every check",
         {-1, 21, -1, -1, 601, 20, -2, 601},
         {"CxHy: Alarm1 must be > or = 0", "CO: Alarm1 must be > or = 0", "H2S: Alarm1 must be > or = 0",
          "CxHy: Alarm2 must be < or = 600", "H2S: Alarm2 must be < or = 600", "CO: Alarm1 must be < or = Alarm2!",
          "O2/E-Chem: Alarm1 must be < 20,9 %!", "O2/E-Chem: Alarm2 must be > 20,9 %!"}},
        {"level 1 above level 2 everywhere",
         {30, 19.5, 50, 30, 20, 23.5, 40, 20},
         {"CxHy: Alarm1 must be < or = Alarm2!", "CO: Alarm1 must be < or = Alarm2!",
          "H2S: Alarm1 must be < or = Alarm2!"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(thresholdCheckFailures(c.values, u','), c.expected);
    }
}

// thresholdCellValue reads "20,9" and "20.9" as the same value under either separator. That value
// equals the O2 bound exactly, so both strict checks fail. The mark in the message follows sep.
TEST(ThresholdChecks, TypedTwentyPointNineEqualsTheBoundOnBothSystems)
{
    for (QChar sep : {QChar(u','), QChar(u'.')}) {
        ThresholdValues v = defaults();
        v[O2Alarm1] = thresholdCellValue(QStringLiteral("20,9"), sep);
        v[O2Alarm2] = thresholdCellValue(QStringLiteral("20.9"), sep);
        const QString air = sep == u',' ? QStringLiteral("20,9") : QStringLiteral("20.9");
        EXPECT_EQ(thresholdCheckFailures(v, sep),
                  (QStringList{"O2/E-Chem: Alarm1 must be < " + air + " %!",
                               "O2/E-Chem: Alarm2 must be > " + air + " %!"}));
    }
}

TEST(ThresholdChecks, MessageHasLineFeedAndCarriageReturnBeforeEachEntry)
{
    // Each entry is preceded by "\n\r", so the message starts with a line break. An empty list
    // gives an empty string.
    EXPECT_EQ(thresholdCheckMessage({"A", "B"}), "\n\rA\n\rB");
    EXPECT_TRUE(thresholdCheckMessage({}).isEmpty());
}

// scaledThreshold multiplies by the scale and accepts only whole products. A product a tiny float
// error away from whole, such as 201,00000000000003, counts as whole. The result keeps only the
// low 16 bits: -10 becomes 65536 - 10 = 65526, and 70000 becomes 70000 - 65536 = 4464.
TEST(ThresholdScaling, WholeProductsOnly)
{
    EXPECT_EQ(scaledThreshold(19.5, 10, u','), 195);
    EXPECT_EQ(scaledThreshold(20.1, 10, u','), 201); // 201,00000000000003 in a double
    EXPECT_EQ(scaledThreshold(0.05, 100, u','), 5);
    EXPECT_EQ(scaledThreshold(10, 100, u'.'), 1000);
    EXPECT_EQ(scaledThreshold(-1, 10, u','), 65526); // low 16 bits of -10
    EXPECT_EQ(scaledThreshold(7000, 10, u','), 4464); // 70000 keeps its low 16 bits
    try {
        (void)scaledThreshold(19.55, 10, u',');
        ADD_FAILURE() << "no conversion error";
    } catch (const ConversionError& e) {
        // The error text is the product, not the typed value, written with the given mark: 19.55 ×
        // 10 gives "195,5". The kind is Integer.
        EXPECT_EQ(e.text(), "195,5");
        EXPECT_EQ(e.kind(), ConversionError::Kind::Integer);
    }
    EXPECT_THROW((void)scaledThreshold(0.056, 100, u'.'), ConversionError);
}

// The rounding variant takes the nearest whole product, and ties go to the even neighbour: 5,6 →
// 6, 195,5 → 196, 12,5 → 12 and 37,5 → 38.
TEST(ThresholdScaling, SheetValuesRoundToNearestTiesToEven)
{
    EXPECT_EQ(scaledThresholdRounded(0.056, 100, u','), 6);
    EXPECT_EQ(scaledThresholdRounded(19.55, 10, u','), 196); // 195,5 → 196
    EXPECT_EQ(scaledThresholdRounded(0.125, 100, u','), 12);  // 12,5 → 12
    EXPECT_EQ(scaledThresholdRounded(0.375, 100, u','), 38);  // 37,5 → 38
}

// thresholdText divides the stored code by the scale and writes it with the mark, dropping a zero
// decimal part: 1000 / 100 shows "10" and 65535 / 10 shows "6553,5".
TEST(ThresholdScaling, StoredValuesShown)
{
    EXPECT_EQ(thresholdText(195, 10, u','), "19,5");
    EXPECT_EQ(thresholdText(195, 10, u'.'), "19.5");
    EXPECT_EQ(thresholdText(1000, 100, u','), "10");
    EXPECT_EQ(thresholdText(5, 100, u','), "0,05");
    EXPECT_EQ(thresholdText(201, 10, u','), "20,1");
    EXPECT_EQ(thresholdText(65535, 10, u','), "6553,5");
}

} // namespace
} // namespace zt
