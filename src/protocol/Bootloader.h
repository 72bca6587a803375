#pragma once

// Block-0 words and status markers of the detector's bootloader.

#include <QByteArray>

#include <array>
#include <cstdint>

namespace zt::boot {

using Word = std::array<std::uint8_t, 4>;

// Words written to tag block 0.
constexpr Word kEnterBootloaderWord{0x66, 0x99, 0x00, 0x00};
constexpr Word kLeaveBootloaderWord{0x55, 0x88, 0x00, 0x00};
// Block 0 while the bootloader runs and waits.
constexpr Word kBootloaderIdleMarker{0x0A, 0x0B, 0x0C, 0x0D};

// A word as the four bytes of a tag block.
inline QByteArray bytes(const Word& w) { return QByteArray(reinterpret_cast<const char*>(w.data()), int(w.size())); }

} // namespace zt::boot
