#include "protocol/RequestMessage.h"

#include "protocol/LittleEndian.h"

namespace zt::request {
QByteArray buildMessage(std::uint16_t command, std::uint32_t packet, const QByteArray& payload, int n)
{
    if (!payloadFits(n))
        return {};
    QByteArray m(messageLength(n), '\0');
    // Bytes 0 … 3 stay zero until the closing write puts E1 40 FF 01 there.
    m[4] = char(0x03);                          // NDEF message TLV
    m[5] = static_cast<char>(n + 17);           // TLV length
    m[6] = char(0xD1);                          // MB, ME, SR, well-known type
    m[7] = char(0x01);                          // type length
    m[8] = static_cast<char>(n + 13);           // record payload length
    m[9] = 'T';                                 // text record
    m[10] = char(0x02);                         // UTF-8, 2-byte language code
    m[11] = 'e';
    m[12] = 'n';
    // 13, 14: message length, written by the count write; 15, 16: zero.
    le::put(m, kCommandByte, 2, command);
    le::put(m, kPacketByte, 4, packet);
    for (int i = 0; i < n && i < payload.size(); ++i)
        m[kPayloadByte + i] = payload[i];
    m[kPayloadByte + n] = static_cast<char>(kTerminator);
    return m;
}

Piece piece(const QByteArray& message, int k)
{
    Piece p{};
    for (int i = 0; i < 4; ++i) {
        const int at = 4 * k + i;
        if (at >= 0 && at < message.size())
            p[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(message[at]);
    }
    return p;
}

std::vector<Piece> pieces(const QByteArray& message)
{
    std::vector<Piece> out;
    const int q = lastPiece(int(message.size()));
    out.reserve(static_cast<std::size_t>(q + 1));
    for (int k = 0; k <= q; ++k)
        out.push_back(piece(message, k));
    return out;
}

Piece countWrite(std::uint16_t countByteToWrite)
{
    return {0x6E, static_cast<std::uint8_t>(countByteToWrite & 0xFF), static_cast<std::uint8_t>(countByteToWrite >> 8),
            0x00};
}

Piece capabilityContainer() { return {0xE1, 0x40, 0xFF, 0x01}; }

} // namespace zt::request
