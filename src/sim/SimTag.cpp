#include "sim/SimTag.h"

namespace zt::sim {

SimTag::SimTag() : m_uid(stUid(0x00A1B2C3)) {}

SimTag::Uid SimTag::stUid(std::uint32_t serial)
{
    // E0 02 <product code> <serial ...>, sent least significant byte first.
    return Uid{static_cast<std::uint8_t>(serial), static_cast<std::uint8_t>(serial >> 8),
               static_cast<std::uint8_t>(serial >> 16), static_cast<std::uint8_t>(serial >> 24),
               0x5A, 0x2C, 0x02, 0xE0};
}

QByteArray SimTag::bytes(int offset, int count) const
{
    QByteArray out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        const int idx = offset + i;
        out.append(idx >= 0 && idx < int(m_mem.size()) ? static_cast<char>(m_mem[std::size_t(idx)]) : '\0');
    }
    return out;
}

void SimTag::setBytes(int offset, const QByteArray& data)
{
    for (int i = 0; i < data.size(); ++i) {
        const int idx = offset + i;
        if (idx >= 0 && idx < int(m_mem.size()))
            m_mem[std::size_t(idx)] = static_cast<std::uint8_t>(data[i]);
    }
}

} // namespace zt::sim
