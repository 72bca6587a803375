#pragma once

// Little-endian fields of the detector's payloads and tag memory, in one
// place for every codec, the live data and the simulator.

#include <QByteArray>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace zt::le {

// Reads; a byte beyond the end reads as 0.
[[nodiscard]] inline std::uint8_t u8(const QByteArray& b, int offset)
{
    return offset >= 0 && offset < b.size() ? static_cast<std::uint8_t>(b[offset]) : 0;
}

// The low `bytes` bytes (1 … 4) from `offset` on.
[[nodiscard]] inline std::uint32_t get(const QByteArray& b, int offset, int bytes)
{
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= std::uint32_t(u8(b, offset + i)) << (8 * i);
    return v;
}

[[nodiscard]] inline std::uint16_t u16(const QByteArray& b, int offset) { return std::uint16_t(get(b, offset, 2)); }
[[nodiscard]] inline std::uint32_t u32(const QByteArray& b, int offset) { return get(b, offset, 4); }
[[nodiscard]] inline std::int16_t s16(const QByteArray& b, int offset) { return std::int16_t(u16(b, offset)); }
[[nodiscard]] inline std::int32_t s32(const QByteArray& b, int offset) { return std::int32_t(u32(b, offset)); }

// Writes the low `bytes` bytes of `value` at `offset`; the array must hold them.
inline void put(QByteArray& b, int offset, int bytes, std::uint32_t value)
{
    for (int i = 0; i < bytes; ++i)
        b[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Appends the low `bytes` bytes of `value`.
inline void append(QByteArray& b, int bytes, std::uint32_t value)
{
    for (int i = 0; i < bytes; ++i)
        b.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

inline void append8(QByteArray& b, std::uint8_t v) { append(b, 1, v); }
inline void append16(QByteArray& b, std::uint16_t v) { append(b, 2, v); }
inline void append32(QByteArray& b, std::uint32_t v) { append(b, 4, v); }

// A table of 16-bit words, as the threshold and range payloads carry them.
template <std::size_t N>
[[nodiscard]] QByteArray encodeWords(const std::array<std::uint16_t, N>& table)
{
    QByteArray out(int(N * 2), '\0');
    for (std::size_t i = 0; i < N; ++i)
        put(out, int(2 * i), 2, table[i]);
    return out;
}

// Nothing when the payload is too short for the table.
template <std::size_t N>
[[nodiscard]] std::optional<std::array<std::uint16_t, N>> decodeWords(const QByteArray& payload)
{
    if (payload.size() < qsizetype(N * 2))
        return std::nullopt;
    std::array<std::uint16_t, N> table{};
    for (std::size_t i = 0; i < N; ++i)
        table[i] = u16(payload, int(2 * i));
    return table;
}

} // namespace zt::le
