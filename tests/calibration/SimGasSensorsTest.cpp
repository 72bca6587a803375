#include "sim/SimDetectorFirmware.h"
#include "sim/SimGasSensors.h"

#include <gtest/gtest.h>

namespace zt::sim {
namespace {

// What a fresh detector reads: the gas, its sensors and the factory
// coefficients; units and the E-Chem sensor change the picture.
TEST(SimGasSensors, ReadingsFollowGasCoefficientsAndUnits)
{
    struct Case {
        const char* what;
        Exposure exposure;
        std::uint8_t units;
        std::uint8_t o2Chem;
        std::uint16_t O2, CO, H2S, CH4VOL;
    };
    const Case cases[] = {
        // Clean air: a few tenths off for CO and H2S, methane module 0.04 vol%.
        {"clean air", Exposure::CleanAir, 0x00, 0, 209, 4, 2, 4},
        {"zero gas", Exposure::ZeroGas, 0x00, 0, 1, 4, 2, 4},
        // Span gas 50 ppm CO, 25 ppm H2S, 2.24 vol% CH4: the sensors read low.
        {"span gas", Exposure::SpanGas, 0x00, 0, 209, 418, 204, 215},
        // CO and H2S in mg/m3 (factors 1.16 and 1.42).
        {"span gas, mg/m3", Exposure::SpanGas, 0x03, 0, 209, 485, 290, 215},
        // An E-Chem sensor in the O2 place sees no gas in clean air.
        {"E-Chem, clean air", Exposure::CleanAir, 0x10, 1, 1, 4, 2, 4},
    };
    SimGasSensors gas;
    gas.noiseTenths = 0;
    const coef::CoefficientImage coefficients = factoryCoefficients();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gas.exposure = c.exposure;
        settings::SettingsRecord s = factorySettings();
        s.SensorsUnits = c.units;
        s.O2Chem = c.o2Chem;
        LiveReadings r;
        gas.measure(r, coefficients, s, 0);
        EXPECT_EQ(r.O2, c.O2);
        EXPECT_EQ(r.CO, c.CO);
        EXPECT_EQ(r.H2S, c.H2S);
        EXPECT_EQ(r.CH4VOL, c.CH4VOL);
        EXPECT_EQ(r.CH4LEL, std::uint32_t(std::lround(c.CH4VOL * 100.0 / 4.4)));
    }
}

TEST(SimGasSensors, ReadingIsNeverBelowZeroAndNoiseStaysSmall)
{
    EXPECT_EQ(SimGasSensors::readingTenths(-5.0, 0, 1, 0, 1, 1.0, 0), 0);
    EXPECT_EQ(SimGasSensors::readingTenths(2.0, 3.0, 2.0, 1.0, 0.5, 1.0, 0), 55); // 0.5 × (2 × 5 + 1)
    SimGasSensors gas;
    const coef::CoefficientImage c = factoryCoefficients();
    const settings::SettingsRecord s = factorySettings();
    for (int ms = 0; ms < 600000; ms += 5000) {
        LiveReadings r;
        gas.measure(r, c, s, ms);
        EXPECT_NEAR(r.O2, 209, 1);
        EXPECT_NEAR(r.CO, 4, 1);
    }
}

} // namespace
} // namespace zt::sim
