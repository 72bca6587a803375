#include "protocol/Alarms.h"

#include "protocol/LittleEndian.h"

namespace zt::alarms {

QByteArray encodeThresholds(const ThresholdTable& table) { return le::encodeWords(table); }

std::optional<ThresholdTable> decodeThresholds(const QByteArray& payload)
{
    return le::decodeWords<kThresholdCount>(payload);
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
