#include "sim/SimReader.h"

#include "nfc/CR95HF.h"
#include "sim/SimDetector.h"
#include "sim/SimTag.h"

#include <gtest/gtest.h>

namespace zt::sim {
namespace {

using namespace zt::cr95hf;

constexpr int kLen = 64;

QByteArray hex(const char* h) { return QByteArray::fromHex(h); }

Block toBlock(const QByteArray& four)
{
    return {std::uint8_t(four[0]), std::uint8_t(four[1]), std::uint8_t(four[2]), std::uint8_t(four[3])};
}

// A reader with a tag and a detector on it, answering synchronously.
class SimReaderTest : public ::testing::Test {
protected:
    SimReaderTest() { reader.setTag(&tag, &detector); }

    // The reply data, or an empty array when the reader answers nothing.
    QByteArray send(const QByteArray& report)
    {
        const auto r = reader.handle(report);
        return r ? *r : QByteArray();
    }
    bool answers(const QByteArray& report) { return reader.handle(report).has_value(); }
    void fieldOnNow() { ASSERT_TRUE(isFieldOnOk(send(fieldOn(kLen)))); }

    SimTag tag;
    SimDetector detector;
    SimReader reader{1};
};

TEST_F(SimReaderTest, EchoRepliesWith55)
{
    const QByteArray r = send(echo(kLen));
    ASSERT_EQ(r.size(), 63); // input report 7 of 64 bytes, report ID stripped
    EXPECT_TRUE(isEchoReply(r));
}

TEST_F(SimReaderTest, BoardCommandsAreAnswered)
{
    for (const auto code : kBoardCommands) {
        const QByteArray r = send(boardCommand(code, kLen));
        ASSERT_FALSE(r.isEmpty());
        EXPECT_EQ(std::uint8_t(r[0]), code);
    }
}

TEST_F(SimReaderTest, FieldOnAndOffAnswerZeroAndReachTheDetectorOncePerChange)
{
    EXPECT_FALSE(reader.fieldOn());
    const QByteArray on = send(fieldOn(kLen));
    EXPECT_EQ(on.left(2), hex("0000"));
    EXPECT_TRUE(reader.fieldOn());
    EXPECT_EQ(detector.fieldOnCount(), 1);

    (void)send(fieldOn(kLen)); // already on: no new event
    EXPECT_EQ(detector.fieldOnCount(), 1);

    const QByteArray off = send(fieldOff(kLen));
    EXPECT_EQ(off.left(2), hex("0000"));
    EXPECT_FALSE(reader.fieldOn());
    EXPECT_EQ(detector.fieldOffCount(), 1);
    (void)send(fieldOff(kLen));
    EXPECT_EQ(detector.fieldOffCount(), 1);
}

TEST_F(SimReaderTest, SystemInformationCarriesTheStUid)
{
    tag.setUid(SimTag::stUid(0x00A1B2C3));
    fieldOnNow();
    const QByteArray r = send(systemInformation(kLen));
    ASSERT_GE(r.size(), 12);
    EXPECT_EQ(std::uint8_t(r[0]), 0x80);
    // Data bytes 4 … 11: the UID, least significant byte first, ending E0 02.
    EXPECT_EQ(r.mid(4, 8), hex("C3B2A1005A2C02E0"));
    const SystemInfo info = parseSystemInformation(r);
    EXPECT_TRUE(info.isStTag);
    EXPECT_EQ(info.uidText, QStringLiteral("E0022C5A00A1B2C3"));
}

TEST_F(SimReaderTest, ForeignUidIsNotAnStTag)
{
    tag.setUid({0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0xE0}); // manufacturer 07
    fieldOnNow();
    const SystemInfo info = parseSystemInformation(send(systemInformation(kLen)));
    EXPECT_TRUE(info.received);
    EXPECT_FALSE(info.isStTag);
}

TEST_F(SimReaderTest, BlockWriteRepliesOkAndLandsInTheTag)
{
    fieldOnNow();
    const QByteArray r = send(blockWrite(5, toBlock(hex("6E120000")), kLen));
    EXPECT_EQ(r.left(2), hex("8004"));
    EXPECT_TRUE(isBlockWriteOk(r));
    EXPECT_EQ(tag.block(5), hex("6E120000"));
    EXPECT_EQ(tag.block(4), hex("00000000"));
    EXPECT_EQ(tag.block(6), hex("00000000"));
}

TEST_F(SimReaderTest, BlockZeroWritesAreRecordedByTheDetector)
{
    fieldOnNow();
    (void)send(blockWrite(0, {0xE1, 0x40, 0xFF, 0x01}, kLen));
    (void)send(blockWrite(1, {0x11, 0x22, 0x33, 0x44}, kLen));
    (void)send(blockWrite(0, {0xA5, 0x5A, 0x00, 0x01}, kLen));
    EXPECT_EQ(detector.block0Words(), (QList<QByteArray>{hex("E140FF01"), hex("A55A0001")}));
}

TEST_F(SimReaderTest, EightBlockReadReturnsThe32BytesAtThree)
{
    QByteArray memory;
    for (int i = 0; i < 32; ++i)
        memory.append(char(0x40 + i));
    tag.setBytes(8 * 4, memory);
    fieldOnNow();
    const QByteArray r = send(readEightBlocks(groupFirstBlock(1), kLen));
    EXPECT_EQ(r.left(2), hex("8024"));
    ASSERT_TRUE(isReadOk(r));
    EXPECT_EQ(r.mid(3, 32), memory);
    EXPECT_EQ(readData(r), memory);
}

TEST_F(SimReaderTest, ReadOfTheLastGroupWorksAndPastTheEndFails)
{
    tag.setBytes(248 * 4, QByteArray(32, '\x77'));
    fieldOnNow();
    EXPECT_EQ(readData(send(readEightBlocks(248, kLen))), QByteArray(32, '\x77'));
    const QByteArray past = send(readEightBlocks(249, kLen));
    EXPECT_EQ(std::uint8_t(past[0]), 0x80); // the tag answers, with its error flag
    EXPECT_FALSE(isReadOk(past));
}

TEST_F(SimReaderTest, TagFramesFailWithoutFieldOrTag)
{
    struct Case {
        const char* name;
        QByteArray frame;
    };
    const Case frames[] = {
        {"system information", systemInformation(kLen)},
        {"block write", blockWrite(3, {1, 2, 3, 4}, kLen)},
        {"8-block read", readEightBlocks(0, kLen)},
    };
    for (const auto& f : frames) {
        SCOPED_TRACE(f.name);
        // Field off.
        const QByteArray noField = send(f.frame);
        ASSERT_FALSE(noField.isEmpty());
        EXPECT_EQ(std::uint8_t(noField[0]), 0x87);
    }
    EXPECT_EQ(tag.block(3), hex("00000000"));

    reader.setTag(nullptr);
    EXPECT_EQ(reader.detector(), nullptr);
    fieldOnNow();
    for (const auto& f : frames) {
        SCOPED_TRACE(f.name);
        const QByteArray noTag = send(f.frame);
        ASSERT_FALSE(noTag.isEmpty());
        EXPECT_EQ(std::uint8_t(noTag[0]), 0x87);
        EXPECT_FALSE(isBlockWriteOk(noTag));
        EXPECT_FALSE(isReadOk(noTag));
    }
}

TEST_F(SimReaderTest, UnknownCommandsAndReportIds)
{
    QByteArray unknown = hex("0133");
    unknown.resize(kLen, '\0');
    const QByteArray r = send(unknown);
    ASSERT_FALSE(r.isEmpty());
    EXPECT_EQ(std::uint8_t(r[0]), 0x8F);

    QByteArray otherReport = hex("0355");
    otherReport.resize(kLen, '\0');
    EXPECT_FALSE(answers(otherReport));
    EXPECT_FALSE(answers(hex("01"))); // too short for a command
}

TEST_F(SimReaderTest, NothingIsRecordedUnlessAsked)
{
    EXPECT_FALSE(reader.recordingReceived());
    EXPECT_TRUE(answers(echo(kLen)));
    EXPECT_TRUE(reader.received().isEmpty());
    reader.recordReceived(true);
    EXPECT_TRUE(answers(echo(kLen)));
    reader.recordReceived(false);
    EXPECT_TRUE(answers(fieldOn(kLen)));
    EXPECT_EQ(reader.received(), QList<QByteArray>{echo(kLen)});
}

TEST_F(SimReaderTest, EveryReportIsRecordedAnsweredOrNot)
{
    reader.recordReceived(true);
    reader.faults.noReply = true;
    const QByteArray e = echo(kLen);
    const QByteArray f = fieldOn(kLen);
    EXPECT_FALSE(answers(e));
    EXPECT_FALSE(answers(f));
    EXPECT_EQ(reader.received(), (QList<QByteArray>{e, f}));
    reader.clearReceived();
    EXPECT_TRUE(reader.received().isEmpty());
}

// Each fault against the frame it hits, and what it leaves alone.
TEST_F(SimReaderTest, ReplyFaults)
{
    {
        SCOPED_TRACE("noReply silences everything");
        SimReader r(2);
        r.faults.noReply = true;
        EXPECT_FALSE(r.handle(echo(kLen)));
        EXPECT_FALSE(r.handle(fieldOn(kLen)));
        EXPECT_FALSE(r.handle(boardCommand(0xBC, kLen)));
        EXPECT_FALSE(r.fieldOn());
    }
    {
        SCOPED_TRACE("neverEcho silences the echo only");
        SimReader r(2);
        r.faults.neverEcho = true;
        EXPECT_FALSE(r.handle(echo(kLen)));
        EXPECT_TRUE(r.handle(fieldOn(kLen)));
    }
    {
        SCOPED_TRACE("echoReply");
        SimReader r(2);
        r.faults.echoReply = 0x12;
        const auto reply = r.handle(echo(kLen));
        ASSERT_TRUE(reply);
        EXPECT_EQ(std::uint8_t((*reply)[0]), 0x12);
        EXPECT_FALSE(isEchoReply(*reply));
    }
    {
        SCOPED_TRACE("fieldOnReply: field stays off, field off still works");
        SimTag t;
        SimDetector d;
        SimReader r(2);
        r.setTag(&t, &d);
        r.faults.fieldOnReply = 0x82;
        const auto reply = r.handle(fieldOn(kLen));
        ASSERT_TRUE(reply);
        EXPECT_EQ(std::uint8_t((*reply)[0]), 0x82);
        EXPECT_FALSE(isFieldOnOk(*reply));
        EXPECT_FALSE(r.fieldOn());
        EXPECT_EQ(d.fieldOnCount(), 0);
        const auto off = r.handle(fieldOff(kLen));
        ASSERT_TRUE(off);
        EXPECT_EQ(std::uint8_t((*off)[0]), 0x00);
    }
}

TEST_F(SimReaderTest, CountedTagFaultsFailThatManyFramesThenRecover)
{
    reader.faults.errorCode = 0x8E;
    reader.faults.writeErrors = 2;
    reader.faults.readErrors = 1;
    reader.faults.systemInfoErrors = 3;
    fieldOnNow();

    for (int i = 0; i < 2; ++i) {
        const QByteArray w = send(blockWrite(2, {9, 9, 9, 9}, kLen));
        EXPECT_EQ(std::uint8_t(w[0]), 0x8E);
        EXPECT_FALSE(isBlockWriteOk(w));
        EXPECT_EQ(tag.block(2), hex("00000000")); // a failed write changes nothing
    }
    EXPECT_TRUE(isBlockWriteOk(send(blockWrite(2, {9, 9, 9, 9}, kLen))));
    EXPECT_EQ(tag.block(2), hex("09090909"));

    const QByteArray failedRead = send(readEightBlocks(0, kLen));
    EXPECT_EQ(resultCodeText(failedRead), QStringLiteral("8E"));
    EXPECT_TRUE(isReadOk(send(readEightBlocks(0, kLen))));

    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(parseSystemInformation(send(systemInformation(kLen))).received);
    EXPECT_TRUE(parseSystemInformation(send(systemInformation(kLen))).isStTag);

    EXPECT_EQ(reader.faults.writeErrors, 0);
    EXPECT_EQ(reader.faults.readErrors, 0);
    EXPECT_EQ(reader.faults.systemInfoErrors, 0);
}

TEST_F(SimReaderTest, LatencyPerKindOfFrame)
{
    reader.latencyMs = 4;
    EXPECT_EQ(reader.latencyFor(echo(kLen)), 4);
    EXPECT_EQ(reader.latencyFor(blockWrite(1, {0, 0, 0, 0}, kLen)), 4);
    EXPECT_EQ(reader.latencyFor(readEightBlocks(0, kLen)), 4);

    reader.writeLatencyMs = 9;
    reader.readLatencyMs = 15;
    EXPECT_EQ(reader.latencyFor(blockWrite(1, {0, 0, 0, 0}, kLen)), 9);
    EXPECT_EQ(reader.latencyFor(readEightBlocks(0, kLen)), 15);
    EXPECT_EQ(reader.latencyFor(systemInformation(kLen)), 4);
    EXPECT_EQ(reader.latencyFor(fieldOn(kLen)), 4);
    EXPECT_EQ(reader.latencyFor(boardCommand(0xBC, kLen)), 4);
}

} // namespace
} // namespace zt::sim
