#include "protocol/Ranges.h"

#include "protocol/LittleEndian.h"

namespace zt::ranges {

QByteArray encodeGasRanges(const GasRangeTable& table) { return le::encodeWords(table); }

std::optional<GasRangeTable> decodeGasRanges(const QByteArray& payload)
{
    return le::decodeWords<kGasRangeCount>(payload);
}

QByteArray encodeVoltRanges(const VoltRangeTable& table) { return le::encodeWords(table); }

std::optional<VoltRangeTable> decodeVoltRanges(const QByteArray& payload)
{
    return le::decodeWords<kVoltRangeCount>(payload);
}

} // namespace zt::ranges
