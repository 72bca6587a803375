#pragma once

// Sensor coefficients: the image of all sets that command 5 answers, and the
// write payloads of commands 6, 7, 8 (gas sets), 54 (accelerators) and 24
// (CH4 pressure compensation). Every coefficient is an IEEE 754 single,
// little-endian, unscaled; the CH4 threshold is a signed 32-bit integer (Pa).

#include <QByteArray>

#include <array>
#include <cstdint>
#include <optional>

namespace zt::coef {

constexpr int kO2Count = 19;  // O2 / E-Chem set
constexpr int kGasCount = 14; // CO set, H2S set
constexpr int kAccelCount = 4;
constexpr int kCH4KCount = 6;

// Offsets in the image (answer payload of command 5).
constexpr int kO2Offset = 0;
constexpr int kCOOffset = 76;
constexpr int kH2SOffset = 132;
constexpr int kAccelOffset = 188;
constexpr int kCH4ThresholdOffset = 204;
constexpr int kCH4KOffset = 208;
constexpr int kImageSize = 232;

// Write payload sizes.
constexpr int kO2PayloadSize = kO2Count * 4;
constexpr int kGasPayloadSize = kGasCount * 4;
constexpr int kAccelPayloadSize = kAccelCount * 4;
constexpr int kCH4PayloadSize = 4 + kCH4KCount * 4;

// Detectors below this firmware number have no CH4 part in their image.
constexpr int kFirstCH4Version = 70;
[[nodiscard]] constexpr bool hasCH4Part(int SWVer) { return SWVer >= kFirstCH4Version; }

// Indices of the coefficients the calibration works on, the same in every
// gas set.
constexpr int kInitOfs = 0;
constexpr int kInitAmp = 1;
constexpr int kTarOfs = 2;
constexpr int kTarAmp = 3;

using O2Set = std::array<float, kO2Count>;
using GasSet = std::array<float, kGasCount>;
using AccelSet = std::array<float, kAccelCount>;

struct CH4Set {
    std::int32_t threshold = 0; // pressure difference, Pa
    std::array<float, kCH4KCount> k{};

    bool operator==(const CH4Set&) const = default;
};

struct CoefficientImage {
    O2Set o2{};
    GasSet co{};
    GasSet h2s{};
    AccelSet accel{}; // O2/Chem, CO, H2S, MIPEX
    CH4Set ch4;

    bool operator==(const CoefficientImage&) const = default;
};

// Names by index, as labelled on the page.
extern const std::array<const char*, kO2Count> kO2Names;
extern const std::array<const char*, kGasCount> kGasNames;

// Top-to-bottom order of the boxes on the page, as indices. The O2 list
// leaves out CoefT3 (index 12), whose box is hidden but still sent.
extern const std::array<int, kO2Count - 1> kO2BoxOrder;
extern const std::array<int, kGasCount> kGasBoxOrder;
constexpr int kO2HiddenIndex = 12;

[[nodiscard]] QByteArray encodeO2(const O2Set& set);
[[nodiscard]] QByteArray encodeGas(const GasSet& set);
[[nodiscard]] QByteArray encodeAccel(const AccelSet& set);
[[nodiscard]] QByteArray encodeCH4(const CH4Set& set);
[[nodiscard]] QByteArray encodeImage(const CoefficientImage& image);

// Decoders of the same layouts; nothing when the bytes are too few.
[[nodiscard]] std::optional<O2Set> decodeO2(const QByteArray& payload);
[[nodiscard]] std::optional<GasSet> decodeGas(const QByteArray& payload);
[[nodiscard]] std::optional<AccelSet> decodeAccel(const QByteArray& payload);
[[nodiscard]] std::optional<CH4Set> decodeCH4(const QByteArray& payload);
// The whole image, CH4 part included; whether that part means anything is
// the caller's decision (hasCH4Part).
[[nodiscard]] std::optional<CoefficientImage> decodeImage(const QByteArray& payload);

} // namespace zt::coef
