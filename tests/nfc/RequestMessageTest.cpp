#include "protocol/RequestMessage.h"

#include <gtest/gtest.h>

namespace zt::request {
namespace {

QByteArray hex(const char* h) { return QByteArray::fromHex(h); }

QByteArray joined(const std::vector<Piece>& ps)
{
    QByteArray out;
    for (const auto& p : ps)
        for (auto b : p)
            out.append(static_cast<char>(b));
    return out;
}

QByteArray bytes(const Piece& p) { return QByteArray(reinterpret_cast<const char*>(p.data()), 4); }

TEST(RequestMessage, EmptyPayloadIs24BytesInSevenPiecesLastAllZero)
{
    const QByteArray m = buildMessage(46, 1, {}, 0);
    ASSERT_EQ(m.size(), 24);
    // CC zero | 03 len=17 | D1 01 13 'T' | 02 'e' 'n' | len=0 0 0 0 | cmd 46 0 | packet 1 | FE
    EXPECT_EQ(m.toHex(' '), hex("00000000 0311D101 0D540265 6E000000 002E0001 000000FE").toHex(' '));

    const auto ps = pieces(m);
    ASSERT_EQ(ps.size(), 7u);
    const char* expected[] = {"00000000", "0311D101", "0D540265", "6E000000",
                              "002E0001", "000000FE", "00000000"};
    for (int k = 0; k < 7; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(bytes(ps[std::size_t(k)]).toHex(), hex(expected[k]).toHex());
    }
    EXPECT_EQ(bytes(countWrite(messageLengthField(0))).toHex(), QByteArray("6e060000"));
    EXPECT_EQ(bytes(capabilityContainer()).toHex(), QByteArray("e140ff01"));
}

TEST(RequestMessage, PayloadCaseLaysOutLengthsCommandPacketAndTerminator)
{
    // Five payload bytes (a clock setting): L = 29, q = 7, the last piece holds
    // the terminator and three zero bytes.
    const QByteArray payload = hex("0A0B0C0D0E");
    const QByteArray m = buildMessage(3, 1, payload, 5);
    ASSERT_EQ(m.size(), 29);
    EXPECT_EQ(m.toHex(' '),
              hex("00000000 0316D101 12540265 6E000000 00030001 0000000A 0B0C0D0E FE").toHex(' '));
    const auto ps = pieces(m);
    ASSERT_EQ(ps.size(), 8u);
    EXPECT_EQ(bytes(ps[7]).toHex(), QByteArray("fe000000"));
    EXPECT_EQ(joined(ps).left(29), m);
    EXPECT_EQ(bytes(countWrite(messageLengthField(5))).toHex(), QByteArray("6e0b0000"));
}

TEST(RequestMessage, PieceCountFollowsLengthDivFour)
{
    struct Case {
        int n;
        int length;
        std::size_t pieces;
        bool lastAllZero;
    } cases[] = {
        {0, 24, 7, true}, {1, 25, 7, false}, {3, 27, 7, false}, {4, 28, 8, true},
        {16, 40, 11, true}, {57, 81, 21, false}, {76, 100, 26, true}, {237, 261, 66, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        const QByteArray m = buildMessage(9, 1, QByteArray(c.n, '\x11'), c.n);
        ASSERT_EQ(m.size(), c.length);
        EXPECT_EQ(lastPiece(c.length) + 1, int(c.pieces));
        const auto ps = pieces(m);
        ASSERT_EQ(ps.size(), c.pieces);
        EXPECT_EQ(ps.back() == Piece{}, c.lastAllZero);
        // Every message byte is in exactly one piece, in order.
        EXPECT_EQ(joined(ps).left(c.length), m);
        EXPECT_EQ(joined(ps).mid(c.length), QByteArray(int(ps.size()) * 4 - c.length, '\0'));
        EXPECT_EQ(std::uint8_t(m[5]), std::uint8_t(c.n + 17));
        EXPECT_EQ(std::uint8_t(m[8]), std::uint8_t(c.n + 13));
        EXPECT_EQ(std::uint8_t(m[23 + c.n]), kTerminator);
    }
}

TEST(RequestMessage, CountWriteCarriesLittleEndianLengthField)
{
    EXPECT_EQ(bytes(countWrite(messageLengthField(76))).toHex(), QByteArray("6e520000"));
    EXPECT_EQ(bytes(countWrite(0x1234)).toHex(), QByteArray("6e341200"));
    // Tag byte 12 of the message is the 'n' the count write puts back.
    EXPECT_EQ(buildMessage(5, 1, {}, 0)[12], 'n');
}

TEST(RequestMessage, CommandAndPacketAreLittleEndian)
{
    const QByteArray m = buildMessage(0x0102, 0x0A0B0C0D, {}, 0);
    EXPECT_EQ(m.mid(kCommandByte, 2), hex("0201"));
    EXPECT_EQ(m.mid(kPacketByte, 4), hex("0D0C0B0A"));
}

TEST(RequestMessage, ShortPayloadIsZeroFilledAndOversizeIsRefused)
{
    // n counts; a shorter buffer leaves zeros rather than reading past it.
    const QByteArray m = buildMessage(24, 1, hex("AABB"), 4);
    EXPECT_EQ(m.mid(kPayloadByte, 5), hex("AABB0000FE"));
    // Extra payload bytes beyond n are not written.
    EXPECT_EQ(buildMessage(24, 1, hex("AABBCC"), 1).mid(kPayloadByte, 2), hex("AAFE"));

    EXPECT_TRUE(payloadFits(kMaxPayload));
    EXPECT_FALSE(payloadFits(kMaxPayload + 1));
    EXPECT_FALSE(payloadFits(-1));
    EXPECT_TRUE(buildMessage(9, 1, QByteArray(300, 'x'), 238).isEmpty());
    EXPECT_TRUE(buildMessage(9, 1, {}, -1).isEmpty());
}

TEST(RequestMessage, PieceOutsideTheMessageIsZero)
{
    const QByteArray m = buildMessage(46, 1, {}, 0);
    EXPECT_EQ(piece(m, 6), Piece{});
    EXPECT_EQ(piece(m, 100), Piece{});
    EXPECT_EQ(piece(m, -1), Piece{});
}

} // namespace
} // namespace zt::request
