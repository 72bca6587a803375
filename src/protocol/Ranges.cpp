#include "protocol/Ranges.h"

namespace zt::ranges {
namespace {

template <std::size_t N>
QByteArray encodeWords(const std::array<std::uint16_t, N>& table)
{
    QByteArray out(int(N * 2), '\0');
    for (std::size_t i = 0; i < N; ++i) {
        out[int(2 * i)] = static_cast<char>(table[i] & 0xFF);
        out[int(2 * i + 1)] = static_cast<char>(table[i] >> 8);
    }
    return out;
}

template <std::size_t N>
std::optional<std::array<std::uint16_t, N>> decodeWords(const QByteArray& payload)
{
    if (payload.size() < qsizetype(N * 2))
        return std::nullopt;
    std::array<std::uint16_t, N> table{};
    for (std::size_t i = 0; i < N; ++i)
        table[i] = std::uint16_t(static_cast<std::uint8_t>(payload[int(2 * i)]) |
                                 (static_cast<std::uint8_t>(payload[int(2 * i + 1)]) << 8));
    return table;
}

} // namespace

QByteArray encodeGasRanges(const GasRangeTable& table) { return encodeWords(table); }

std::optional<GasRangeTable> decodeGasRanges(const QByteArray& payload)
{
    return decodeWords<kGasRangeCount>(payload);
}

QByteArray encodeVoltRanges(const VoltRangeTable& table) { return encodeWords(table); }

std::optional<VoltRangeTable> decodeVoltRanges(const QByteArray& payload)
{
    return decodeWords<kVoltRangeCount>(payload);
}

} // namespace zt::ranges
