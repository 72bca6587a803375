#include "config/RangeRules.h"
#include "config/ThresholdRules.h"
#include "device/NumberText.h"

#include <gtest/gtest.h>

namespace zt {
namespace {

using namespace ranges;

TEST(GasRangeChecks, BoundsThemselvesPass)
{
    EXPECT_TRUE(gasRangeCheckFailures({0, 0, 0, 600, 600}).isEmpty());
    EXPECT_TRUE(gasRangeCheckFailures({0.05, 2, 1, 100, 200}).isEmpty());
}

TEST(GasRangeChecks, EachFailureItsTextInCheckOrder)
{
    struct Case {
        const char* name;
        GasRangeCheckValues values;
        QStringList expected;
    } cases[] = {
        {"CxHy min", {-1, 0, 0, 600, 600}, {"CxHy: Range min must be > or = 0"}},
        {"CO min", {0, -0.1, 0, 600, 600}, {"CO: Range min must be > or = 0"}},
        {"H2S min", {0, 0, -0.01, 600, 600}, {"H2S: Range min must be > or = 0"}},
        {"CxHy max", {0, 0, 0, 600.01, 600}, {"CxHy: Range max must be < or = 600"}},
        {"H2S max", {0, 0, 0, 600, 601}, {"H2S: Range max must be < or = 600"}},
        {"CxHy min and H2S max",
         {-1, 0, 0, 600, 601},
         {"CxHy: Range min must be > or = 0", "H2S: Range max must be < or = 600"}},
        {"all five",
         {-1, -1, -1, 601, 601},
         {"CxHy: Range min must be > or = 0", "CO: Range min must be > or = 0", "H2S: Range min must be > or = 0",
          "CxHy: Range max must be < or = 600", "H2S: Range max must be < or = 600"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(gasRangeCheckFailures(c.values), c.expected);
    }
    // One box: every entry after a line feed and a carriage return.
    EXPECT_EQ(thresholdCheckMessage(gasRangeCheckFailures({-1, 0, 0, 600, 601})),
              "\n\rCxHy: Range min must be > or = 0\n\rH2S: Range max must be < or = 600");
}

TEST(StoredRange, WholeProductsAsTheDetectorStoresThem)
{
    struct Case {
        double value;
        int scale;
        std::uint16_t stored;
    } cases[] = {
        {19.5, 10, 195},   {23.5, 10, 235},    {2000, 10, 20000},  {0.05, 100, 5}, {600, 100, 60000},
        {0, 100, 0},       {655.35, 100, 65535}, {6553.5, 10, 65535}, {1234, 1, 1234}, {0.1, 10, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        for (bool rounded : {false, true}) {
            const auto stored = storedRange(c.value, c.scale, u',', rounded);
            ASSERT_TRUE(stored.has_value());
            EXPECT_EQ(*stored, c.stored);
        }
    }
}

TEST(StoredRange, AProductThatIsNotWholeNamesItsText)
{
    struct Case {
        double value;
        int scale;
        QChar separator;
        const char* text;
    } cases[] = {
        {0.056, 100, u',', "5,6"},
        {0.056, 100, u'.', "5.6"},
        {20.95, 10, u',', "209,5"},
        {12.5, 1, u',', "12,5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            (void)storedRange(c.value, c.scale, c.separator, false);
            ADD_FAILURE() << "no conversion error";
        } catch (const ConversionError& e) {
            EXPECT_EQ(e.text(), QString::fromUtf8(c.text));
            EXPECT_EQ(e.kind(), ConversionError::Kind::Integer);
        }
    }
}

TEST(StoredRange, SheetValuesRoundToNearestTiesToEven)
{
    struct Case {
        double value;
        int scale;
        std::uint16_t stored;
    } cases[] = {
        {0.056, 100, 6}, {0.125, 100, 12}, {0.375, 100, 38}, {0.25, 10, 2},
        {0.75, 10, 8},   {12.5, 1, 12},    {13.5, 1, 14},     {0.044, 100, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const auto stored = storedRange(c.value, c.scale, u',', true);
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(*stored, c.stored);
    }
}

TEST(StoredRange, NothingOutsideTheSixteenBitField)
{
    struct Case {
        double value;
        int scale;
    } cases[] = {
        {-1, 10}, {-0.01, 100}, {6553.6, 10}, {655.36, 100}, {65536, 1}, {-1, 1}, {100000, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_FALSE(storedRange(c.value, c.scale, u',', false).has_value());
        EXPECT_FALSE(storedRange(c.value, c.scale, u',', true).has_value());
    }
    // Rounding may bring a sheet value into the field.
    EXPECT_EQ(storedRange(-0.4, 1, u',', true), std::optional<std::uint16_t>(0));
    EXPECT_EQ(storedRange(65535.4, 1, u',', true), std::optional<std::uint16_t>(65535));
}

TEST(StoredRange, UnstorableEntriesNameTheFieldAndWhatFits)
{
    EXPECT_EQ(unstorableGasRange(COMax, u',', true), "CO: Range max must be from 0 to 6553,5");
    EXPECT_EQ(unstorableGasRange(O2Lower, u',', true), "O2/E-Chem: Lower bound must be from 0 to 6553,5");
    EXPECT_EQ(unstorableGasRange(CxHyMin, u'.', true), "CxHy: Range min must be from 0 to 655.35");
    EXPECT_EQ(unstorableGasRange(O2Upper, u',', false), "O2/E-Chem: верхняя граница: допустимы значения от 0 до 6553,5");
    EXPECT_EQ(unstorableVoltRange(O2ChemAdcMin, true), "\u041E2/Chem: ADC Range Min must be from 0 to 65535");
    EXPECT_EQ(unstorableVoltRange(COAdcMax, false), "\u0421\u041E: максимум АЦП: допустимы значения от 0 до 65535");
}

TEST(GasRangeSheet, RowsListMinimaThenMaxima)
{
    const int expectedRow[kGasRangeCount] = {1, 5, 2, 6, 3, 7, 0, 4};
    for (int i = 0; i < kGasRangeCount; ++i) {
        EXPECT_EQ(gasRangeSheetRow(i), expectedRow[i]) << i;
        EXPECT_EQ(kGasRangeBySheetRow[std::size_t(gasRangeSheetRow(i))], i);
    }
}

TEST(RangeValue, TypedWithEitherMark)
{
    EXPECT_EQ(rangeValue(QStringLiteral(" 19.5 "), u','), 19.5);
    EXPECT_EQ(rangeValue(QStringLiteral("19,5"), u'.'), 19.5);
    EXPECT_THROW((void)rangeValue(QStringLiteral("12a"), u','), ConversionError);
    EXPECT_THROW((void)rangeValue(QString(), u','), ConversionError);
}

} // namespace
} // namespace zt
