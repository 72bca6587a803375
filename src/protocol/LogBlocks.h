#pragma once

// The data-log ring in the detector's flash as the bootloader's memory-read
// service delivers it: ring geometry, the request and answer frames, the
// block CRC, per-block record counts and the walk over the ring. Pure
// functions.

#include <QByteArray>

#include <cstdint>

namespace zt::logblk {

// Ring geometry (names as the tool has always used).
constexpr int MaxBlockLog = 545;                // last block of the ring
constexpr int PageLog = 480;                    // bytes per block
constexpr std::uint32_t DefStartaddrLog = 10240; // first flash address of the ring
constexpr std::uint32_t DefEndaddrLog = 262144;  // flash address after the ring
constexpr int NumStartBlock = 21;               // the block a walk wraps to after MaxBlockLog
constexpr std::uint32_t kBlockAddressOffset = 160;
// Blocks NumStartBlock … MaxBlockLog: one full turn of the ring.
constexpr int kRingBlocks = MaxBlockLog - NumStartBlock + 1;
// The top address whose write position still selects a first block.
constexpr std::uint32_t kLastWriteAddress = std::uint32_t(MaxBlockLog) * PageLog;

[[nodiscard]] constexpr std::uint32_t blockAddress(int block)
{
    return std::uint32_t(block) * PageLog + kBlockAddressOffset;
}
// T(x): the block number x / PageLog, truncated.
[[nodiscard]] constexpr int blockOf(std::uint32_t address) { return int(address / PageLog); }

// --- Memory-read frames in tag memory (message byte k = tag byte k) ---

constexpr int kRequestSize = 8;
constexpr std::uint8_t kRequestMarker0 = 0xA2;
constexpr std::uint8_t kRequestMarker1 = 0xB2;
constexpr std::uint8_t kAnswerMarker0 = 0xA3;
constexpr std::uint8_t kAnswerMarker1 = 0xB3;
constexpr int kDataOffset = 4;
constexpr int kCrcOffset = kDataOffset + PageLog;
constexpr int kAnswerSize = kCrcOffset + 4;
// The bytes that look erased (0xFF 0xFF) in a block that holds no records.
constexpr int kErasedCheckOffset = 24;

// A2 B2, the flash address (little-endian), 0 0.
[[nodiscard]] QByteArray memoryReadRequest(std::uint32_t address);
// Whether tag bytes 0 … 7 hold a memory-read request; its address in `address`.
[[nodiscard]] bool parseMemoryReadRequest(const QByteArray& message, std::uint32_t& address);
// A3 B3 0 0, the 480 flash bytes, their CRC-32 (little-endian).
[[nodiscard]] QByteArray memoryReadAnswer(const QByteArray& data);

// CRC-32 of IEEE 802.3 (zlib's): reflected 0xEDB88320, start and final XOR
// 0xFFFFFFFF.
[[nodiscard]] std::uint32_t crc32(const std::uint8_t* data, int length);

// Checks on an answer as read back (at least kAnswerSize bytes from tag byte 0).
// The bootloader has answered: byte 0 is A3 or byte 1 is B3.
[[nodiscard]] bool hasAnswerMarker(const std::uint8_t* message);
[[nodiscard]] bool crcMatches(const std::uint8_t* message);
[[nodiscard]] bool looksErased(const std::uint8_t* message);

// Records a block counts (30 or 15; the last ring block 24 or 12, where the
// ring ends inside it) and records it shows (one fewer in the last block).
[[nodiscard]] int blockRecordCount(int block, int recordSize);
[[nodiscard]] int blockShownCount(int block, int recordSize);

// --- The walk over the ring ---

enum class Direction { PastToNow, NowToPast };

struct WalkStart {
    int firstBlock = NumStartBlock;
    // The write address lies outside the ring: the whole ring is read once
    // from one end to the other.
    bool wholeRing = false;
};

// The first block for write address `L`. A first block that falls below the
// ring (the write address in its first block, walking back) wraps to its end.
[[nodiscard]] WalkStart startOfWalk(std::uint32_t L, Direction direction);

struct WalkStep {
    bool complete = false;
    int next = 0; // the block to request next when not complete
};

// What follows block `block`, the `blocksRead`-th block done in this read
// (repeats of one block count once). No read goes past one full turn.
[[nodiscard]] WalkStep afterBlock(int block, std::uint32_t L, Direction direction, bool wholeRing, int blocksRead);

} // namespace zt::logblk
