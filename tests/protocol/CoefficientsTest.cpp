#include "protocol/Coefficients.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <set>

namespace zt::coef {
namespace {

float single(const QByteArray& b, int offset)
{
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= std::uint32_t(std::uint8_t(b[offset + i])) << (8 * i);
    return std::bit_cast<float>(v);
}

// A set whose every value tells its own index.
template <std::size_t N>
std::array<float, N> indexed(float base)
{
    std::array<float, N> out{};
    for (std::size_t i = 0; i < N; ++i)
        out[i] = base + float(i);
    return out;
}

TEST(CoefficientPayloads, O2SetSinglesLittleEndianInIndexOrder)
{
    O2Set set{};
    set[kInitAmp] = 1.0147f;
    set[7] = -7.8e-7f; // CoefD2
    const QByteArray p = encodeO2(set);
    ASSERT_EQ(p.size(), 76);
    EXPECT_EQ(p.mid(0, 4).toHex(), "00000000");
    EXPECT_EQ(p.mid(4, 4).toHex(), "b1e1813f");
    EXPECT_EQ(p.mid(28, 4).toHex(), "316151b5");
    EXPECT_EQ(p.count('\0'), 76 - 8);
}

TEST(CoefficientPayloads, SizesOfEveryWrite)
{
    EXPECT_EQ(encodeGas(GasSet{}).size(), 56);
    EXPECT_EQ(encodeAccel(AccelSet{}).size(), 16);
    EXPECT_EQ(encodeCH4(CH4Set{}).size(), 28);
    EXPECT_EQ(encodeImage(CoefficientImage{}).size(), kImageSize);
}

TEST(CoefficientPayloads, CH4ThresholdIsSignedThenSixSingles)
{
    CH4Set set;
    set.threshold = -250;
    set.k = {1.0f, 0.5f, 0, 0, 0, 12.5f};
    const QByteArray p = encodeCH4(set);
    EXPECT_EQ(p.mid(0, 4).toHex(), "06ffffff");
    EXPECT_EQ(p.mid(4, 4).toHex(), "0000803f");
    EXPECT_EQ(p.mid(8, 4).toHex(), "0000003f");
    EXPECT_EQ(p.mid(24, 4).toHex(), "00004841");
    const auto back = decodeCH4(p);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, set);
}

TEST(CoefficientImageLayout, EverySetAtItsOffset)
{
    CoefficientImage image;
    image.o2 = indexed<kO2Count>(100);
    image.co = indexed<kGasCount>(200);
    image.h2s = indexed<kGasCount>(300);
    image.accel = {1.5f, 2.5f, 3.5f, 4.5f};
    image.ch4.threshold = 123456;
    image.ch4.k = {7, 8, 9, 10, 11, 12};
    const QByteArray b = encodeImage(image);

    EXPECT_EQ(single(b, 0), 100.0f);
    EXPECT_EQ(single(b, 72), 118.0f); // CoefP4, the last O2 value
    EXPECT_EQ(single(b, 76), 200.0f);
    EXPECT_EQ(single(b, 128), 213.0f);
    EXPECT_EQ(single(b, 132), 300.0f);
    EXPECT_EQ(single(b, 184), 313.0f);
    EXPECT_EQ(single(b, 188), 1.5f);
    EXPECT_EQ(single(b, 200), 4.5f);
    EXPECT_EQ(b.mid(204, 4).toHex(), "40e20100");
    EXPECT_EQ(single(b, 208), 7.0f);
    EXPECT_EQ(single(b, 228), 12.0f);

    const auto back = decodeImage(b);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, image);
}

TEST(CoefficientImageLayout, TooShortAnswersDecodeToNothing)
{
    EXPECT_FALSE(decodeImage(QByteArray(kImageSize - 1, '\0')).has_value());
    EXPECT_TRUE(decodeImage(QByteArray(kImageSize + 40, '\0')).has_value());
    EXPECT_FALSE(decodeO2(QByteArray(75, '\0')).has_value());
    EXPECT_FALSE(decodeGas(QByteArray(55, '\0')).has_value());
    EXPECT_FALSE(decodeAccel(QByteArray(15, '\0')).has_value());
    EXPECT_FALSE(decodeCH4(QByteArray(27, '\0')).has_value());
}

TEST(CoefficientImageLayout, CH4PartFromVersion70)
{
    EXPECT_FALSE(hasCH4Part(0));
    EXPECT_FALSE(hasCH4Part(69));
    EXPECT_TRUE(hasCH4Part(70));
    EXPECT_TRUE(hasCH4Part(85));
}

TEST(CoefficientNames, PageOrderCoversEverySetOnce)
{
    EXPECT_STREQ(kO2Names[12], "CoefT3");
    EXPECT_STREQ(kO2Names[13], "dPRS");
    EXPECT_STREQ(kGasNames[10], "CoefT3");
    // Every O2 index but the hidden CoefT3, each once, InitAmp on top.
    std::set<int> o2(kO2BoxOrder.begin(), kO2BoxOrder.end());
    EXPECT_EQ(o2.size(), kO2BoxOrder.size());
    EXPECT_EQ(o2.count(kO2HiddenIndex), 0u);
    EXPECT_EQ(kO2BoxOrder.front(), kInitAmp);
    EXPECT_EQ(kO2Names[std::size_t(kO2BoxOrder.back())], std::string("CoefP4"));
    std::set<int> gas(kGasBoxOrder.begin(), kGasBoxOrder.end());
    EXPECT_EQ(gas.size(), std::size_t(kGasCount));
    EXPECT_EQ(kGasBoxOrder[0], kInitAmp);
    EXPECT_EQ(kGasBoxOrder[1], kInitOfs);
    EXPECT_EQ(kGasBoxOrder[2], kTarAmp);
    EXPECT_EQ(kGasBoxOrder[3], kTarOfs);
}

} // namespace
} // namespace zt::coef
