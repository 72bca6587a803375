#pragma once

#include "protocol/Coefficients.h"
#include "protocol/SettingsTable.h"
#include "sim/SimLiveReadings.h"
#include "sim/SimMipex.h"

#include <array>
#include <cstdint>

namespace zt::sim {

// What the simulated detector's sensors are exposed to.
enum class Exposure { CleanAir, ZeroGas, SpanGas };

// Gas levels: O2 (or the E-Chem gas) and methane in vol%, CO and H2S in ppm;
// an E-Chem sensor in the O2 place reads its level in ppm.
struct GasLevels {
    double o2 = 20.9;
    double co = 0;
    double h2s = 0;
    double ch4 = 0;

    bool operator==(const GasLevels&) const = default;
};

// One electrochemical sensor: its ADC code follows the gas level, and the
// detector turns the code into a reading with the sensor's coefficients:
//   raw     = (code - refCode) / codesPerUnit
//   reading = TarAmp × (InitAmp × (raw + InitOfs) + TarOfs)
// so a calibration that inverts these formulas converges on the real gas.
struct SensorChannel {
    double refCode = 0;      // code the factory coefficients take as raw 0
    double codesPerUnit = 1; // nominal ADC codes per unit of gas
    double bias = 0;         // raw units at zero gas
    double sensitivity = 1;  // raw units per unit of gas
};

// The gas side of the simulated detector: the electrochemical sensors, the
// methane module, and what they are exposed to. A fresh detector reads a few
// tenths off in clean air and under-reads span gas, so a calibration has
// something to correct.
class SimGasSensors {
public:
    enum Channel { O2 = 0, CO = 1, H2S = 2, ChannelCount = 3 };

    SimGasSensors();

    // The levels the sensors see now (the O2 place in clean air: 20.9 vol%
    // for an O2 sensor, 0 for an E-Chem sensor).
    [[nodiscard]] GasLevels levels(bool eChem) const;

    // Fills the gas fields of a command-20 answer (O2, CO, H2S, their ADC
    // codes, methane) from the exposure, the coefficients and the units.
    void measure(LiveReadings& r, const coef::CoefficientImage& c, const settings::SettingsRecord& s,
                 double elapsedMs) const;

    // The reading in tenths (0 … 65535) of one channel for a raw value.
    [[nodiscard]] static std::uint16_t readingTenths(double raw, float InitOfs, float InitAmp, float TarOfs,
                                                     float TarAmp, double unitFactor, double noiseTenths);

    Exposure exposure = Exposure::CleanAir;
    GasLevels span{20.9, 50, 25, 2.24};
    std::array<SensorChannel, ChannelCount> channels;
    // Peak noise of a reading, in tenths (0: none, for tests that need
    // exact readings).
    double noiseTenths = 0.6;
    SimMipex mipex;
};

} // namespace zt::sim
