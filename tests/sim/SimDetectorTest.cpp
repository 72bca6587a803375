#include "sim/SimDetector.h"

#include "nfc/CR95HF.h"
#include "protocol/RequestMessage.h"
#include "sim/SimReader.h"
#include "sim/SimTag.h"

#include <gtest/gtest.h>

namespace zt::sim {
namespace {

using namespace zt::cr95hf;

constexpr int kLen = 64;
constexpr int kReadyByte = 18;
constexpr int kCommandByte = 17;
constexpr int kAnswerPayload = 24;

QByteArray bytesFrom(int first, int count)
{
    QByteArray b;
    for (int i = 0; i < count; ++i)
        b.append(char(first + i));
    return b;
}

// Lays a complete request message into tag memory as the closing writes leave it.
void placeRequest(SimTag& tag, std::uint16_t command, std::uint32_t packet, const QByteArray& payload)
{
    const int n = int(payload.size());
    QByteArray m = request::buildMessage(command, packet, payload, n);
    tag.setBytes(0, m);
    const auto count = request::countWrite(request::messageLengthField(n));
    tag.setBytes(4 * request::kCountBlock, QByteArray(reinterpret_cast<const char*>(count.data()), 4));
    const auto cc = request::capabilityContainer();
    tag.setBytes(0, QByteArray(reinterpret_cast<const char*>(cc.data()), 4));
}

TEST(SimDetectorParse, ReadsCommandPacketAndPayload)
{
    const struct {
        const char* name;
        std::uint16_t command;
        std::uint32_t packet;
        QByteArray payload;
    } cases[] = {
        {"no payload", 46, 1, {}},
        {"short payload", 16, 1, QByteArray::fromHex("0A0B0C")},
        {"largest fixed payload", 5, 1, bytesFrom(1, 76)},
        {"largest payload", 99, 1, bytesFrom(0, 237)},
        {"packet is little-endian", 20, 0x04030201, QByteArray::fromHex("FF")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimTag tag;
        placeRequest(tag, c.command, c.packet, c.payload);
        SimDetector::Request req;
        ASSERT_TRUE(SimDetector::parseRequest(tag, req));
        EXPECT_EQ(req.command, c.command);
        EXPECT_EQ(req.packet, c.packet);
        EXPECT_EQ(req.payload, c.payload);
    }
}

TEST(SimDetectorParse, RefusesMemoryWithoutARequestRecord)
{
    struct Case {
        const char* name;
        int byte;
        std::uint8_t value;
    } cases[] = {
        {"no NDEF message TLV", 4, 0x00},
        {"not a short well-known record", 6, 0x91},
        {"not a text record", 9, 0x55},
        {"record too short for a request", 8, 12},
    };
    SimDetector::Request req;
    SimTag empty;
    EXPECT_FALSE(SimDetector::parseRequest(empty, req));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimTag tag;
        placeRequest(tag, 46, 1, QByteArray::fromHex("0102"));
        tag.setByte(c.byte, c.value);
        EXPECT_FALSE(SimDetector::parseRequest(tag, req));
    }
}

// The detector on a reader, driven frame by frame as the exchange does it.
class SimDetectorTest : public ::testing::Test {
protected:
    SimDetectorTest() { reader.setTag(&tag, &detector); }

    QByteArray send(const QByteArray& report)
    {
        const auto r = reader.handle(report);
        return r ? *r : QByteArray();
    }

    // Field on, the pieces, the count write, the capability container (unless
    // left out), field off.
    void writeRequest(std::uint16_t command, const QByteArray& payload, bool closeWithCapability = true)
    {
        const int n = int(payload.size());
        const QByteArray message = request::buildMessage(command, 1, payload, n);
        ASSERT_TRUE(isFieldOnOk(send(fieldOn(kLen))));
        const auto pieces = request::pieces(message);
        for (std::size_t k = 0; k < pieces.size(); ++k)
            ASSERT_TRUE(isBlockWriteOk(send(blockWrite(std::uint8_t(k), pieces[k], kLen))));
        ASSERT_TRUE(isBlockWriteOk(
            send(blockWrite(request::kCountBlock, request::countWrite(request::messageLengthField(n)), kLen))));
        if (closeWithCapability) {
            ASSERT_TRUE(
                isBlockWriteOk(send(blockWrite(request::kCapabilityBlock, request::capabilityContainer(), kLen))));
        }
        (void)send(fieldOff(kLen));
    }

    // Field on and one read of answer group g: its 32 bytes.
    QByteArray readGroup(int g)
    {
        (void)send(fieldOn(kLen));
        return readData(send(readEightBlocks(groupFirstBlock(g), kLen)));
    }

    SimTag tag;
    SimDetector detector;
    SimReader reader{1};
};

TEST_F(SimDetectorTest, TakesTheRequestAtFieldOffAndAnswersInPlace)
{
    QByteArray seen;
    const QByteArray answer = bytesFrom(0x30, 40);
    detector.setHandler(46, [&](const QByteArray& payload) {
        seen = payload;
        return answer;
    });
    writeRequest(46, QByteArray::fromHex("A1A2A3"));

    ASSERT_EQ(detector.requests().size(), 1);
    EXPECT_EQ(detector.requests()[0].command, 46);
    EXPECT_EQ(detector.requests()[0].packet, 1u);
    EXPECT_EQ(detector.requests()[0].payload, QByteArray::fromHex("A1A2A3"));
    EXPECT_EQ(seen, QByteArray::fromHex("A1A2A3"));
    EXPECT_EQ(detector.fieldOffCount(), 1);

    // In place at once, but not yet flagged ready.
    EXPECT_EQ(tag.byte(kCommandByte), 46);
    EXPECT_EQ(tag.byte(kReadyByte), 0);
    EXPECT_EQ(tag.bytes(kAnswerPayload, answer.size()), answer);

    const QByteArray g0 = readGroup(0);
    ASSERT_EQ(g0.size(), 32);
    EXPECT_EQ(std::uint8_t(g0[kCommandByte]), 46);
    EXPECT_EQ(std::uint8_t(g0[kReadyByte]), 1);
    EXPECT_EQ(g0.mid(kAnswerPayload), answer.left(8));
    EXPECT_EQ(readGroup(1), answer.mid(8, 32));
}

TEST_F(SimDetectorTest, NotReadyReadsDelayTheFlagAndCountGroupZeroOnly)
{
    detector.faults.notReadyReads = 2;
    detector.setHandler(20, [](const QByteArray&) { return QByteArray::fromHex("0102"); });
    writeRequest(20, {});
    (void)readGroup(1); // another group: not counted
    EXPECT_EQ(std::uint8_t(readGroup(0)[kReadyByte]), 0);
    EXPECT_EQ(std::uint8_t(readGroup(0)[kReadyByte]), 0);
    EXPECT_EQ(std::uint8_t(readGroup(0)[kReadyByte]), 1);
}

TEST_F(SimDetectorTest, NeverReadyKeepsTheFlagClear)
{
    detector.faults.neverReady = true;
    detector.setHandler(20, [](const QByteArray&) { return QByteArray::fromHex("0102"); });
    writeRequest(20, {});
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(std::uint8_t(readGroup(0)[kReadyByte]), 0);
    EXPECT_EQ(tag.bytes(kAnswerPayload, 2), QByteArray::fromHex("0102")); // answered, only never flagged
}

TEST_F(SimDetectorTest, AnswerCommandFaultChangesByte17)
{
    detector.faults.answerCommand = 0x63;
    detector.setHandler(46, [](const QByteArray&) { return QByteArray(4, '\x01'); });
    writeRequest(46, {});
    const QByteArray g0 = readGroup(0);
    EXPECT_EQ(std::uint8_t(g0[kCommandByte]), 0x63);
    EXPECT_EQ(std::uint8_t(g0[kReadyByte]), 1);
}

TEST_F(SimDetectorTest, UnknownCommandIsTakenButNeverAnswered)
{
    writeRequest(77, QByteArray::fromHex("01"));
    ASSERT_EQ(detector.requests().size(), 1);
    EXPECT_EQ(detector.requests()[0].command, 77);
    EXPECT_FALSE(detector.hasHandler(77));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(std::uint8_t(readGroup(0)[kReadyByte]), 0);
}

TEST_F(SimDetectorTest, RequestWithoutCapabilityContainerIsNotTaken)
{
    int calls = 0;
    detector.setHandler(46, [&](const QByteArray&) {
        ++calls;
        return QByteArray();
    });
    writeRequest(46, {}, false);
    EXPECT_TRUE(detector.requests().isEmpty());
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(detector.fieldOffCount(), 1);
}

TEST_F(SimDetectorTest, IgnoredRequestsAreNeitherRecordedNorRun)
{
    detector.faults.ignoreRequests = true;
    int calls = 0;
    detector.setHandler(46, [&](const QByteArray&) {
        ++calls;
        return QByteArray(1, '\x01');
    });
    writeRequest(46, {});
    EXPECT_TRUE(detector.requests().isEmpty());
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(std::uint8_t(readGroup(0)[kReadyByte]), 0);
}

TEST_F(SimDetectorTest, RecordsBlockZeroWordsAndFieldEventsUntilCleared)
{
    detector.setHandler(46, [](const QByteArray&) { return QByteArray(); });
    writeRequest(46, {});
    // Piece 0 (capability container still zero), then the closing write.
    EXPECT_EQ(detector.block0Words(), (QList<QByteArray>{QByteArray(4, '\0'), QByteArray::fromHex("E140FF01")}));
    EXPECT_EQ(detector.fieldOnCount(), 1);
    EXPECT_EQ(detector.fieldOffCount(), 1);
    detector.clearRecords();
    EXPECT_TRUE(detector.requests().isEmpty());
    EXPECT_TRUE(detector.block0Words().isEmpty());
    EXPECT_EQ(detector.fieldOnCount(), 0);
    EXPECT_EQ(detector.fieldOffCount(), 0);
}

} // namespace
} // namespace zt::sim
