#pragma once

// The rules of the gas ranges and the sensor voltage ranges: the checks
// before a gas-range write, the whole numbers the detector stores, and the
// production sheet's row order.

#include "protocol/Ranges.h"

#include <QChar>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>

namespace zt {

// The shown values that "Put To Device" checks before a gas-range write.
struct GasRangeCheckValues {
    double cxhyMin = 0;
    double coMin = 0;
    double h2sMin = 0;
    double cxhyMax = 0;
    double h2sMax = 0;
};

// The texts of the failed checks, in the order they are made; empty when
// the ranges may be written. The O2 bounds and the CO range max are not
// checked.
[[nodiscard]] QStringList gasRangeCheckFailures(const GasRangeCheckValues& values);

// A box or cell as a number: trimmed, the system's separator, converted.
// Throws ConversionError.
[[nodiscard]] double rangeValue(const QString& text, QChar separator);

// value × scale as the detector stores it. A product that is not whole
// (0,056 in hundredths) throws ConversionError naming the product's text;
// `rounded` rounds it to the nearest integer first, ties to even (values
// from the production sheet). A whole product outside 0 … 65535 gives
// nothing: it would not survive the 16-bit field.
[[nodiscard]] std::optional<std::uint16_t> storedRange(double value, int scale, QChar separator, bool rounded);

// The message entry for a value that storedRange() refused: the field's
// name and the shown values the detector can hold.
[[nodiscard]] QString unstorableGasRange(int index, QChar separator, bool english);
[[nodiscard]] QString unstorableVoltRange(int index, bool english);

// The production sheet's gas-range grid: CxHy min, O2 lower bound, CO min,
// H2S min, then CxHy max, O2 upper bound, CO max, H2S max.
constexpr std::array<int, ranges::kGasRangeCount> kGasRangeBySheetRow{
    ranges::CxHyMin, ranges::O2Lower, ranges::COMin, ranges::H2SMin,
    ranges::CxHyMax, ranges::O2Upper, ranges::COMax, ranges::H2SMax,
};
[[nodiscard]] int gasRangeSheetRow(int index);

} // namespace zt
