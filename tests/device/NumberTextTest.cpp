#include "device/NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zt {
namespace {

constexpr QChar kComma(u',');
constexpr QChar kDot(u'.');

TEST(FloatToStr, FifteenSignificantDigitsWithSystemSeparator)
{
    struct Case {
        const char* name;
        double value;
        const char* comma;
        const char* dot;
    } cases[] = {
        {"single 1.0147 shows its binary value", double(1.0147f), "1,01470005512238", "1.01470005512238"},
        {"double 1.0147", 1.0147, "1,0147", "1.0147"},
        {"single -1.3", double(-1.3f), "-1,29999995231628", "-1.29999995231628"},
        {"single 0.0129", double(0.0129f), "0,0129000004380941", "0.0129000004380941"},
        {"integer 5", 5.0, "5", "5"},
        {"integer 100", 100.0, "100", "100"},
        {"negative integer", -42.0, "-42", "-42"},
        {"zero", 0.0, "0", "0"},
        {"negative zero", -0.0, "0", "0"},
        {"binary noise rounded away", 0.1 + 0.2, "0,3", "0.3"},
        {"one third", 1.0 / 3.0, "0,333333333333333", "0.333333333333333"},
        {"two thirds rounds up", 2.0 / 3.0, "0,666666666666667", "0.666666666666667"},
        {"small exponent", -7.8E-7, "-7,8E-7", "-7.8E-7"},
        {"single small exponent", double(-7.8E-7f), "-7,79999993483216E-7", "-7.79999993483216E-7"},
        {"0.0001 is still fixed", 0.0001, "0,0001", "0.0001"},
        {"0.00012 is still fixed", 0.00012, "0,00012", "0.00012"},
        {"0.00001 uses the exponent", 0.00001, "1E-5", "1E-5"},
        {"fifteen integer digits are fixed", 123456789012345.0, "123456789012345", "123456789012345"},
        {"sixteen integer digits use the exponent", 1234567890123456.0, "1,23456789012346E15",
         "1.23456789012346E15"},
        {"large power of ten", 1e20, "1E20", "1E20"},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), "NAN", "NAN"},
        {"negative infinity", -std::numeric_limits<double>::infinity(), "-INF", "-INF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(floatToStr(c.value, kComma), QString::fromUtf8(c.comma));
        EXPECT_EQ(floatToStr(c.value, kDot), QString::fromUtf8(c.dot));
    }
}

TEST(FloatToStr, GeneralWithFewerDigitsRoundsAndSwitchesToExponent)
{
    EXPECT_EQ(floatToStrGeneral(12.3456, 4, kComma), "12,35");
    EXPECT_EQ(floatToStrGeneral(9.99951, 4, kComma), "10");
    EXPECT_EQ(floatToStrGeneral(1234.4, 4, kDot), "1234");
    // Five integer digits do not fit four significant digits.
    EXPECT_EQ(floatToStrGeneral(123456.0, 4, kDot), "1.235E5");
    EXPECT_EQ(floatToStrGeneral(0.5, 4, kDot), "0.5");
}

TEST(FormatFloat, PatternsRoundHalfAwayFromZero)
{
    struct Case {
        const char* pattern;
        double value;
        const char* expected; // with ","
    } cases[] = {
        {"0.0", 0.25, "0,3"},
        {"0.0", -0.25, "-0,3"},
        {"0.0", 0.15, "0,2"}, // 0.1499999… as a double: taken at 15 digits first
        {"0.0", 12.0, "12,0"},
        {"0.0", 0.0, "0,0"},
        {"0.0", -0.01, "0,0"}, // no minus sign on a zero result
        {"0.0", 9.96, "10,0"},
        {"0.0", 1e-7, "0,0"},
        {"0.0", 0.06, "0,1"},
        {"0.00", 1.005, "1,01"},
        {"0.00", 2.5, "2,50"},
        {"0.00", 0.004, "0,00"},
        {"0.00", 0.005, "0,01"},
        {"0.00", 12.3456, "12,35"},
        {"0.00", -3.14159, "-3,14"},
        {"0.0#", 2.0, "2,0"},
        {"0.0#", 2.5, "2,5"},
        {"0.0#", 2.456, "2,46"},
        {"0.0#", 2.401, "2,4"},
        {"0.0#", 0.995, "1,0"},
        {"00.000", 1.5, "01,500"},
        {"00.000", 123.4567, "123,457"},
        {"00.000", 0.0004, "00,000"},
        {"00.000", 0.0005, "00,001"},
        {"0", 2.5, "3"},
        {"0.0", 1e20, "100000000000000000000,0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " " + std::to_string(c.value));
        EXPECT_EQ(formatFloat(c.value, QString::fromLatin1(c.pattern), kComma), QString::fromUtf8(c.expected));
        QString dotted = QString::fromUtf8(c.expected);
        dotted.replace(u',', u'.');
        EXPECT_EQ(formatFloat(c.value, QString::fromLatin1(c.pattern), kDot), dotted);
    }
}

TEST(FormatFloat, EmptyPatternIsGeneralAndUnknownCharactersAreRejected)
{
    EXPECT_EQ(formatFloat(double(1.0147f), u"", kComma), "1,01470005512238");
    EXPECT_EQ(formatFloat(std::numeric_limits<double>::quiet_NaN(), u"0.0", kComma), "NAN");
    EXPECT_THROW((void)formatFloat(1.0, u"0,0", kComma), std::invalid_argument);
    EXPECT_THROW((void)formatFloat(1.0, u"0.0E+00", kComma), std::invalid_argument);
}

TEST(StrToFloat, ReadsTextsWithTheSystemSeparator)
{
    struct Case {
        const char* text;
        QChar separator;
        double expected;
    } cases[] = {
        {"1,5", kComma, 1.5},
        {"1.5", kDot, 1.5},
        {" -7,8E-7 ", kComma, -7.8E-7},
        {"1e3", kDot, 1000.0},
        {"2E+2", kDot, 200.0},
        {",5", kComma, 0.5},
        {"5,", kComma, 5.0},
        {"+2", kDot, 2.0},
        {"-0", kDot, 0.0},
        {"0012", kDot, 12.0},
        {"1e-400", kDot, 0.0}, // too small to hold: zero
        {"0,00000000001", kComma, 1e-11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_DOUBLE_EQ(strToFloat(QString::fromLatin1(c.text), c.separator), c.expected);
    }
    // A coefficient typed as 1,0147 becomes exactly the single 1.0147.
    EXPECT_EQ(float(strToFloat("1,0147", kComma)), 1.0147f);
}

TEST(StrToFloat, RejectsWhatIsNotANumberWithThePlatformMessage)
{
    struct Case {
        const char* text;
        QChar separator;
    } cases[] = {
        {"abc", kComma}, {"", kComma},    {"   ", kDot},  {"1.5", kComma}, {"1,5", kDot},
        {"1,2,3", kComma}, {"1E", kDot}, {"1E-", kDot}, {"E5", kDot},    {"1 2", kDot},
        {"-", kDot},      {"1e400", kDot}, {"12a", kDot}, {"0x10", kDot}, {"1..5", kDot},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            (void)strToFloat(QString::fromLatin1(c.text), c.separator);
            ADD_FAILURE() << "no conversion error";
        } catch (const ConversionError& e) {
            EXPECT_EQ(e.kind(), ConversionError::Kind::Float);
            EXPECT_EQ(e.text(), QString::fromLatin1(c.text));
        }
    }
    try {
        (void)strToFloat("abc", kComma);
        ADD_FAILURE() << "no conversion error";
    } catch (const ConversionError& e) {
        EXPECT_EQ(e.englishMessage(), "'abc' is not a valid floating point value");
        EXPECT_STREQ(e.what(), "'abc' is not a valid floating point value");
        EXPECT_EQ(e.russianMessage(), QString::fromUtf8("'abc' не является допустимым числом с плавающей точкой"));
    }
}

TEST(StrToInt, DecimalAndHexadecimalWithinRange)
{
    struct Case {
        const char* text;
        std::int32_t expected;
    } cases[] = {
        {"12", 12},
        {" 12", 12},
        {"+7", 7},
        {"-15", -15},
        {"0", 0},
        {"007", 7},
        {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<std::int32_t>::min()},
        {"$1F", 31},
        {"0x1f", 31},
        {"$FFFFFFFF", -1}, // hexadecimal fills the sign bit
        {"$0000000001", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(strToInt(QString::fromLatin1(c.text)), c.expected);
    }
    EXPECT_EQ(strToInt64("4294967295"), 4294967295LL);
    EXPECT_EQ(strToInt64("-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(strToInt64("9223372036854775807"), std::numeric_limits<std::int64_t>::max());
}

TEST(StrToInt, RejectsTextsAndOverflow)
{
    for (const char* text : {"12a", "", " ", "12 ", "-", "$", "0x", "1.0", "1,0", "2147483648", "-2147483649",
                             "$100000000", "$G", "1e3", "--1"}) {
        SCOPED_TRACE(text);
        try {
            (void)strToInt(QString::fromLatin1(text));
            ADD_FAILURE() << "no conversion error";
        } catch (const ConversionError& e) {
            EXPECT_EQ(e.kind(), ConversionError::Kind::Integer);
            EXPECT_EQ(e.text(), QString::fromLatin1(text));
        }
    }
    EXPECT_THROW((void)strToInt64("9223372036854775808"), ConversionError);
    try {
        (void)strToInt("12a");
        ADD_FAILURE() << "no conversion error";
    } catch (const ConversionError& e) {
        EXPECT_EQ(e.englishMessage(), "'12a' is not a valid integer value");
        EXPECT_EQ(e.message(true), QString::fromUtf8("'12a' не является допустимым целым числом"));
    }
}

TEST(ReplaceDot, TrimsAndMakesTheDecimalMarkTheSystems)
{
    struct Case {
        const char* text;
        QChar separator;
        const char* expected;
    } cases[] = {
        {" 1.5 ", kComma, "1,5"},
        {"1,5", kComma, "1,5"},
        {"1,5", kDot, "1.5"},
        {"\t2.25\n", kDot, "2.25"},
        {"-7.8E-7", kComma, "-7,8E-7"},
        {"1.2.3", kComma, "1,2,3"}, // every mark, not only the first
        {"", kDot, ""},
        {"1.5,6", QChar(u'\''), "1'5'6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ReplaceDot(QString::fromLatin1(c.text), c.separator), QString::fromLatin1(c.expected));
    }
    // The typed text of either system converts to the same single.
    EXPECT_EQ(float(strToFloat(ReplaceDot("1.0147", kComma), kComma)), 1.0147f);
    EXPECT_EQ(float(strToFloat(ReplaceDot("1,0147", kDot), kDot)), 1.0147f);
}

TEST(BinaryTexts, Dec2BinWithoutLeadingZeros)
{
    struct Case {
        std::uint32_t value;
        const char* expected;
    } cases[] = {
        {0, "0"}, {1, "1"}, {2, "10"}, {5, "101"}, {8, "1000"}, {255, "11111111"}, {0x12, "10010"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(DEC2BIN(c.value), QString::fromLatin1(c.expected));
    }
    EXPECT_EQ(DEC2BIN(1U << 29), "1" + QString(29, u'0'));
    EXPECT_EQ(DEC2BIN(0xFFFFFFFFU), QString(32, u'1'));
}

TEST(BinaryTexts, Bin2DecIsZeroForAnyOtherCharacter)
{
    struct Case {
        const char* text;
        std::int32_t expected;
    } cases[] = {
        {"101", 5},   {"00000101", 5}, {"0", 0},   {"1", 1},     {"11111111", 255},
        {"102", 0},   {"", 0},         {" 101", 0}, {"10 1", 0}, {"1012", 0},
        {"abc", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(BIN2DEC(QString::fromLatin1(c.text)), c.expected);
    }
    EXPECT_EQ(BIN2DEC(QString(32, u'1')), -1);
    for (std::uint32_t v : {0U, 1U, 6U, 31U, 170U, 1023U, (1U << 30) - 1})
        EXPECT_EQ(BIN2DEC(DEC2BIN(v)), std::int32_t(v)) << v;
}

TEST(HexaToInt, WithOrWithoutDollar)
{
    struct Case {
        const char* text;
        std::int64_t expected;
    } cases[] = {
        {"1F", 31},
        {"$1F", 31},
        {"1f", 31},
        {"0", 0},
        {"FFFFFFFF", 4294967295LL}, // 64-bit: no sign wrap at 32 bits
        {"7FFFFFFFFFFFFFFF", std::numeric_limits<std::int64_t>::max()},
        {"E002", 0xE002},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(hexaToInt(QString::fromLatin1(c.text)), c.expected);
    }
    for (const char* text : {"xyz", "", "$", "1G", "0x1F", " 1F", "1F ", "$$1", "10000000000000000"}) {
        SCOPED_TRACE(text);
        try {
            (void)hexaToInt(QString::fromLatin1(text));
            ADD_FAILURE() << "no conversion error";
        } catch (const ConversionError& e) {
            EXPECT_EQ(e.kind(), ConversionError::Kind::Integer);
            EXPECT_EQ(e.text(), QString::fromLatin1(text));
        }
    }
}

TEST(CompareStringArray, EqualWithinOneTenThousandth)
{
    const QStringList a{"1,0", "2,5", "-7,8E-7"};
    EXPECT_TRUE(compareStringArray(a, {"1,00005", "2,50009", "0"}, 2, kComma));
    EXPECT_TRUE(compareStringArray(a, a, 2, kComma));
    EXPECT_FALSE(compareStringArray(a, {"1,0002", "2,5", "-7,8E-7"}, 2, kComma));
    EXPECT_FALSE(compareStringArray(a, {"1,0", "2,5", "0,00011"}, 2, kComma));
    // Only entries last … 0 are compared.
    EXPECT_TRUE(compareStringArray(a, {"1,0", "2,5", "99"}, 1, kComma));
    EXPECT_TRUE(compareStringArray({"1.5"}, {"1.50009"}, 0, kDot));
    // A list that does not hold entry `last` is not equal.
    EXPECT_FALSE(compareStringArray(a, {"1,0", "2,5"}, 2, kComma));
    EXPECT_TRUE(compareStringArray({}, {}, -1, kComma));
}

TEST(CompareStringArray, TextThatIsNotANumberThrows)
{
    EXPECT_THROW((void)compareStringArray({"1,0", "x"}, {"1,0", "2,0"}, 1, kComma), ConversionError);
    // The system separator decides: "1.0" is not a number on a "," system.
    EXPECT_THROW((void)compareStringArray({"1.0"}, {"1,0"}, 0, kComma), ConversionError);
}

} // namespace
} // namespace zt
