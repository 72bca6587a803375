#pragma once

// The request message a command leaves in the detector's tag memory, and the
// 4-byte pieces it is written in. Pure functions: the mailbox exchange writes
// what these build.

#include <QByteArray>

#include <array>
#include <cstdint>
#include <vector>

namespace zt::request {

using Piece = std::array<std::uint8_t, 4>;

// Fixed part of the message: capability container (4), NDEF TLV and record
// header (9), message length field and padding (4), command (2), packet (4),
// terminator (1).
constexpr int kFixedLength = 24;
// The one-byte TLV length holds n + 17 and 0xFF would announce the
// three-byte form, so the payload stops at 237 bytes.
constexpr int kMaxPayload = 237;

// Tag bytes of the message and of the answer read back from the same blocks.
constexpr int kCommandByte = 17;     // command number of request and answer
constexpr int kReadyByte = 18;       // high command byte in a request, ready flag in an answer
constexpr int kPacketByte = 19;
constexpr int kPayloadByte = 23;     // request payload
constexpr int kAnswerPayloadByte = 24; // answer payload offset 0

// Blocks of the two closing writes.
constexpr std::uint8_t kCountBlock = 3;
constexpr std::uint8_t kCapabilityBlock = 0;

constexpr std::uint8_t kTerminator = 0xFE;

[[nodiscard]] constexpr bool payloadFits(int n) { return n >= 0 && n <= kMaxPayload; }
// L: bytes of the message for a payload of n bytes.
[[nodiscard]] constexpr int messageLength(int n) { return n + kFixedLength; }
// Value of the message length field (tag bytes 13, 14).
[[nodiscard]] constexpr std::uint16_t messageLengthField(int n) { return static_cast<std::uint16_t>(n + 6); }
// q: index of the last piece; the message is written as pieces 0 … q.
[[nodiscard]] constexpr int lastPiece(int messageLength) { return messageLength / 4; }

// The message as it is written: capability container and length field still
// zero (the closing writes fill them). The first n bytes of `payload` are
// used; missing bytes are zero. Precondition: payloadFits(n).
[[nodiscard]] QByteArray buildMessage(std::uint16_t command, std::uint32_t packet, const QByteArray& payload, int n);

// Piece k: message bytes 4k … 4k+3, zero beyond the message.
[[nodiscard]] Piece piece(const QByteArray& message, int k);
// Pieces 0 … lastPiece(message.size()); when the length is a multiple of
// four the last one is all zero and is written too.
[[nodiscard]] std::vector<Piece> pieces(const QByteArray& message);

// Block 3 after the pieces: 'n' of "en" again, then the message length field.
[[nodiscard]] Piece countWrite(std::uint16_t countByteToWrite);
// Block 0 last of all: the capability container that tells the detector the
// message is complete.
[[nodiscard]] Piece capabilityContainer();

} // namespace zt::request
