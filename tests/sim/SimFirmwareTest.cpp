#include "sim/SimDetectorFirmware.h"

#include "nfc/CR95HF.h"
#include "platform/VirtualClock.h"
#include "protocol/DeviceInfo.h"
#include "protocol/RequestMessage.h"
#include "sim/SimReader.h"
#include "sim/SimTag.h"

#include <gtest/gtest.h>

namespace zt::sim {
namespace {

constexpr int kReport = 64;
constexpr int kInfoGroups = 3;
const QByteArray kAbcd = QByteArray::fromHex("0a0b0c0d");

// A detector on a reader, driven frame by frame as the device window drives it.
class SimFirmwareTest : public ::testing::Test {
protected:
    SimFirmwareTest() { reader.setTag(&tag, &detector); }

    QByteArray frame(const QByteArray& report)
    {
        const auto reply = reader.handle(report);
        EXPECT_TRUE(reply.has_value());
        return reply.value_or(QByteArray());
    }
    void writeBlock(std::uint8_t block, const cr95hf::Block& data)
    {
        EXPECT_TRUE(cr95hf::isBlockWriteOk(frame(cr95hf::blockWrite(block, data, kReport)))) << int(block);
    }
    QByteArray readGroup(int group)
    {
        const QByteArray reply = frame(cr95hf::readEightBlocks(cr95hf::groupFirstBlock(group), kReport));
        EXPECT_TRUE(cr95hf::isReadOk(reply));
        return cr95hf::readData(reply);
    }
    // The status read of the bootloader checks: field on, blocks 0 … 7, block 0 returned.
    QByteArray statusBlock0()
    {
        if (!reader.fieldOn())
            frame(cr95hf::fieldOn(kReport));
        return readGroup(0).left(4);
    }

    // One mailbox exchange: request pieces, count write, capability
    // container, field off, field on, `groups` answer groups, field off.
    // Returns the tag bytes read.
    QByteArray exchange(int command, const QByteArray& payload = {}, int groups = 2)
    {
        frame(cr95hf::fieldOn(kReport));
        const QByteArray message =
            request::buildMessage(static_cast<std::uint16_t>(command), 1, payload, int(payload.size()));
        const auto pieces = request::pieces(message);
        for (std::size_t k = 0; k < pieces.size(); ++k)
            writeBlock(static_cast<std::uint8_t>(k), pieces[k]);
        writeBlock(request::kCountBlock, request::countWrite(request::messageLengthField(int(payload.size()))));
        writeBlock(request::kCapabilityBlock, request::capabilityContainer());
        frame(cr95hf::fieldOff(kReport));
        frame(cr95hf::fieldOn(kReport));
        QByteArray answer;
        for (int g = 0; g < groups; ++g)
            answer += readGroup(g);
        frame(cr95hf::fieldOff(kReport));
        return answer;
    }
    // An exchange that must be answered; returns the answer payload.
    QByteArray command(int number, const QByteArray& payload = {}, int groups = 2)
    {
        const QByteArray answer = exchange(number, payload, groups);
        EXPECT_EQ(std::uint8_t(answer[request::kCommandByte]), number);
        EXPECT_EQ(std::uint8_t(answer[request::kReadyByte]), 1) << "ready flag";
        return answer.mid(request::kAnswerPayloadByte);
    }
    devinfo::DeviceInfoAnswer deviceInfo()
    {
        const auto decoded = devinfo::decodeDeviceInfo(command(46, {}, kInfoGroups));
        EXPECT_TRUE(decoded.has_value());
        return decoded.value_or(devinfo::DeviceInfoAnswer{});
    }
    std::uint32_t computerClock() const { return *devinfo::clockValue(clock.now()); }

    VirtualClock clock;
    SimTag tag;
    SimDetectorFirmware detector{clock};
    SimReader reader{1};
};

TEST_F(SimFirmwareTest, DefaultIsACurrentDetector)
{
    const QByteArray payload = command(46, {}, kInfoGroups);
    // 46 is read in three groups: its answer ends within 72 payload bytes.
    EXPECT_LE(devinfo::answerLength(true), 3 * cr95hf::kGroupSize - request::kAnswerPayloadByte);
    EXPECT_EQ(payload.mid(16, 2), QByteArray::fromHex("40e2"));

    const auto a = devinfo::decodeDeviceInfo(payload);
    ASSERT_TRUE(a.has_value());
    EXPECT_TRUE(a->hasLayoutMarker);
    EXPECT_EQ(a->info.cpu_id, "35002E000C51343733383931");
    EXPECT_EQ(a->info.sn, 1234U);
    const auto versions = devinfo::deriveVersions(a->info);
    EXPECT_EQ(versions.swText, "1.85");
    EXPECT_EQ(versions.hw_ver, "1.02");
    EXPECT_EQ(versions.VerControl, 0);
    EXPECT_EQ(a->info.dev_time, computerClock());
    EXPECT_EQ(a->info.InfBeep, 0);
    EXPECT_EQ(a->info.InfVibr, 0);
    EXPECT_EQ(a->info.InfAlarm, 0);
    EXPECT_EQ(a->info.LogTimeOut, 15);
    EXPECT_EQ(detector.state.sensorsActive, (std::array<bool, 4>{true, true, true, true}));
    EXPECT_EQ(detector.state.radio.settings.period, 60);

    ASSERT_EQ(detector.requests().size(), 1);
    EXPECT_EQ(detector.requests().front().command, 46);
    EXPECT_TRUE(detector.requests().front().payload.isEmpty());
}

TEST_F(SimFirmwareTest, ClockRunsAndKeepsItsOffset)
{
    const std::uint32_t start = deviceInfo().info.dev_time;
    clock.advance(90'000);
    EXPECT_EQ(deviceInfo().info.dev_time, start + 90);

    detector.setClockOffset(-121);
    const auto behind = deviceInfo().info.dev_time;
    EXPECT_EQ(devinfo::clockDifference(clock.now(), behind), 121);
    EXPECT_TRUE(devinfo::clockMismatch(devinfo::clockDifference(clock.now(), behind)));

    detector.setClockOffset(120);
    EXPECT_FALSE(devinfo::clockMismatch(devinfo::clockDifference(clock.now(), deviceInfo().info.dev_time)));
}

TEST_F(SimFirmwareTest, SetTimeMovesTheDetectorClock)
{
    const std::uint32_t t = computerClock() - 3600;
    command(3, devinfo::encodeSetTime(t, 1));
    EXPECT_EQ(detector.clockOffset(), -3600);
    EXPECT_EQ(detector.state.LastSetTime, t);
    EXPECT_EQ(detector.state.DSTFlag, 1);

    clock.advance(10'000);
    const auto info = deviceInfo().info;
    EXPECT_EQ(info.dev_time, t + 10);
    EXPECT_EQ(info.LastSetTime, t);
    EXPECT_EQ(info.DSTFlag, 1);
    EXPECT_EQ(devinfo::clockDifference(clock.now(), info.dev_time), 3600);

    // The computer's clock, as "Set Time Computer In Device" sends it.
    command(3, devinfo::encodeSetTime(computerClock(), 0));
    EXPECT_EQ(devinfo::clockDifference(clock.now(), deviceInfo().info.dev_time), 0);
}

TEST_F(SimFirmwareTest, SerialNumberIsStoredAndReported)
{
    command(64, devinfo::encodeSetSerialNumber(98765));
    EXPECT_EQ(detector.state.serial, 98765U);
    EXPECT_EQ(deviceInfo().info.sn, 98765U);
}

TEST_F(SimFirmwareTest, RebootNeedsTheGuard)
{
    command(23, devinfo::encodeRebootDev());
    EXPECT_EQ(detector.counters().reboots, 1);
    EXPECT_EQ(detector.counters().rejectedReboots, 0);

    for (const QByteArray& wrong :
         {QByteArray::fromHex("0000"), QByteArray::fromHex("a5"), QByteArray::fromHex("a55a")}) {
        SCOPED_TRACE(wrong.toHex().toStdString());
        // 0x5AA5 written in the wrong byte order is not the guard either.
        command(23, wrong);
    }
    EXPECT_EQ(detector.counters().reboots, 1);
    EXPECT_EQ(detector.counters().rejectedReboots, 3);
}

TEST_F(SimFirmwareTest, SimpleCommandsChangeTheirStateOnly)
{
    command(36, devinfo::encodeModeDev(2));
    EXPECT_EQ(detector.state.deviceMode, 2);
    command(66, devinfo::encodeNFCPowerDown(1));
    EXPECT_EQ(detector.state.nfcPowerSaveOff, 1);
    command(66, devinfo::encodeNFCPowerDown(0));
    EXPECT_EQ(detector.state.nfcPowerSaveOff, 0);
    command(67, devinfo::encodeSetLogTimeOut(30));
    EXPECT_EQ(detector.state.LogTimeOut, 30);
    command(39);
    command(47);
    command(47);
    command(70);
    EXPECT_EQ(detector.counters().blinks, 1);
    EXPECT_EQ(detector.counters().beeps, 2);
    EXPECT_EQ(detector.counters().batteryReplacements, 1);
    EXPECT_EQ(detector.counters().malformedRequests, 0);

    const auto info = deviceInfo().info;
    EXPECT_EQ(info.LogTimeOut, 30);
    EXPECT_EQ(info.sn, 1234U);

    // A payload too short for its command is answered but changes nothing.
    command(67);
    command(3, QByteArray::fromHex("01020304"));
    EXPECT_EQ(detector.state.LogTimeOut, 30);
    EXPECT_EQ(detector.clockOffset(), 0);
    EXPECT_EQ(detector.counters().malformedRequests, 2);
}

TEST_F(SimFirmwareTest, LegacyDetectorAnswersWithoutMarker)
{
    detector.state.legacyLayout = true;
    detector.state.battery = 3;
    detector.state.sw_min = 26;
    detector.state.InfBeep = 1;
    detector.state.InfAlarm = 1;
    detector.state.LogTimeOut = 4;

    const auto a = deviceInfo();
    EXPECT_FALSE(a.hasLayoutMarker);
    EXPECT_EQ(a.battery, 3);
    EXPECT_TRUE(devinfo::batteryNeedsReplacing(a));
    EXPECT_EQ(a.info.sn, 1234U);
    EXPECT_EQ(a.info.sw_min, 26);
    EXPECT_EQ(devinfo::deriveVersions(a.info).VerControl, 1);
    EXPECT_EQ(a.info.dev_time, computerClock());
    EXPECT_EQ(a.info.InfBeep, 1);
    EXPECT_EQ(a.info.InfVibr, 0);
    EXPECT_EQ(a.info.InfAlarm, 1);
    EXPECT_EQ(a.info.LogTimeOut, 4);

    detector.state.battery = -1;
    EXPECT_TRUE(devinfo::batteryNeedsReplacing(deviceInfo()));
    detector.state.battery = 4;
    EXPECT_FALSE(devinfo::batteryNeedsReplacing(deviceInfo()));
}

TEST_F(SimFirmwareTest, BootloaderShowsItsMarkerAndIgnoresTheMailbox)
{
    EXPECT_NE(statusBlock0(), kAbcd);

    detector.setBootloaderMode(true);
    EXPECT_EQ(statusBlock0(), kAbcd);
    const QByteArray answer = exchange(46, {}, kInfoGroups);
    EXPECT_NE(std::uint8_t(answer[request::kReadyByte]), 1);
    EXPECT_TRUE(detector.requests().isEmpty());
    EXPECT_EQ(statusBlock0(), kAbcd);

    // Leaving it: the application answers again and the marker is gone.
    writeBlock(0, {0x55, 0x88, 0x00, 0x00});
    EXPECT_FALSE(detector.bootloaderMode());
    EXPECT_NE(statusBlock0(), kAbcd);
    EXPECT_EQ(deviceInfo().info.sn, 1234U);
}

TEST_F(SimFirmwareTest, BlockZeroWordsSwitchTheBootloader)
{
    frame(cr95hf::fieldOn(kReport));
    // The enter word twice back to back, as the switch procedure writes it.
    writeBlock(0, {0x66, 0x99, 0x00, 0x00});
    writeBlock(0, {0x66, 0x99, 0x00, 0x00});
    EXPECT_TRUE(detector.bootloaderMode());
    // The idle marker shows once the restart into the bootloader is over.
    clock.advance(SimBootloader::kRestartMs);
    EXPECT_EQ(statusBlock0(), kAbcd);
    ASSERT_EQ(detector.block0Words().size(), 2);
    EXPECT_EQ(detector.block0Words().front(), QByteArray::fromHex("66990000"));

    writeBlock(0, {0x55, 0x88, 0x00, 0x00});
    EXPECT_FALSE(detector.bootloaderMode());
    EXPECT_EQ(statusBlock0(), QByteArray(4, '\0'));

    // The leave word in normal mode and a request's own block-0 writes change nothing.
    writeBlock(0, {0x55, 0x88, 0x00, 0x00});
    EXPECT_FALSE(detector.bootloaderMode());
    command(47);
    EXPECT_FALSE(detector.bootloaderMode());
    EXPECT_NE(statusBlock0(), kAbcd);
}

TEST_F(SimFirmwareTest, LeavingBootloaderBySetterClearsTheMarker)
{
    detector.setBootloaderMode(true);
    EXPECT_EQ(statusBlock0(), kAbcd);
    detector.setBootloaderMode(false);
    EXPECT_EQ(statusBlock0(), QByteArray(4, '\0'));
    EXPECT_EQ(deviceInfo().info.sw_min, 85);
}

} // namespace
} // namespace zt::sim
