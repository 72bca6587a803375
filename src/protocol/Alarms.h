#pragma once

// Alarm thresholds (command 16 answer, command 17 request), the signalling
// lock byte (34, 35, 37) and the vibration level (80, 81).

#include <QByteArray>

#include <array>
#include <cstdint>
#include <optional>

namespace zt::alarms {

// Table order: level 1 of CxHy, O2/E-Chem, CO, H2S, then level 2 of the same.
enum Threshold {
    CxHyAlarm1 = 0,
    O2Alarm1 = 1,
    COAlarm1 = 2,
    H2SAlarm1 = 3,
    CxHyAlarm2 = 4,
    O2Alarm2 = 5,
    COAlarm2 = 6,
    H2SAlarm2 = 7,
};
constexpr int kThresholdCount = 8;
constexpr int kTableSize = kThresholdCount * 2;

// Stored value = shown value × scale: hundredths for methane, tenths for the
// electrochemical gases.
[[nodiscard]] constexpr int scaleOf(int index) { return index % 4 == 0 ? 100 : 10; }

using ThresholdTable = std::array<std::uint16_t, kThresholdCount>;

[[nodiscard]] QByteArray encodeThresholds(const ThresholdTable& table);
[[nodiscard]] std::optional<ThresholdTable> decodeThresholds(const QByteArray& payload);

// Signalling lock: 0 enables that kind of signal, 1 disables it.
[[nodiscard]] constexpr std::uint8_t lockFor(bool enabled) { return enabled ? 0 : 1; }
[[nodiscard]] QByteArray encodeLock(std::uint8_t lock);

// Vibration level: one byte (the page offers 1, 2 and 3).
[[nodiscard]] QByteArray encodeVibrationLevel(std::uint8_t level);
[[nodiscard]] std::optional<std::uint8_t> decodeVibrationLevel(const QByteArray& payload);

} // namespace zt::alarms
