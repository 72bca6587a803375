#pragma once

// The detector's work statistics (command 55 answer): sixteen unsigned
// 32-bit little-endian counters of time spent in each operating state and
// temperature band.

#include <QByteArray>

#include <array>
#include <cstdint>
#include <optional>

namespace zt::workstat {

constexpr int kCounterCount = 16;
constexpr int kAnswerSize = kCounterCount * 4;

// Counter names in answer order.
constexpr const char* kCounterNames[kCounterCount] = {
    "AlarmTime",        "ScrLEDTime",       "WorkTime",        "StopTime",       "SleepTime",      "RunTime",
    "StandByTime",      "TurnOffTime",      "WorkFrozen20Time", "WorkFrozen10Time", "WorkFrozen0Time", "WorkHeat10Time",
    "WorkHeat20Time",   "WorkHeat30Time",   "WorkHeat40Time",  "WorkHeatTime",
};

using Counters = std::array<std::uint32_t, kCounterCount>;

[[nodiscard]] QByteArray encodeCounters(const Counters& c);
// Null for a payload shorter than the 64 bytes.
[[nodiscard]] std::optional<Counters> decodeCounters(const QByteArray& payload);

} // namespace zt::workstat
