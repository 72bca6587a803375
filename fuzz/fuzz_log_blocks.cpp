// Data-log blocks and records as the bootloader delivers them: the answer
// frame's marker and CRC checks, the memory-read request, the per-block
// record counts, the walk over the ring from any write address, and the
// record decoders of every layout with their texts.

#include "FuzzInput.h"
#include "protocol/LogBlocks.h"
#include "protocol/LogRecords.h"

#include <array>

using namespace zt;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 8)
        return 0;
    const QByteArray input = fuzz::bytes(data, size);
    const auto* message = reinterpret_cast<const std::uint8_t*>(input.constData());

    // An answer as read back: any bytes, at least a frame's length.
    QByteArray answer = input.leftJustified(logblk::kAnswerSize, '\xFF');
    const auto* a = reinterpret_cast<const std::uint8_t*>(answer.constData());
    (void)logblk::hasAnswerMarker(a);
    (void)logblk::looksErased(a);
    const bool matches = logblk::crcMatches(a);
    // The frame built from the same 480 bytes always matches; one flipped
    // bit in it never does.
    const QByteArray built = logblk::memoryReadAnswer(answer.mid(logblk::kDataOffset, logblk::PageLog));
    const auto* b = reinterpret_cast<const std::uint8_t*>(built.constData());
    fuzz::require(built.size() == logblk::kAnswerSize && logblk::hasAnswerMarker(b) && logblk::crcMatches(b),
                  "a built answer matches its CRC");
    fuzz::require(matches == (answer.mid(logblk::kCrcOffset, 4) == built.mid(logblk::kCrcOffset, 4)),
                  "the CRC check compares the trailer with the data's CRC");
    QByteArray flipped = built;
    const int bit = int(message[0] | (message[1] << 8)) % (logblk::PageLog * 8);
    flipped[logblk::kDataOffset + bit / 8] = char(flipped[logblk::kDataOffset + bit / 8] ^ (1 << (bit % 8)));
    fuzz::require(!logblk::crcMatches(reinterpret_cast<const std::uint8_t*>(flipped.constData())),
                  "a flipped data bit breaks the CRC");

    // The request frame names its address, and a parsed frame is one.
    const std::uint32_t address = std::uint32_t(message[2]) | std::uint32_t(message[3]) << 8 |
                                  std::uint32_t(message[4]) << 16 | std::uint32_t(message[5]) << 24;
    std::uint32_t parsed = 0;
    fuzz::require(logblk::parseMemoryReadRequest(logblk::memoryReadRequest(address), parsed) && parsed == address,
                  "request round trip");
    if (logblk::parseMemoryReadRequest(input.left(logblk::kRequestSize), parsed))
        fuzz::require(logblk::memoryReadRequest(parsed).left(6) == input.left(6), "a parsed request is one");

    // Counts and the walk for any block and write address.
    const int block = int(message[6] | (message[7] << 8)) % 600;
    for (int recordSize : {logrec::kSmallRecord, logrec::kLargeRecord}) {
        const int counted = logblk::blockRecordCount(block, recordSize);
        const int shown = logblk::blockShownCount(block, recordSize);
        fuzz::require(shown >= 0 && shown <= counted && counted * recordSize <= logblk::PageLog, "record counts");
    }
    for (auto direction : {logblk::Direction::PastToNow, logblk::Direction::NowToPast}) {
        const logblk::WalkStart start = logblk::startOfWalk(address, direction);
        int at = start.firstBlock;
        bool complete = false;
        for (int done = 1; done <= logblk::kRingBlocks && !complete; ++done) {
            fuzz::require(at >= logblk::NumStartBlock && at <= logblk::MaxBlockLog, "the walk stays in the ring");
            const logblk::WalkStep step = logblk::afterBlock(at, address, direction, start.wholeRing, done);
            complete = step.complete;
            at = step.next;
        }
        fuzz::require(complete, "every walk ends within one turn of the ring");
    }

    // Records of every layout: decoding what encoding made of a decoded
    // record gives it back; every field has a text and a value.
    for (int version : {1, 2, 3}) {
        const int recordSize = logrec::recordSize(version);
        QByteArray bytes = input.right(recordSize).leftJustified(recordSize, '\0');
        const logrec::LogRecord record =
            logrec::decodeRecord(version, reinterpret_cast<const std::uint8_t*>(bytes.constData()));
        std::array<std::uint8_t, logrec::kLargeRecord> again{};
        logrec::encodeRecord(version, record, again.data());
        const logrec::LogRecord back = logrec::decodeRecord(version, again.data());
        fuzz::require(back.time == record.time && back.raw == record.raw, "record round trip");
        for (int k = 0; k < logrec::valueCount(version); ++k) {
            (void)logrec::fieldValue(version, k, record.raw[std::size_t(k)]);
            fuzz::require(!logrec::fieldText(version, k, record.raw[std::size_t(k)], QChar(',')).isEmpty(),
                          "every field has a text");
        }
    }
    return 0;
}
