#pragma once

// The rows of the production sheet's "Radio" grid as the radio write takes
// them, and the ranges of the Radio page's boxes they share. Pure functions:
// the page, the sheet and configuration files apply the same rule.

#include <QString>
#include <QStringList>

#include <cstdint>

namespace zt::radiorows {

enum Row { Freq, Power, Bandwidth, SF, CR, Addr, Period, Count };

constexpr int kFrequencyMax = 927500000;
constexpr int kPowerMax = 15; // channels 2 and 3 keep their power in a nibble

// The bandwidth box's items ("125", …) and the coding rates ("4/5", …).
[[nodiscard]] const QStringList& bandwidths();
[[nodiscard]] const QStringList& codingRates();

// A whole number that must fit 0 … max; anything else throws
// ConversionError naming the text.
[[nodiscard]] std::uint32_t fieldValue(const QString& text, std::int64_t max);
// The list index of a text, or ConversionError naming it.
[[nodiscard]] std::uint8_t listIndex(const QStringList& list, const QString& text);

// One row as the write sends it: numbers in decimal, the bandwidth and
// coding rate as list texts. Throws ConversionError.
[[nodiscard]] std::uint32_t sheetRowValue(int row, const QString& text);
// What a row may hold ("a whole number from 0 to 927500000").
[[nodiscard]] QString sheetRowRule(int row, bool english);

} // namespace zt::radiorows
