#pragma once

#include <QByteArray>

#include <cstdint>

namespace zt::sim {

// What the detector measures at this moment, as it answers command 20. The
// defaults are a healthy detector in clean air on a desk.
struct LiveReadings {
    std::uint16_t O2 = 209;          // vol%, tenths
    std::uint16_t CO = 0;            // tenths of the display unit
    std::uint16_t H2S = 0;           // tenths of the display unit
    std::uint16_t CH4VOL = 0;        // vol%, hundredths
    std::uint32_t CH4LEL = 0;        // %LEL, hundredths
    std::uint32_t Press = 101325;    // Pa
    std::uint16_t O2Volt = 1450;     // 12-bit ADC codes against 2.5 V
    std::uint16_t COVolt = 820;
    std::uint16_t H2SVolt = 790;
    std::uint16_t TempVolt = 1640;
    std::uint16_t Batt = 372;        // battery word; 0 = no reading this time
    std::int16_t SensorTemp = 2350;  // hundredths of a degree Celsius
    std::int16_t PressTemp = 2410;   // raw
    std::int16_t CPUTemp = 27;       // raw

    bool operator==(const LiveReadings&) const = default;
};

// The 32-byte answer payload of command 20, little-endian, in field order.
[[nodiscard]] QByteArray encodeLiveReadings(const LiveReadings& r);

// `base` as the sensors would show it `elapsedMs` after the simulation
// started: slow bounded drift plus a little noise, the same for the same
// instant. A battery word of 0 stays 0 (the reading is missing), and no
// field wraps past its range.
[[nodiscard]] LiveReadings movedReadings(const LiveReadings& base, double elapsedMs);

} // namespace zt::sim
