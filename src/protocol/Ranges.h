#pragma once

// The gas-range table (command 43 request, command 44 answer) and the sensor
// voltage-range table (command 49 request, command 50 answer): unsigned
// 16-bit little-endian integers in table order.

#include <QByteArray>

#include <array>
#include <cstdint>
#include <optional>

namespace zt::ranges {

// Gas-range table order. The O2 / E-Chem pair bounds the band of readings
// the detector shows as 20,9; the others are each gas's range min and max.
enum GasRange {
    O2Lower = 0,
    O2Upper = 1,
    COMin = 2,
    COMax = 3,
    H2SMin = 4,
    H2SMax = 5,
    CxHyMin = 6,
    CxHyMax = 7,
};
constexpr int kGasRangeCount = 8;
constexpr int kGasRangeSize = kGasRangeCount * 2;

// Stored value = shown value × scale: hundredths for methane, tenths for
// the electrochemical gases (the scaling of the live concentrations).
[[nodiscard]] constexpr int gasRangeScale(int index) { return index >= CxHyMin ? 100 : 10; }

// Voltage-range table order: raw ADC codes, min then max of O2 / Chem, CO
// and H2S.
enum VoltRange {
    O2ChemAdcMin = 0,
    O2ChemAdcMax = 1,
    COAdcMin = 2,
    COAdcMax = 3,
    H2SAdcMin = 4,
    H2SAdcMax = 5,
};
constexpr int kVoltRangeCount = 6;
constexpr int kVoltRangeSize = kVoltRangeCount * 2;

using GasRangeTable = std::array<std::uint16_t, kGasRangeCount>;
using VoltRangeTable = std::array<std::uint16_t, kVoltRangeCount>;

[[nodiscard]] QByteArray encodeGasRanges(const GasRangeTable& table);
// Null for a payload too short to hold the table; bytes after it are ignored.
[[nodiscard]] std::optional<GasRangeTable> decodeGasRanges(const QByteArray& payload);

[[nodiscard]] QByteArray encodeVoltRanges(const VoltRangeTable& table);
[[nodiscard]] std::optional<VoltRangeTable> decodeVoltRanges(const QByteArray& payload);

} // namespace zt::ranges
