#pragma once

#include <QByteArray>

#include <array>
#include <cstdint>

namespace zt::sim {

// The detector's ISO 15693 dynamic tag: 256 blocks of 4 bytes.
class SimTag {
public:
    static constexpr int kBlocks = 256;
    static constexpr int kBlockSize = 4;
    using Uid = std::array<std::uint8_t, 8>; // least significant byte first

    SimTag();

    [[nodiscard]] const Uid& uid() const { return m_uid; }
    void setUid(const Uid& uid) { m_uid = uid; }
    // An ST UID (ends E0 02 in transmission order) with the given serial part.
    static Uid stUid(std::uint32_t serial);

    [[nodiscard]] std::uint8_t byte(int index) const { return m_mem[static_cast<std::size_t>(index)]; }
    void setByte(int index, std::uint8_t v) { m_mem[static_cast<std::size_t>(index)] = v; }
    [[nodiscard]] QByteArray bytes(int offset, int count) const;
    void setBytes(int offset, const QByteArray& data);
    [[nodiscard]] QByteArray block(int n) const { return bytes(n * kBlockSize, kBlockSize); }
    void writeBlock(int n, const QByteArray& four) { setBytes(n * kBlockSize, four.left(kBlockSize)); }
    void clear() { m_mem.fill(0); }

private:
    Uid m_uid;
    std::array<std::uint8_t, kBlocks * kBlockSize> m_mem{};
};

} // namespace zt::sim
