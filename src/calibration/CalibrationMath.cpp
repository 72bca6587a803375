#include "calibration/CalibrationMath.h"

#include "device/NumberText.h"

#include <cmath>
#include <cstdlib>

namespace zt::calb {

double zeroSample(int V, const Coefs& c, bool manufacturing)
{
    const double user = (V / 10.0) / c.TarAmp - c.TarOfs;
    return manufacturing ? user / c.InitAmp - c.InitOfs : user;
}

double spanSample(int V, const Coefs& c, bool manufacturing)
{
    const double user = (V / 10.0) / c.TarAmp;
    return manufacturing ? (user - c.TarOfs) / c.InitAmp : user;
}

int referenceValue(const QString& text, int scale, QChar separator)
{
    return int(std::trunc(strToFloat(ReplaceDot(text, separator), separator) * scale));
}

int coSpanLimit(int reference) { return int(std::trunc(reference * 0.04)); }

int h2sSpanLimit(int reference) { return int(std::trunc(reference * 0.05)); }

bool zeroCheckFails(const Checked& checked, const Readings& r)
{
    return (checked[GasCO] && r[GasCO] > kZeroLimitCO) || (checked[GasH2S] && r[GasH2S] > kZeroLimitH2S) ||
           (checked[GasO2] && r[GasO2] > kZeroLimitO2);
}

bool spanCheckFails(const Checked& checked, const Readings& r, const References& refs)
{
    return (checked[GasCO] && std::abs(refs[GasCO] - r[GasCO]) > coSpanLimit(refs[GasCO])) ||
           (checked[GasH2S] && std::abs(refs[GasH2S] - r[GasH2S]) > h2sSpanLimit(refs[GasH2S])) ||
           (checked[GasO2] && std::abs(refs[GasO2] - r[GasO2]) > kO2SpanLimit);
}

std::array<double, kChemGases> accuracy(bool zero, const Readings& r, const References& refs)
{
    std::array<double, kChemGases> out{};
    for (int g = 0; g < kChemGases; ++g) {
        const int target = zero ? 0 : refs[std::size_t(g)];
        out[std::size_t(g)] = std::abs(target - r[std::size_t(g)]) / 10.0;
    }
    return out;
}

} // namespace zt::calb
