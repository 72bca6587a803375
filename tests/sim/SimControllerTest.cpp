#include "sim/SimController.h"

#include "nfc/CR95HF.h"
#include "platform/VirtualClock.h"
#include "sim/SimDetector.h"
#include "sim/SimTag.h"

#include <QSignalSpy>

#include <cerrno>

#include <gtest/gtest.h>

namespace zt::sim {
namespace {

using namespace zt::cr95hf;

constexpr int kLen = 64;

class SimControllerTest : public ::testing::Test {
protected:
    SimControllerTest()
    {
        reader = &hid.plugReader(false);
        hid.recordReceived(true);
        id = reader->instanceId();
        reader->setTag(&tag, &detector);
        QObject::connect(&hid, &HidController::deviceChange, &hid, [this] { events.append("change"); });
        QObject::connect(&hid, &HidController::deviceRemoval, &hid,
                         [this](HidHandle h) { events.append(QStringLiteral("removal %1").arg(h)); });
    }

    // Checks the reader out and collects its replies.
    void takeReader()
    {
        ASSERT_TRUE(hid.checkOut(id));
        hid.setInputHandler(id, [this](const QByteArray& d) { replies.append(d); });
    }

    VirtualClock clock;
    SimController hid{clock};
    SimTag tag;
    SimDetector detector;
    SimReader* reader = nullptr;
    HidHandle id = 0;
    QList<QByteArray> replies;
    QStringList events;
};

TEST_F(SimControllerTest, ReplyArrivesAfterTheLatencyNeverDuringTheWrite)
{
    takeReader();
    reader->latencyMs = 5;
    ASSERT_TRUE(hid.writeReport(id, echo(kLen)));
    EXPECT_TRUE(replies.isEmpty());
    EXPECT_EQ(hid.pendingReplies(), 1);
    clock.advance(4);
    EXPECT_TRUE(replies.isEmpty());
    clock.advance(1);
    ASSERT_EQ(replies.size(), 1);
    EXPECT_TRUE(isEchoReply(replies[0]));
    EXPECT_EQ(hid.pendingReplies(), 0);
}

TEST_F(SimControllerTest, RepliesComeInTimeOrderOfTheirLatencies)
{
    takeReader();
    reader->latencyMs = 2;
    reader->readLatencyMs = 30;
    reader->writeLatencyMs = 10;
    ASSERT_TRUE(hid.writeReport(id, fieldOn(kLen))); // synchronous field change, reply at 2
    ASSERT_TRUE(hid.writeReport(id, readEightBlocks(0, kLen))); // reply at 30
    ASSERT_TRUE(hid.writeReport(id, blockWrite(1, {1, 2, 3, 4}, kLen))); // reply at 10
    EXPECT_EQ(hid.pendingReplies(), 3);
    clock.advance(29);
    ASSERT_EQ(replies.size(), 2);
    EXPECT_TRUE(isFieldOnOk(replies[0]));
    EXPECT_TRUE(isBlockWriteOk(replies[1]));
    clock.advance(1);
    ASSERT_EQ(replies.size(), 3);
    EXPECT_TRUE(isReadOk(replies[2]));
}

TEST_F(SimControllerTest, HandlerMayWriteAgainFromInsideItsReply)
{
    takeReader();
    int left = 50;
    hid.setInputHandler(id, [&](const QByteArray& d) {
        replies.append(d);
        if (--left > 0) {
            ASSERT_TRUE(hid.writeReport(id, echo(kLen)));
        }
    });
    ASSERT_TRUE(hid.writeReport(id, echo(kLen)));
    ASSERT_TRUE(clock.runUntil([&] { return left == 0; }, 10000));
    EXPECT_EQ(replies.size(), 50);
    EXPECT_EQ(reader->received().size(), 50);
    EXPECT_EQ(hid.pendingReplies(), 0);
}

TEST(SimControllerRecording, ReadersRecordOnlyWhileAsked)
{
    VirtualClock clock;
    SimController hid{clock};
    SimReader& before = hid.plugReader(false);
    auto sendTo = [&](SimReader& r) {
        ASSERT_TRUE(hid.checkOut(r.instanceId()));
        ASSERT_TRUE(hid.writeReport(r.instanceId(), echo(kLen)));
        clock.advance(50);
        hid.checkIn(r.instanceId());
    };
    sendTo(before);
    EXPECT_TRUE(before.received().isEmpty()) << "off by default";

    hid.recordReceived(true);
    SimReader& after = hid.plugReader(false);
    sendTo(before);
    sendTo(after);
    EXPECT_EQ(before.received().size(), 1) << "a reader already plugged in";
    EXPECT_EQ(after.received().size(), 1) << "a reader plugged in later";

    hid.recordReceived(false);
    sendTo(before);
    sendTo(after);
    EXPECT_EQ(before.received().size(), 1);
    EXPECT_EQ(after.received().size(), 1);
}

TEST_F(SimControllerTest, WritesNeedACheckedOutReader)
{
    EXPECT_FALSE(hid.writeReport(id, echo(kLen)));
    EXPECT_TRUE(reader->received().isEmpty());
    takeReader();
    EXPECT_TRUE(hid.writeReport(id, echo(kLen)));
    hid.checkIn(id);
    EXPECT_FALSE(hid.isCheckedOut(id));
    EXPECT_FALSE(hid.hasInputHandler(id));
    EXPECT_FALSE(hid.writeReport(id, echo(kLen)));
    EXPECT_EQ(reader->received().size(), 1);
    EXPECT_FALSE(hid.writeReport(999, echo(kLen)));
}

TEST_F(SimControllerTest, ReaderThatAnswersNothingLeavesNothingPending)
{
    takeReader();
    reader->faults.noReply = true;
    ASSERT_TRUE(hid.writeReport(id, echo(kLen)));
    EXPECT_EQ(hid.pendingReplies(), 0);
    clock.advance(1000);
    EXPECT_TRUE(replies.isEmpty());
}

TEST_F(SimControllerTest, EnumerationListsReadersAndForeignDevices)
{
    hid.plugForeignDevice(0x046D, 0xC31C, false);
    SimReader& second = hid.plugReader(false);
    const QList<HidDeviceInfo> list = hid.enumerate();
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0].vendorId, 0x0483);
    EXPECT_EQ(list[0].productId, 0xD0D0);
    EXPECT_EQ(list[0].instanceId, id);
    EXPECT_EQ(list[1].vendorId, 0x046D);
    EXPECT_EQ(list[1].productId, 0xC31C);
    EXPECT_EQ(list[2].instanceId, second.instanceId());
    EXPECT_NE(list[1].instanceId, id);
    EXPECT_NE(list[1].instanceId, second.instanceId());

    EXPECT_EQ(hid.outputReportLength(id), 64);
    EXPECT_EQ(hid.outputReportLength(list[1].instanceId), 0);
    EXPECT_EQ(hid.outputReportLength(999), 0);
    EXPECT_EQ(hid.reader(list[1].instanceId), nullptr);
    EXPECT_EQ(hid.readers().size(), 2u);
}

TEST_F(SimControllerTest, ForeignDeviceTakesNoWrites)
{
    hid.plugForeignDevice(0x046D, 0xC31C, false);
    const HidHandle foreign = hid.enumerate()[1].instanceId;
    EXPECT_TRUE(hid.checkOut(foreign));
    EXPECT_FALSE(hid.writeReport(foreign, echo(kLen)));
}

TEST_F(SimControllerTest, CheckOutFailureEmitsCreateErrorWithItsReason)
{
    QSignalSpy createErrors(&hid, &HidController::deviceCreateError);
    hid.setOpenFails(id, true);
    EXPECT_FALSE(hid.checkOut(id));
    EXPECT_FALSE(hid.isCheckedOut(id));
    ASSERT_EQ(createErrors.count(), 1);
    EXPECT_EQ(createErrors[0][0].value<HidHandle>(), id);
    EXPECT_EQ(hid.openFailure(id).error, HidOpenError::PermissionDenied);
    EXPECT_EQ(hid.openFailure(id).systemError, EACCES);
    EXPECT_EQ(hid.openFailure(id).device.productId, 0xD0D0);

    hid.setOpenFails(id, true, HidOpenError::Busy);
    EXPECT_FALSE(hid.checkOut(id));
    EXPECT_EQ(hid.openFailure(id).error, HidOpenError::Busy);
    EXPECT_EQ(openErrorText(hid.openFailure(id), true), QStringLiteral("busy"));
    EXPECT_EQ(openErrorText(hid.openFailure(id), false), QStringLiteral("устройство занято"));

    EXPECT_FALSE(hid.checkOut(999)); // unknown: no device, no error
    EXPECT_EQ(createErrors.count(), 2);

    hid.setOpenFails(id, false);
    EXPECT_TRUE(hid.checkOut(id));
}

TEST_F(SimControllerTest, ReadErrorClosesTheReaderAndReportsItLikeARemoval)
{
    takeReader();
    QSignalSpy dataErrors(&hid, &HidController::deviceDataError);
    ASSERT_TRUE(hid.writeReport(id, echo(kLen)));
    hid.failRead(id);
    EXPECT_EQ(dataErrors.count(), 1);
    EXPECT_EQ(events, (QStringList{QStringLiteral("removal %1").arg(id), "change"}));
    EXPECT_FALSE(hid.isCheckedOut(id));
    EXPECT_FALSE(hid.hasInputHandler(id));
    EXPECT_FALSE(hid.writeReport(id, echo(kLen)));
    clock.advance(100);
    EXPECT_TRUE(replies.isEmpty()) << "a reply in flight dies with the closed device";
    // Out of the list and not to be taken until it is plugged in again.
    EXPECT_TRUE(hid.enumerate().isEmpty());
    EXPECT_FALSE(hid.checkOut(id));

    hid.failRead(id); // closed already: nothing more
    EXPECT_EQ(dataErrors.count(), 1);
}

TEST_F(SimControllerTest, PlugNotifiesUnlessAskedNotTo)
{
    (void)hid.plugReader();
    hid.plugForeignDevice(1, 2);
    (void)hid.plugReader(false);
    EXPECT_EQ(events, (QStringList{"change", "change"}));
}

TEST_F(SimControllerTest, InstanceIdsAreNeverReused)
{
    hid.unplug(id);
    const HidHandle next = hid.plugReader(false).instanceId();
    EXPECT_NE(next, id);
    EXPECT_EQ(hid.reader(id), nullptr);
}

TEST_F(SimControllerTest, UnplugNotifiesRemovalThenChangeAndDropsPendingReplies)
{
    takeReader();
    reader->latencyMs = 5;
    ASSERT_TRUE(hid.writeReport(id, echo(kLen)));
    hid.unplug(id);
    EXPECT_EQ(events, (QStringList{QStringLiteral("removal %1").arg(id), "change"}));
    EXPECT_FALSE(hid.hasInputHandler(id));
    EXPECT_FALSE(hid.isCheckedOut(id));
    EXPECT_TRUE(hid.enumerate().isEmpty());

    // A handler installed afterwards under the same handle still gets nothing.
    hid.setInputHandler(id, [this](const QByteArray& d) { replies.append(d); });
    clock.advance(100);
    EXPECT_TRUE(replies.isEmpty());
    EXPECT_FALSE(hid.writeReport(id, echo(kLen)));
}

TEST_F(SimControllerTest, UnplugOfAnUnknownDeviceIsSilent)
{
    hid.unplug(999);
    EXPECT_TRUE(events.isEmpty());
    EXPECT_EQ(hid.enumerate().size(), 1);
}

TEST_F(SimControllerTest, StartNotifiesOnceTheClockRuns)
{
    hid.start();
    EXPECT_TRUE(events.isEmpty());
    clock.advance(0);
    EXPECT_EQ(events, QStringList{"change"});
}

TEST_F(SimControllerTest, FieldChangesReachTheDetectorThroughTheController)
{
    takeReader();
    ASSERT_TRUE(hid.writeReport(id, fieldOn(kLen)));
    ASSERT_TRUE(hid.writeReport(id, fieldOff(kLen)));
    clock.advance(10);
    EXPECT_EQ(detector.fieldOnCount(), 1);
    EXPECT_EQ(detector.fieldOffCount(), 1);
    ASSERT_EQ(replies.size(), 2);
    EXPECT_EQ(replies[0].left(2), QByteArray::fromHex("0000"));
    EXPECT_EQ(replies[1].left(2), QByteArray::fromHex("0000"));
}

TEST_F(SimControllerTest, DestroyedWithRepliesPendingIsHarmless)
{
    auto other = std::make_unique<SimController>(clock);
    SimReader& r = other->plugReader(false);
    ASSERT_TRUE(other->checkOut(r.instanceId()));
    int calls = 0;
    other->setInputHandler(r.instanceId(), [&](const QByteArray&) { ++calls; });
    ASSERT_TRUE(other->writeReport(r.instanceId(), echo(kLen)));
    other.reset();
    clock.advance(100);
    EXPECT_EQ(calls, 0);
}

} // namespace
} // namespace zt::sim

namespace zt::sim {
namespace {

TEST_F(SimControllerTest, DeliveryFaultsOfSingleFrames)
{
    struct Case {
        const char* name;
        SimReader::Delivery fate;
        bool written;           // the block reached the tag
        QList<int> replyTimes;  // ms after the write
        int replySize;          // of each reply
        std::uint8_t result;    // of each reply
    };
    auto fate = [](auto set) {
        SimReader::Delivery d;
        set(d);
        return d;
    };
    const Case cases[] = {
        {"on time", {}, true, {2}, 63, 0x80},
        {"frame lost", fate([](auto& d) { d.frameLost = true; }), false, {}, 0, 0},
        {"reply lost", fate([](auto& d) { d.replyLost = true; }), true, {}, 0, 0},
        {"late", fate([](auto& d) { d.extraDelayMs = 300; }), true, {302}, 63, 0x80},
        {"twice", fate([](auto& d) { d.copies = 2; d.copyGapMs = 40; }), true, {2, 42}, 63, 0x80},
        {"cut short", fate([](auto& d) { d.truncateTo = 1; }), true, {2}, 1, 0x80},
        {"failed", fate([](auto& d) { d.failWith = 0x8E; }), false, {2}, 63, 0x8E},
    };
    takeReader();
    ASSERT_TRUE(hid.writeReport(id, fieldOn(kLen)));
    clock.advance(10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tag.clear();
        replies.clear();
        reader->delivery = [&c](const QByteArray&) { return c.fate; };
        const double start = clock.elapsedMs();
        QList<int> times;
        hid.setInputHandler(id, [&](const QByteArray& d) {
            times.append(int(clock.elapsedMs() - start));
            replies.append(d);
        });
        ASSERT_TRUE(hid.writeReport(id, blockWrite(5, {1, 2, 3, 4}, kLen)));
        clock.advance(1000);
        EXPECT_EQ(tag.block(5) == QByteArray::fromHex("01020304"), c.written);
        EXPECT_EQ(times, c.replyTimes);
        for (const QByteArray& r : replies) {
            EXPECT_EQ(r.size(), c.replySize);
            EXPECT_EQ(resultCode(r), c.result);
        }
    }
}

} // namespace
} // namespace zt::sim
