#include "protocol/Alarms.h"

namespace zt::alarms {

QByteArray encodeThresholds(const ThresholdTable& table)
{
    QByteArray out(kTableSize, '\0');
    for (int i = 0; i < kThresholdCount; ++i) {
        out[2 * i] = static_cast<char>(table[std::size_t(i)] & 0xFF);
        out[2 * i + 1] = static_cast<char>(table[std::size_t(i)] >> 8);
    }
    return out;
}

std::optional<ThresholdTable> decodeThresholds(const QByteArray& payload)
{
    if (payload.size() < kTableSize)
        return std::nullopt;
    ThresholdTable table{};
    for (int i = 0; i < kThresholdCount; ++i)
        table[std::size_t(i)] = std::uint16_t(static_cast<std::uint8_t>(payload[2 * i]) |
                                              (static_cast<std::uint8_t>(payload[2 * i + 1]) << 8));
    return table;
}

QByteArray encodeLock(std::uint8_t lock) { return QByteArray(1, static_cast<char>(lock)); }

QByteArray encodeVibrationLevel(std::uint8_t level) { return QByteArray(1, static_cast<char>(level)); }

std::optional<std::uint8_t> decodeVibrationLevel(const QByteArray& payload)
{
    if (payload.isEmpty())
        return std::nullopt;
    return static_cast<std::uint8_t>(payload[0]);
}

} // namespace zt::alarms
