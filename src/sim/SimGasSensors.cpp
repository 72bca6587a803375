#include "sim/SimGasSensors.h"

#include "protocol/SensorUnits.h"

#include <algorithm>
#include <cmath>

namespace zt::sim {
namespace {

// Noise in [-1, 1] from the instant and a channel number: repeatable.
double noise(double elapsedMs, std::uint32_t channel)
{
    std::uint64_t x = std::uint64_t(std::llround(elapsedMs)) * 0x9E3779B97F4A7C15ULL +
                      (channel + 101) * 0xBF58476D1CE4E5B9ULL + 7;
    x ^= x >> 31;
    x *= 0x94D049BB133111EBULL;
    x ^= x >> 29;
    return double(x % 20001) / 10000.0 - 1.0;
}

std::uint16_t code(double value)
{
    return static_cast<std::uint16_t>(std::clamp(std::round(value), 0.0, 4095.0));
}

// ppm to mg/m3 factors of the settings table are kept × 100.
double unitFactor(bool mg, std::uint16_t factorTimes100)
{
    return mg && factorTimes100 != 0 ? factorTimes100 / 100.0 : 1.0;
}

} // namespace

SimGasSensors::SimGasSensors()
{
    // Against the factory coefficients (O2 InitAmp 1.0147; CO InitOfs -3,
    // InitAmp 1.036; H2S InitAmp 0.92) these read 20.9 vol%, 0.4 ppm and
    // 0.2 ppm in clean air, 0.05 vol% O2 in zero gas, and 12 … 20 % low in
    // CO and H2S span gas.
    channels[O2] = {200.0, 60.0, 0.05, 0.98312};
    channels[CO] = {810.0, 3.0, 3.386, 0.8};
    channels[H2S] = {785.0, 4.0, 0.217, 0.88};
}

GasLevels SimGasSensors::levels(bool eChem) const
{
    switch (exposure) {
    case Exposure::CleanAir:
        return GasLevels{eChem ? 0.0 : 20.9, 0, 0, 0};
    case Exposure::ZeroGas:
        return GasLevels{0, 0, 0, 0};
    case Exposure::SpanGas:
        return span;
    }
    return {};
}

std::uint16_t SimGasSensors::readingTenths(double raw, float InitOfs, float InitAmp, float TarOfs, float TarAmp,
                                           double unitFactor, double noiseTenths)
{
    const double value = double(TarAmp) * (double(InitAmp) * (raw + double(InitOfs)) + double(TarOfs));
    const double tenths = std::round(value * unitFactor * 10.0 + noiseTenths);
    return static_cast<std::uint16_t>(std::clamp(tenths, 0.0, 65535.0));
}

void SimGasSensors::measure(LiveReadings& r, const coef::CoefficientImage& c, const settings::SettingsRecord& s,
                            double elapsedMs) const
{
    const bool eChem = s.O2Chem != 0;
    const GasLevels g = levels(eChem);
    const std::uint8_t units = s.SensorsUnits;
    const std::array<double, ChannelCount> level{g.o2, g.co, g.h2s};
    const std::array<double, ChannelCount> factor{
        unitFactor(eChem && units::bit(units, units::kChemUnitBit), s.CoefCHEMppmToMg),
        unitFactor(units::bit(units, units::kCOBit), s.CoefCOppmToMg),
        unitFactor(units::bit(units, units::kH2SBit), s.CoefH2SppmToMg),
    };
    std::array<std::uint16_t, ChannelCount> tenths{};
    std::array<std::uint16_t, ChannelCount> codes{};
    for (int ch = 0; ch < ChannelCount; ++ch) {
        const SensorChannel& p = channels[std::size_t(ch)];
        const double raw = p.bias + p.sensitivity * level[std::size_t(ch)];
        codes[std::size_t(ch)] = code(p.refCode + raw * p.codesPerUnit + noise(elapsedMs, ch + 10));
        const auto& set = ch == O2 ? std::span<const float>(c.o2) : ch == CO ? std::span<const float>(c.co)
                                                                             : std::span<const float>(c.h2s);
        tenths[std::size_t(ch)] =
            readingTenths(raw, set[coef::kInitOfs], set[coef::kInitAmp], set[coef::kTarOfs], set[coef::kTarAmp],
                          factor[std::size_t(ch)], noise(elapsedMs, ch) * noiseTenths);
    }
    r.O2 = tenths[O2];
    r.CO = tenths[CO];
    r.H2S = tenths[H2S];
    r.O2Volt = codes[O2];
    r.COVolt = codes[CO];
    r.H2SVolt = codes[H2S];
    const int ch4 = mipex.reading(g.ch4, noise(elapsedMs, 3) * noiseTenths);
    r.CH4VOL = static_cast<std::uint16_t>(ch4);
    // 4.4 vol% methane is 100 %LEL.
    r.CH4LEL = static_cast<std::uint32_t>(std::lround(ch4 * 100.0 / 4.4));
}

} // namespace zt::sim
