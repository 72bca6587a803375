#include "protocol/Radio.h"
#include "protocol/WorkStatistics.h"
#include "radio/LifeEstimate.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zt::radio {
namespace {

RadioSettings sample()
{
    RadioSettings s;
    s.freq1 = 867700000;
    s.power1 = 13;
    s.bandwidth = 2;
    s.sf1 = 12;
    s.codingRate = 4;
    s.address = 0x26011BDA;
    s.period = 600;
    s.sf2 = 11;
    s.sf3 = 11;
    s.power2 = 4;
    s.power3 = 2;
    s.freq2 = 868500000;
    s.freq3 = 0;
    return s;
}

TEST(RadioSettingsPayload, FieldsAtTheirOffsets)
{
    const QByteArray bytes = encodeSettings(sample());
    ASSERT_EQ(bytes.size(), kSettingsSize);
    const QByteArray expected = QByteArray::fromHex("200DB833") // 867700000
                                + QByteArray::fromHex("0D020C04") // power, bandwidth, SF, coding rate
                                + QByteArray::fromHex("DA1B0126") // address
                                + QByteArray::fromHex("5802")     // 600 s
                                + QByteArray::fromHex("BB42")     // SF 11 / 11, power 4 / 2
                                + QByteArray::fromHex("2042C433") // 868500000
                                + QByteArray::fromHex("00000000");
    EXPECT_EQ(bytes.toHex(), expected.toHex());
}

TEST(RadioSettingsPayload, DecodeIsTheInverseAndNeedsTwentyFourBytes)
{
    const QByteArray bytes = encodeSettings(sample()) + QByteArray(8, '\x77');
    const auto back = decodeSettings(bytes);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, sample());
    EXPECT_FALSE(decodeSettings(bytes.left(kSettingsSize - 1)).has_value());
}

TEST(RadioSettingsPayload, NibbleBytes)
{
    struct Case {
        int high, low, byte;
    } cases[] = {{4, 2, 0x42}, {11, 11, 0xBB}, {0, 15, 0x0F}, {12, 7, 0xC7}, {0x1F, 0x13, 0xF3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.byte);
        EXPECT_EQ(nibbles(std::uint8_t(c.high), std::uint8_t(c.low)), c.byte);
        QByteArray bytes(kSettingsSize, '\0');
        bytes[14] = char(c.byte);
        bytes[15] = char(c.byte);
        const auto s = decodeSettings(bytes);
        ASSERT_TRUE(s.has_value());
        EXPECT_EQ(s->sf2, c.high & 0x0F);
        EXPECT_EQ(s->sf3, c.low & 0x0F);
        EXPECT_EQ(s->power2, c.high & 0x0F);
        EXPECT_EQ(s->power3, c.low & 0x0F);
    }
}

TEST(SessionKeys, TwoKeysOfSixteenBytesAsUppercaseHex)
{
    SessionKeys k;
    for (int i = 0; i < kKeySize; ++i) {
        k.nwkSKey[std::size_t(i)] = std::uint8_t(i * 17);
        k.appSKey[std::size_t(i)] = std::uint8_t(0xF0 - i);
    }
    const QByteArray bytes = encodeKeys(k);
    ASSERT_EQ(bytes.size(), kKeysSize);
    EXPECT_EQ(bytes.left(4), QByteArray::fromHex("00112233"));
    EXPECT_EQ(bytes.mid(16, 2), QByteArray::fromHex("F0EF"));
    EXPECT_EQ(decodeKeys(bytes), k);
    EXPECT_FALSE(decodeKeys(bytes.left(31)).has_value());
    EXPECT_EQ(keyText(k.nwkSKey), "00112233445566778899AABBCCDDEEFF");
    EXPECT_EQ(keyFromText("00112233445566778899aabbccddeeff"), k.nwkSKey);
}

TEST(SessionKeys, OnlyThirtyTwoHexDigitsMakeAKey)
{
    const char* refused[] = {"", "0011223344556677889AABBCCDDEEFF", "00112233445566778899AABBCCDDEEFF0",
                             "0011223344556677889GAABBCCDDEEFF", " 0112233445566778899AABBCCDDEEFF",
                             "$0112233445566778899AABBCCDDEEFF", "-0112233445566778899AABBCCDDEEFF"};
    for (const char* text : refused)
        EXPECT_FALSE(keyFromText(QString::fromLatin1(text)).has_value()) << text;
}

TEST(LifeEstimate, TwelveThirteenSixtyGivesAThirdOfAYear)
{
    const float years = lifeYears(12, 13, 60);
    EXPECT_NEAR(years, 0.36226, 0.00001);
    EXPECT_EQ(lifeDays(years), 132);
    EXPECT_EQ(lifeText(years, QChar(',')), "0,36 years (132 days)");
    EXPECT_EQ(lifeText(years, QChar('.')), "0.36 years (132 days)");
}

TEST(LifeEstimate, GrowsWithThePeriodAndFallsWithPowerAndFactor)
{
    EXPECT_EQ(lifeYears(12, 13, 0), 0.0f);
    EXPECT_EQ(lifeText(0.0f, QChar(',')), "0,00 years (0 days)");
    EXPECT_NEAR(lifeYears(12, 13, 600) / lifeYears(12, 13, 60), 10.0, 1e-4);
    EXPECT_GT(lifeYears(7, 13, 60), lifeYears(12, 13, 60));
    EXPECT_GT(lifeYears(12, 2, 60), lifeYears(12, 13, 60));
}

TEST(LifeEstimate, AverageReadsEitherDecimalMark)
{
    struct Case {
        QStringList texts;
        int inUse;
        QChar separator;
        const char* average;
    } cases[] = {
        {{"0,36 years (132 days)", kLifeResetText, kLifeResetText}, 1, QChar(','), "0,36 (years)"},
        // The reset text keeps its comma on a "." system and still counts.
        {{"0.36 years (132 days)", kLifeResetText, kLifeResetText}, 1, QChar('.'), "0.36 (years)"},
        {{"0.36 years (132 days)", "1.20 years (438 days)", "0,00 years (0 days)"}, 2, QChar('.'), "0.78 (years)"},
        // Four characters only: a life of ten years or more loses a digit.
        {{"12,34 years (4504 days)", kLifeResetText, kLifeResetText}, 1, QChar(','), "12,30 (years)"},
        {{kLifeResetText, kLifeResetText, kLifeResetText}, 0, QChar(','), ""},
        {{"", "abc", "0,50 years (183 days)"}, 1, QChar(','), "0,50 (years)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.average);
        EXPECT_EQ(averageText(c.texts, c.inUse, c.separator), QString::fromUtf8(c.average));
    }
}

TEST(WorkStatisticsPayload, SixteenCountersLittleEndian)
{
    workstat::Counters c{};
    for (int i = 0; i < workstat::kCounterCount; ++i)
        c[std::size_t(i)] = std::uint32_t(i + 1) * 0x01010101U;
    c[15] = 0xFFFFFFFFU;
    const QByteArray bytes = workstat::encodeCounters(c);
    ASSERT_EQ(bytes.size(), workstat::kAnswerSize);
    EXPECT_EQ(bytes.mid(4, 4), QByteArray::fromHex("02020202"));
    EXPECT_EQ(workstat::decodeCounters(bytes + QByteArray(160, '\0')), c);
    EXPECT_FALSE(workstat::decodeCounters(bytes.left(63)).has_value());
}

} // namespace
} // namespace zt::radio
