#pragma once

// The arithmetic of the gas calibration: samples from live readings and
// coefficients, and the limits the result is checked against.

#include <QChar>
#include <QString>

#include <array>

namespace zt::calb {

// Gases in the order of the calibration groups.
enum Gas { GasO2 = 0, GasCO = 1, GasH2S = 2, GasCxHy = 3, GasCount = 4 };
// The electrochemical gases, which the tool calibrates itself.
constexpr int kChemGases = 3;

// The four coefficients a calibration changes, as numbers.
struct Coefs {
    double InitOfs = 0;
    double InitAmp = 1;
    double TarOfs = 0;
    double TarAmp = 1;
};

// Sample of a zero pass from a reading V in tenths: the user offset taken
// out; in manufacturing mode also the factory gain and offset.
[[nodiscard]] double zeroSample(int V, const Coefs& c, bool manufacturing);
// Sample of a span pass: the user gain taken out; in manufacturing mode also
// the user offset and the factory gain.
[[nodiscard]] double spanSample(int V, const Coefs& c, bool manufacturing);

// A reference text, typed with either decimal separator: normalised
// (ReplaceDot), converted, × scale, truncated toward zero. The scaling keeps
// the hundredths typed ("2,30" × 100 is 230, not the 229 of its binary
// value). Throws ConversionError for a text that is not a number.
[[nodiscard]] int referenceValue(const QString& text, int scale, QChar separator);

// Why a typed reference cannot be used. Throws ConversionError for a text
// that is not a number (an empty text is Empty).
enum class ReferenceFault { None, Empty, Negative };
[[nodiscard]] ReferenceFault referenceFault(const QString& text, QChar separator);

// Span check limits in tenths.
[[nodiscard]] int coSpanLimit(int reference);  // trunc(reference × 0.04)
[[nodiscard]] int h2sSpanLimit(int reference); // trunc(reference × 0.05)
constexpr int kO2SpanLimit = 1;
// Zero check: the most each reading may show after a zero calibration.
constexpr int kZeroLimitO2 = 2;
constexpr int kZeroLimitCO = 40;
constexpr int kZeroLimitH2S = 40;

using Readings = std::array<int, kChemGases>;   // O2, CO, H2S, tenths
using Checked = std::array<bool, kChemGases>;   // the group's check boxes
using References = std::array<int, GasCount>;   // × 10 (× 100 for CxHy)

[[nodiscard]] bool zeroCheckFails(const Checked& checked, const Readings& r);
[[nodiscard]] bool spanCheckFails(const Checked& checked, const Readings& r, const References& refs);

// Per gas |target − reading| / 10: span targets are the references, zero
// targets 0 for every gas (the same target the zero check holds O2 to).
[[nodiscard]] std::array<double, kChemGases> accuracy(bool zero, const Readings& r, const References& refs);

} // namespace zt::calb
