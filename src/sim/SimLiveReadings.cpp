#include "sim/SimLiveReadings.h"

#include "protocol/LittleEndian.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace zt::sim {
namespace {

template <typename T>
void put(QByteArray& out, T v)
{
    le::append(out, int(sizeof(T)), static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<T>>(v)));
}

// Noise in [-1, 1] from the instant and a channel number (xorshift mix):
// repeatable, so a run can be replayed.
double noise(std::int64_t ms, std::uint32_t channel)
{
    std::uint64_t x = std::uint64_t(ms) * 0x9E3779B97F4A7C15ULL + channel * 0xBF58476D1CE4E5B9ULL + 1;
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ULL;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBULL;
    x ^= x >> 31;
    return double(x % 20001) / 10000.0 - 1.0;
}

// A slow swing of `amplitude` with a period of `periodS` seconds.
double swing(double seconds, double periodS, double amplitude)
{
    return amplitude * std::sin(2.0 * std::numbers::pi * seconds / periodS);
}

template <typename T>
T moved(T base, double delta)
{
    const double v = std::round(double(base) + delta);
    return static_cast<T>(std::clamp(v, double(std::numeric_limits<T>::min()), double(std::numeric_limits<T>::max())));
}

} // namespace

QByteArray encodeLiveReadings(const LiveReadings& r)
{
    QByteArray out;
    out.reserve(32);
    put(out, r.O2);
    put(out, r.CO);
    put(out, r.H2S);
    put(out, r.CH4VOL);
    put(out, r.CH4LEL);
    put(out, r.Press);
    put(out, r.O2Volt);
    put(out, r.COVolt);
    put(out, r.H2SVolt);
    put(out, r.TempVolt);
    put(out, r.Batt);
    put(out, r.SensorTemp);
    put(out, r.PressTemp);
    put(out, r.CPUTemp);
    return out;
}

LiveReadings movedReadings(const LiveReadings& base, double elapsedMs)
{
    const double s = elapsedMs / 1000.0;
    const auto ms = std::int64_t(std::llround(elapsedMs));
    LiveReadings r = base;
    r.O2 = moved(base.O2, swing(s, 180, 2) + noise(ms, 1));
    r.CO = moved(base.CO, 3 + swing(s, 90, 3) + noise(ms, 2));
    r.H2S = moved(base.H2S, 1 + swing(s, 120, 1) + noise(ms, 3) * 0.5);
    r.CH4VOL = moved(base.CH4VOL, 30 + swing(s, 60, 25) + noise(ms, 4) * 2);
    // %LEL follows vol% (4.4 vol% methane is 100 %LEL).
    r.CH4LEL = moved(base.CH4LEL, (double(r.CH4VOL) - double(base.CH4VOL)) * 100.0 / 4.4);
    r.Press = moved(base.Press, swing(s, 600, 40) + noise(ms, 5) * 8);
    r.O2Volt = moved(base.O2Volt, swing(s, 180, 14) + noise(ms, 6) * 3);
    r.COVolt = moved(base.COVolt, swing(s, 90, 10) + noise(ms, 7) * 3);
    r.H2SVolt = moved(base.H2SVolt, swing(s, 120, 6) + noise(ms, 8) * 3);
    r.TempVolt = moved(base.TempVolt, swing(s, 900, 8) + noise(ms, 9) * 2);
    // The battery only runs down: one hundredth of a volt per ten minutes.
    if (base.Batt != 0)
        r.Batt = std::max<std::uint16_t>(1, moved(base.Batt, -std::floor(s / 600.0)));
    r.SensorTemp = moved(base.SensorTemp, swing(s, 900, 60) + noise(ms, 10) * 4);
    r.PressTemp = moved(base.PressTemp, swing(s, 900, 50) + noise(ms, 11) * 4);
    r.CPUTemp = moved(base.CPUTemp, swing(s, 900, 1.5) + noise(ms, 12) * 0.5);
    return r;
}

} // namespace zt::sim
