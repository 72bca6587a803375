#pragma once

// The rules of the alarm thresholds: the checks before a write and the
// conversion of a shown value into its stored, scaled integer.

#include "protocol/Alarms.h"

#include <QChar>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>

namespace zt {

// Shown values in table order (alarms::Threshold).
using ThresholdValues = std::array<double, alarms::kThresholdCount>;

// A grid cell as a number: trimmed, the system's separator, converted.
// Throws ConversionError.
[[nodiscard]] double thresholdCellValue(const QString& text, QChar separator);

// The texts of the failed checks, in the order they are made; empty when
// the values may be written.
[[nodiscard]] QStringList thresholdCheckFailures(const ThresholdValues& values, QChar separator);

// One box for all failures: each entry preceded by a line feed and a
// carriage return.
[[nodiscard]] QString thresholdCheckMessage(const QStringList& failures);

// value × scale as a whole number, written out and read back as an integer;
// only the low 16 bits are kept. A product that is not whole (19,55 in
// tenths) throws ConversionError naming the product's text.
[[nodiscard]] std::uint16_t scaledThreshold(double value, int scale, QChar separator);
// The same after rounding the product to the nearest integer, ties to even
// (the values copied from the production sheet).
[[nodiscard]] std::uint16_t scaledThresholdRounded(double value, int scale, QChar separator);

// value × scale as the detector stores it, as scaledThreshold() (or
// scaledThresholdRounded() when `rounded`) makes it, but nothing when the
// whole product lies outside 0 … 65535: it would reach the detector
// wrapped. The thresholds and the ranges refuse such values alike.
[[nodiscard]] std::optional<std::uint16_t> storedScaled(double value, int scale, QChar separator, bool rounded);

// The message entry for a threshold (table order) that storedScaled()
// refused: its name and the shown values the detector can hold.
[[nodiscard]] QString unstorableThreshold(int index, QChar separator, bool english);

// A stored value as shown: divided by its scale, general float text.
[[nodiscard]] QString thresholdText(std::uint16_t stored, int scale, QChar separator);

} // namespace zt
