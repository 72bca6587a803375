#include "bootloader/BootloaderSwitch.h"
#include "bootloader/FirmwarePage.h"
#include "nfc/CR95HF.h"
#include "nfc/MailboxExchange.h"
#include "platform/Clock.h"
#include "support/DeviceBench.h"

#include <QPushButton>

#include <gtest/gtest.h>

namespace zt::test {
namespace {

int wordsWritten(const DeviceBench& b, const char* hex)
{
    int n = 0;
    for (const QByteArray& w : b.detector.block0Words())
        n += w.toHex() == hex;
    return n;
}

FirmwarePage& firmwarePage(const DeviceBench& b)
{
    return *static_cast<FirmwarePage*>(b.window->page(TMDIChild::PageFirmware));
}

TEST(RunFirmware, OneLeaveWordAndNoLogLine)
{
    DeviceBench b({.bootloader = true});
    const int lines = int(b.log().size());
    firmwarePage(b).runFirmwareButton->click();
    EXPECT_TRUE(b.settle(5000));
    EXPECT_EQ(wordsWritten(b, "55880000"), 1);
    EXPECT_EQ(b.detector.block0Words().size(), 1);
    EXPECT_EQ(b.log().size(), lines);
    EXPECT_FALSE(b.detector.bootloaderMode());
    // The application answers the mailbox again.
    b.takeRequests();
    b.window->setActivePage(TMDIChild::PageLog);
    b.window->setActivePage(TMDIChild::PageMain);
    EXPECT_TRUE(b.settle());
    EXPECT_EQ(commandsOf(b.takeRequests()).value(0), 46);
}

TEST(BootloaderSwitchProcedure, FirmwareStartOnADetectorInItsBootloaderWritesNoSwitchWord)
{
    DeviceBench b({.bootloader = true});
    BootloaderSwitch& boot = BootloaderSwitch::of(*b.window);
    int started = 0;
    boot.StartFirmware = [&] { ++started; };
    const int lines = int(b.log().size());
    boot.startForFirmware();
    b.t.clock.advance(10000);
    EXPECT_EQ(started, 1);
    EXPECT_EQ(wordsWritten(b, "66990000"), 0);
    // The Firmware page is the active page: no "Bootloader switched." again.
    EXPECT_EQ(b.log().size(), lines);
    EXPECT_FALSE(boot.switching());
}

TEST(BootloaderSwitchProcedure, NormalDetectorGetsTwoWordsPerPassAndIsConfirmedAfterItsRestart)
{
    DeviceBench b;
    BootloaderSwitch& boot = BootloaderSwitch::of(*b.window);
    int started = 0;
    boot.StartFirmware = [&] { ++started; };
    b.detector.clearRecords();
    boot.startForFirmware();
    b.t.clock.advance(20000);
    EXPECT_EQ(started, 1);
    EXPECT_EQ(wordsWritten(b, "66990000"), 2);
    EXPECT_EQ(boot.TimerForSwitchBootloader().interval(), BootloaderSwitch::kPassIntervalMs);
    EXPECT_TRUE(b.logTexts().contains("Switching bootloader..."));
    EXPECT_EQ(b.logTexts().last(), "Bootloader switched.");
    EXPECT_TRUE(b.detector.bootloaderMode());
    EXPECT_FALSE(b.reader->fieldOn());
}

TEST(BootloaderSwitchProcedure, ErrorAnswerToTheFirstStatusReadReArms)
{
    DeviceBench b;
    BootloaderSwitch& boot = BootloaderSwitch::of(*b.window);
    int started = 0;
    boot.StartFirmware = [&] { ++started; };
    b.reader->faults.readErrors = 1; // the first status read fails
    boot.startForFirmware();
    b.t.clock.advance(30000);
    EXPECT_EQ(started, 1);
    EXPECT_TRUE(b.detector.bootloaderMode());
    EXPECT_EQ(b.link.resumed, 0);
}

TEST(BootloaderSwitchProcedure, SilentReaderIsBoundedToo)
{
    DeviceBench b;
    BootloaderSwitch& boot = BootloaderSwitch::of(*b.window);
    int gaveUp = 0;
    boot.onGaveUp = [&] { ++gaveUp; };
    b.reader->faults.noReply = true;
    boot.startForFirmware();
    b.t.clock.advance(BootloaderSwitch::kGiveUpMs + 100);
    EXPECT_EQ(gaveUp, 1);
    EXPECT_FALSE(boot.switching());
    EXPECT_EQ(b.link.resumed, 1);
    EXPECT_TRUE(b.log().last().contains("did not switch to the bootloader"));
    EXPECT_EQ(boot.flagStartFirmware, 0);
}

TEST(BootloaderSwitchProcedure, LostFieldFramesEndInARedLineNotAWait)
{
    // The field-off after the confirmed switch, or the field-on of the exit,
    // never reaches the reader. The exit is tried again, so the detector
    // still leaves its bootloader.
    struct Case {
        const char* what;
        const char* frame; // lost, once
        std::function<void(BootloaderSwitch&)> start;
        QString red; // empty: no red line
        int gaveUp;
        bool leftBootloader;
    };
    const Case cases[] = {
        {"field off after the switch", "0102020000", [](BootloaderSwitch& boot) { boot.startForFirmware(); },
         "did not confirm the field off after the switch", 1, false},
        {"field on of the exit", "010202010d", [](BootloaderSwitch& boot) { boot.exitBootloader(); }, "", 0, true},
    };
    for (const auto& c : cases) {
        DeviceBench b({.bootloader = true});
        BootloaderSwitch& boot = BootloaderSwitch::of(*b.window);
        int started = 0;
        int gaveUp = 0;
        boot.StartFirmware = [&] { ++started; };
        boot.onGaveUp = [&] { ++gaveUp; };
        bool lost = false;
        b.reader->delivery = [&](const QByteArray& report) {
            sim::SimReader::Delivery d;
            if (!lost && report.startsWith(QByteArray::fromHex(c.frame))) {
                lost = true;
                d.frameLost = true;
            }
            return d;
        };
        c.start(boot);
        b.t.clock.advance(BootloaderSwitch::kGiveUpMs);
        EXPECT_TRUE(lost) << c.what;
        EXPECT_EQ(started, 0) << c.what;
        EXPECT_EQ(gaveUp, c.gaveUp) << c.what;
        b.t.clock.advance(BootloaderSwitch::kGiveUpMs);
        const QStringList red = redLinesOf(*b.window);
        if (c.red.isEmpty()) {
            EXPECT_TRUE(red.isEmpty()) << c.what << ": " << red.join('|').toStdString();
        } else {
            ASSERT_FALSE(red.isEmpty()) << c.what;
            EXPECT_TRUE(red.constFirst().contains(c.red)) << c.what << ": " << red.constFirst().toStdString();
        }
        EXPECT_EQ(!b.detector.bootloaderMode(), c.leftBootloader) << c.what;
        EXPECT_FALSE(boot.switching()) << c.what;
        EXPECT_EQ(boot.FlagSwitchOnFlash, 0) << c.what;
    }
}

TEST(SimulatedBootloader, RestartsIntoTheIdleMarkerAfterAFewHundredMilliseconds)
{
    DeviceBench b({.open = false});
    sim::SimReader& r = *b.reader;
    auto statusBlock0 = [&] {
        const auto reply = r.handle(cr95hf::readEightBlocks(0, 64));
        return reply->mid(3, 4).toHex();
    };
    (void)r.handle(cr95hf::blockWrite(0, {0x66, 0x99, 0, 0}, 64));
    EXPECT_TRUE(b.detector.bootloaderMode());
    EXPECT_EQ(statusBlock0(), "66990000");
    b.t.clock.advance(sim::SimBootloader::kRestartMs);
    EXPECT_EQ(statusBlock0(), "0a0b0c0d");
    (void)r.handle(cr95hf::blockWrite(0, {0x55, 0x88, 0, 0}, 64));
    EXPECT_FALSE(b.detector.bootloaderMode());
    EXPECT_EQ(statusBlock0(), "00000000");
}

} // namespace
} // namespace zt::test
