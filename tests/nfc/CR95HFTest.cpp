#include "nfc/CR95HF.h"

#include <gtest/gtest.h>

namespace zt::cr95hf {
namespace {

QByteArray hex(const char* h) { return QByteArray::fromHex(h); }

struct FrameCase {
    const char* name;
    QByteArray frame;
    QByteArray head; // expected bytes before the padding
    char pad;
};

TEST(ReaderFrames, BuiltByteExactWithPadding)
{
    const FrameCase cases[] = {
        {"board BC", boardCommand(0xBC, 64), hex("02BC"), char(0xCC)},
        {"board B2", boardCommand(0xB2, 64), hex("02B2"), char(0xCC)},
        {"board BD", boardCommand(0xBD, 64), hex("02BD"), char(0xCC)},
        {"echo", echo(64), hex("0155"), char(0xCC)},
        {"field on (discovery)", fieldOn(64, kPadDiscovery), hex("010202010D"), char(0xCC)},
        {"field on", fieldOn(64), hex("010202010D"), 0},
        {"field off", fieldOff(64), hex("0102020000"), 0},
        {"system information", systemInformation(64), hex("010402022B"), char(0xCC)},
        {"block write", blockWrite(3, {0x6E, 0x12, 0x00, 0x00}, 64), hex("0104070221036E120000"), 0},
        {"8-block read", readEightBlocks(0x28, 64), hex("01040402232807"), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.frame.size(), 64);
        EXPECT_EQ(c.frame.left(c.head.size()).toHex(' '), c.head.toHex(' '));
        EXPECT_EQ(c.frame.mid(c.head.size()), QByteArray(64 - c.head.size(), c.pad));
    }
}

TEST(ReaderFrames, ShortReportLengthNeverTruncates)
{
    EXPECT_EQ(blockWrite(0, {0xE1, 0x40, 0xFF, 0x01}, 0), hex("010407022100E140FF01"));
}

TEST(ReaderFrames, GroupFirstBlockWrapsInEightBits)
{
    EXPECT_EQ(groupFirstBlock(0), 0);
    EXPECT_EQ(groupFirstBlock(16), 128);
    EXPECT_EQ(groupFirstBlock(31), 248);
    EXPECT_EQ(groupFirstBlock(32), 0);
}

TEST(ReaderReplies, SuccessNeedsResultAndLength)
{
    struct Case {
        const char* name;
        QByteArray reply;
        bool write, read, echo, fieldOn;
    } cases[] = {
        {"write ok", hex("8004005AA500"), true, false, false, false},
        {"tag error on write", hex("8005010F5AA500"), false, false, false, false},
        {"reader timeout", hex("8700"), false, false, false, false},
        {"read ok", hex("8024") + QByteArray(34, 1), false, true, false, false},
        {"read short", hex("8024") + QByteArray(10, 1), false, false, false, false},
        {"echo", hex("55"), false, false, true, false},
        {"field on", hex("0000"), false, false, false, true},
        {"empty", QByteArray(), false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isBlockWriteOk(c.reply), c.write);
        EXPECT_EQ(isReadOk(c.reply), c.read);
        EXPECT_EQ(isEchoReply(c.reply), c.echo);
        EXPECT_EQ(isFieldOnOk(c.reply), c.fieldOn);
    }
}

TEST(ReaderReplies, ReadDataIsBytesThreeToThirtyFour)
{
    QByteArray reply = hex("802400");
    for (int i = 0; i < 32; ++i)
        reply.append(char(i));
    reply.append(hex("5AA500"));
    const QByteArray data = readData(reply);
    ASSERT_EQ(data.size(), 32);
    EXPECT_EQ(data.front(), 0);
    EXPECT_EQ(data.back(), 31);
}

TEST(ReaderReplies, SystemInformationUid)
{
    // flags, info flags, UID least significant byte first, ...
    const QByteArray st = hex("8012000F" "C3B2A1005A2C02E0" "0000FF0326" "5AA500");
    auto info = parseSystemInformation(st);
    EXPECT_TRUE(info.isStTag);
    EXPECT_EQ(info.uidText, "E0022C5A00A1B2C3");

    const QByteArray other = hex("8012000F" "C3B2A1005A2C07E0" "0000FF0326" "5AA500");
    info = parseSystemInformation(other);
    EXPECT_TRUE(info.received);
    EXPECT_FALSE(info.isStTag);
    EXPECT_TRUE(info.uidText.isEmpty());

    EXPECT_FALSE(parseSystemInformation(hex("8700")).received);
    EXPECT_EQ(resultCodeText(hex("0F00")), "0F");
}

} // namespace
} // namespace zt::cr95hf
