/*
 * Pure arithmetic of a calibration. It converts a live reading in tenths into a zero or span
 * sample, turns a typed reference into a scaled integer, and checks readings against fixed or
 * reference-based limits in tenths. Nothing here keeps state.
 */
#include "calibration/CalibrationMath.h"

#include "device/NumberText.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace zt::calb {

double zeroSample(int V, const Coefs& c, bool manufacturing)
{
    // Example: V = 215, TarAmp = 1, TarOfs = 0.5 gives 21.5 − 0.5 = 21.0. Manufacturing mode then
    // also divides by InitAmp and subtracts InitOfs.
    const double user = (V / 10.0) / c.TarAmp - c.TarOfs;
    return manufacturing ? user / c.InitAmp - c.InitOfs : user;
}

double spanSample(int V, const Coefs& c, bool manufacturing)
{
    // The user mode removes only the gain. Manufacturing mode subtracts TarOfs after that and then
    // divides by InitAmp, but it leaves InitOfs in.
    const double user = (V / 10.0) / c.TarAmp;
    return manufacturing ? (user - c.TarOfs) / c.InitAmp : user;
}

int referenceValue(const QString& text, int scale, QChar separator)
{
    const double value = strToFloat(ReplaceDot(text, separator), separator);
    // An infinite or NaN result is rejected here, before it can reach the integer conversion.
    if (!std::isfinite(value))
        throw ConversionError(ConversionError::Kind::Float, text);
    // What was typed has a few decimals; the product's binary error is far
    // below a millionth of a unit, so rounding there first keeps them.
    const double scaled = std::round(value * scale * 1e6) / 1e6;
    // The clamp keeps the value within int range before the cast. trunc goes toward zero, so −2.37
    // × 10 gives −23.
    return int(std::trunc(std::clamp(scaled, -1e9, 1e9)));
}

ReferenceFault referenceFault(const QString& text, QChar separator)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return ReferenceFault::Empty;
    const double value = strToFloat(ReplaceDot(trimmed, separator), separator);
    // A NaN result compares false here and would be reported as None.
    return value < 0 ? ReferenceFault::Negative : ReferenceFault::None;
}

// Example: a reference of 250 allows a difference of trunc(10.0) = 10 tenths.
int coSpanLimit(int reference) { return int(std::trunc(reference * 0.04)); }

int h2sSpanLimit(int reference) { return int(std::trunc(reference * 0.05)); }

bool zeroCheckFails(const Checked& checked, const Readings& r)
{
    // Only checked gases are tested; a reading below zero never fails this check.
    return (checked[GasCO] && r[GasCO] > kZeroLimitCO) || (checked[GasH2S] && r[GasH2S] > kZeroLimitH2S) ||
           (checked[GasO2] && r[GasO2] > kZeroLimitO2);
}

bool spanCheckFails(const Checked& checked, const Readings& r, const References& refs)
{
    // The difference is taken as an absolute value, so a reading above or below the reference
    // fails the same way.
    return (checked[GasCO] && std::abs(refs[GasCO] - r[GasCO]) > coSpanLimit(refs[GasCO])) ||
           (checked[GasH2S] && std::abs(refs[GasH2S] - r[GasH2S]) > h2sSpanLimit(refs[GasH2S])) ||
           (checked[GasO2] && std::abs(refs[GasO2] - r[GasO2]) > kO2SpanLimit);
}

std::array<double, kChemGases> accuracy(bool zero, const Readings& r, const References& refs)
{
    std::array<double, kChemGases> out{};
    for (int g = 0; g < kChemGases; ++g) {
        // CxHy is not covered, since only the first kChemGases references are used. Example:
        // reference 500 and reading 480 give 2.0.
        const int target = zero ? 0 : refs[std::size_t(g)];
        out[std::size_t(g)] = std::abs(target - r[std::size_t(g)]) / 10.0;
    }
    return out;
}

} // namespace zt::calb
