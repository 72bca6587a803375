#include "protocol/Coefficients.h"

#include "protocol/LittleEndian.h"

#include <bit>
#include <span>

namespace zt::coef {
namespace {

void putU32(QByteArray& out, int offset, std::uint32_t v) { le::put(out, offset, 4, v); }

std::uint32_t getU32(const QByteArray& in, int offset) { return le::u32(in, offset); }

void putSingles(QByteArray& out, int offset, std::span<const float> values)
{
    for (std::size_t i = 0; i < values.size(); ++i)
        putU32(out, offset + int(i) * 4, std::bit_cast<std::uint32_t>(values[i]));
}

void getSingles(const QByteArray& in, int offset, std::span<float> values)
{
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = std::bit_cast<float>(getU32(in, offset + int(i) * 4));
}

template <typename Set>
QByteArray encodeSet(const Set& set)
{
    QByteArray out(int(set.size()) * 4, '\0');
    putSingles(out, 0, set);
    return out;
}

template <typename Set>
std::optional<Set> decodeSet(const QByteArray& payload)
{
    Set set{};
    if (payload.size() < int(set.size()) * 4)
        return std::nullopt;
    getSingles(payload, 0, set);
    return set;
}

void putCH4(QByteArray& out, int offset, const CH4Set& set)
{
    putU32(out, offset, static_cast<std::uint32_t>(set.threshold));
    putSingles(out, offset + 4, set.k);
}

CH4Set getCH4(const QByteArray& in, int offset)
{
    CH4Set set;
    set.threshold = static_cast<std::int32_t>(getU32(in, offset));
    getSingles(in, offset + 4, set.k);
    return set;
}

} // namespace

const std::array<const char*, kO2Count> kO2Names{
    "InitOfs", "InitAmp", "TarOfs", "TarAmp", "dT",     "CoefD0", "CoefD1", "CoefD2", "CoefD3", "CoefT0",
    "CoefT1",  "CoefT2",  "CoefT3", "dPRS",   "CoefB0", "CoefB1", "CoefB2", "CoefB3", "CoefP4",
};

const std::array<const char*, kGasCount> kGasNames{
    "InitOfs", "InitAmp", "TarOfs", "TarAmp", "dT",     "CoefD0", "CoefD1",
    "CoefT0",  "CoefT1",  "CoefT2", "CoefT3", "CoefB0", "CoefB1", "CoefB2",
};

// InitAmp, InitOfs, TarAmp, TarOfs, dT, CoefD0 … CoefD3, CoefT0 … CoefT2,
// dPRS, CoefB0 … CoefB3, CoefP4.
const std::array<int, kO2Count - 1> kO2BoxOrder{1, 0, 3, 2, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 15, 16, 17, 18};

// InitAmp, InitOfs, TarAmp, TarOfs, dT, CoefD0, CoefD1, CoefT0 … CoefT3,
// CoefB0 … CoefB2.
const std::array<int, kGasCount> kGasBoxOrder{1, 0, 3, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};

QByteArray encodeO2(const O2Set& set) { return encodeSet(set); }
QByteArray encodeGas(const GasSet& set) { return encodeSet(set); }
QByteArray encodeAccel(const AccelSet& set) { return encodeSet(set); }

QByteArray encodeCH4(const CH4Set& set)
{
    QByteArray out(kCH4PayloadSize, '\0');
    putCH4(out, 0, set);
    return out;
}

QByteArray encodeImage(const CoefficientImage& image)
{
    QByteArray out(kImageSize, '\0');
    putSingles(out, kO2Offset, image.o2);
    putSingles(out, kCOOffset, image.co);
    putSingles(out, kH2SOffset, image.h2s);
    putSingles(out, kAccelOffset, image.accel);
    putCH4(out, kCH4ThresholdOffset, image.ch4);
    return out;
}

std::optional<O2Set> decodeO2(const QByteArray& payload) { return decodeSet<O2Set>(payload); }
std::optional<GasSet> decodeGas(const QByteArray& payload) { return decodeSet<GasSet>(payload); }
std::optional<AccelSet> decodeAccel(const QByteArray& payload) { return decodeSet<AccelSet>(payload); }

std::optional<CH4Set> decodeCH4(const QByteArray& payload)
{
    if (payload.size() < kCH4PayloadSize)
        return std::nullopt;
    return getCH4(payload, 0);
}

std::optional<CoefficientImage> decodeImage(const QByteArray& payload)
{
    if (payload.size() < kImageSize)
        return std::nullopt;
    CoefficientImage image;
    getSingles(payload, kO2Offset, image.o2);
    getSingles(payload, kCOOffset, image.co);
    getSingles(payload, kH2SOffset, image.h2s);
    getSingles(payload, kAccelOffset, image.accel);
    image.ch4 = getCH4(payload, kCH4ThresholdOffset);
    return image;
}

} // namespace zt::coef
