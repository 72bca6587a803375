#include "protocol/LogBlocks.h"

#include "protocol/LittleEndian.h"

#include <zlib.h>

namespace zt::logblk {
namespace {

constexpr int kLastBlockRecordsSmall = 24;
constexpr int kLastBlockRecordsLarge = 12;

} // namespace

QByteArray memoryReadRequest(std::uint32_t address)
{
    QByteArray out;
    le::append8(out, kRequestMarker0);
    le::append8(out, kRequestMarker1);
    le::append32(out, address);
    le::append16(out, 0);
    return out;
}

bool parseMemoryReadRequest(const QByteArray& message, std::uint32_t& address)
{
    if (message.size() < kRequestSize || le::u8(message, 0) != kRequestMarker0 || le::u8(message, 1) != kRequestMarker1)
        return false;
    address = le::u32(message, 2);
    return true;
}

QByteArray memoryReadAnswer(const QByteArray& data)
{
    QByteArray block = data.left(PageLog);
    block.resize(PageLog, char(0xFF));
    QByteArray out;
    le::append8(out, kAnswerMarker0);
    le::append8(out, kAnswerMarker1);
    le::append16(out, 0);
    out += block;
    le::append32(out, crc32(reinterpret_cast<const std::uint8_t*>(block.constData()), PageLog));
    return out;
}

std::uint32_t crc32(const std::uint8_t* data, int length)
{
    return std::uint32_t(::crc32(::crc32(0L, Z_NULL, 0), data, uInt(length)));
}

bool hasAnswerMarker(const std::uint8_t* message)
{
    return message[0] == kAnswerMarker0 || message[1] == kAnswerMarker1;
}

bool crcMatches(const std::uint8_t* message)
{
    const std::uint8_t* t = message + kCrcOffset;
    const std::uint32_t trailer = std::uint32_t(t[0]) | std::uint32_t(t[1]) << 8 | std::uint32_t(t[2]) << 16 |
                                  std::uint32_t(t[3]) << 24;
    return crc32(message + kDataOffset, PageLog) == trailer;
}

bool looksErased(const std::uint8_t* message)
{
    return message[kErasedCheckOffset] == 0xFF && message[kErasedCheckOffset + 1] == 0xFF;
}

int blockRecordCount(int block, int recordSize)
{
    if (block == MaxBlockLog)
        return recordSize == 32 ? kLastBlockRecordsLarge : kLastBlockRecordsSmall;
    return PageLog / recordSize;
}

int blockShownCount(int block, int recordSize)
{
    return block == MaxBlockLog ? blockRecordCount(block, recordSize) - 1 : PageLog / recordSize;
}

WalkStart startOfWalk(std::uint32_t L, Direction direction)
{
    const bool pastToNow = direction == Direction::PastToNow;
    if (L > DefStartaddrLog && L < kLastWriteAddress) {
        int first = pastToNow ? blockOf(L) + 1 : blockOf(L) - 1;
        if (first < NumStartBlock)
            first = MaxBlockLog;
        return {first, false};
    }
    if (L == DefStartaddrLog || L == kLastWriteAddress)
        return {pastToNow ? blockOf(DefStartaddrLog) + 1 : MaxBlockLog, false};
    return {pastToNow ? NumStartBlock : MaxBlockLog, true};
}

WalkStep afterBlock(int block, std::uint32_t L, Direction direction, bool wholeRing, int blocksRead)
{
    const bool pastToNow = direction == Direction::PastToNow;
    if (wholeRing) {
        if (block == (pastToNow ? MaxBlockLog : NumStartBlock) || blocksRead >= kRingBlocks)
            return {true, 0};
        return {false, pastToNow ? block + 1 : block - 1};
    }
    if (blocksRead >= kRingBlocks)
        return {true, 0};
    if (pastToNow) {
        if (block == MaxBlockLog)
            return L == DefStartaddrLog ? WalkStep{true, 0} : WalkStep{false, NumStartBlock};
        if (block == blockOf(L) && L != DefStartaddrLog)
            return {true, 0};
        return {false, block + 1};
    }
    if (block == MaxBlockLog && L == DefEndaddrLog)
        return {true, 0};
    if (block == NumStartBlock && L != DefEndaddrLog)
        return {false, MaxBlockLog};
    // The top write address starts the walk on its own block, which then
    // ends the walk only after a whole turn.
    if (block == blockOf(L) && blocksRead > 1)
        return {true, 0};
    return {false, block - 1};
}

} // namespace zt::logblk
