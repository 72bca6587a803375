#include "nfc/CR95HF.h"
#include "platform/VirtualClock.h"
#include "protocol/FirmwareImage.h"
#include "sim/SimDetectorFirmware.h"
#include "sim/SimReader.h"
#include "sim/SimTag.h"

#include <gtest/gtest.h>

namespace zt::sim {
namespace {

using namespace zt::firmware;

constexpr int kReport = 64;

QByteArray testImage(int size, const QByteArray& markers)
{
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = char((i * 7) % 256);
    b.replace(32, markers.size(), markers);
    return b;
}

cr95hf::Block blockOf(const QByteArray& four)
{
    cr95hf::Block b{};
    for (int i = 0; i < 4; ++i)
        b[std::size_t(i)] = std::uint8_t(four[i]);
    return b;
}

// A detector waiting in its bootloader, driven frame by frame.
class SimFlashTest : public ::testing::Test {
protected:
    SimFlashTest()
    {
        reader.setTag(&tag, &detector);
        detector.setBootloaderMode(true);
        (void)reader.handle(cr95hf::fieldOn(kReport));
    }

    QByteArray write(int block, const QByteArray& four)
    {
        return reader.handle(cr95hf::blockWrite(std::uint8_t(block), blockOf(four), kReport)).value_or(QByteArray());
    }
    void writeOk(int block, const QByteArray& four) { EXPECT_TRUE(cr95hf::isBlockWriteOk(write(block, four))) << block; }
    QByteArray block0()
    {
        const auto reply = reader.handle(cr95hf::readEightBlocks(0, kReport)).value_or(QByteArray());
        EXPECT_TRUE(cr95hf::isReadOk(reply));
        return cr95hf::readData(reply).left(4);
    }
    void erase()
    {
        writeOk(0, QByteArray::fromHex("c0d00000"));
        clock.advance(SimFlashProgrammer::kEraseMs);
        ASSERT_TRUE(isEraseDone(block0()));
    }
    // Blocks 1 … 97, then block 0 with the header.
    void sendPage(const QByteArray& page)
    {
        for (int b = 1; b < kPageBlocks; ++b)
            writeOk(b, page.mid(b * 4, 4));
        writeOk(0, page.left(4));
    }
    std::optional<int> markerAfterProgramming()
    {
        clock.advance(SimFlashProgrammer::kPageProgramMs);
        return pageDoneNumber(block0());
    }
    SimFlashProgrammer& flash() { return detector.bootloader().flashProgrammer(); }

    VirtualClock clock;
    SimTag tag;
    SimDetectorFirmware detector{clock};
    SimReader reader{1};
};

TEST_F(SimFlashTest, WholeTransferRunsTheNewFirmware)
{
    const QByteArray image = testImage(1000, "SWH1HWS SWL12LWS");
    EXPECT_EQ(block0().toHex(), "0a0b0c0d");

    // The erase takes its time; until then block 0 shows no C1D1.
    writeOk(0, QByteArray::fromHex("c0d00000"));
    clock.advance(SimFlashProgrammer::kEraseMs - 1);
    EXPECT_FALSE(isEraseDone(block0()));
    clock.advance(1);
    EXPECT_TRUE(isEraseDone(block0()));

    for (int p = 0; p <= lastPage(image.size()); ++p) {
        sendPage(pageBuffer(image, p));
        EXPECT_EQ(markerAfterProgramming(), p);
    }
    writeOk(0, endBlock({1, 12}).left(4));
    writeOk(1, endBlock({1, 12}).mid(4));
    EXPECT_EQ(flash().endBlockVersion(), (Version{1, 12}));
    EXPECT_EQ(flash().flash().left(1000), image);
    EXPECT_EQ(flash().flash().mid(1000), QByteArray(3 * 384 - 1000, char(0xFF)));

    writeOk(0, QByteArray::fromHex("55880000"));
    EXPECT_FALSE(detector.bootloaderMode());
    EXPECT_EQ(detector.state.sw_maj, 1);
    EXPECT_EQ(detector.state.sw_min, 12);
}

TEST_F(SimFlashTest, BadPageGetsNoMarkerAndIsTakenWhenResent)
{
    erase();
    const QByteArray good = pageBuffer(testImage(384, "SWH1HWSSWL5LWS"), 0);
    struct Case {
        const char* what;
        int at;
    };
    for (const Case c : {Case{"header", 0}, Case{"image byte", 100}, Case{"crc", 390}}) {
        QByteArray bad = good;
        bad[c.at] = char(bad[c.at] ^ 0x40);
        sendPage(bad);
        EXPECT_FALSE(markerAfterProgramming().has_value()) << c.what;
    }
    EXPECT_EQ(flash().badPages(), 2); // a wrong header is no page at all
    sendPage(good);
    EXPECT_EQ(markerAfterProgramming(), 0);
}

TEST_F(SimFlashTest, FaultsMissingMarkerLostAcksAndEndlessErase)
{
    erase();
    const QByteArray image = testImage(800, "SWH1HWSSWL5LWS");

    // The marker is missing at one read and there at the next.
    flash().faults.missingMarkerReads = 1;
    sendPage(pageBuffer(image, 0));
    EXPECT_FALSE(markerAfterProgramming().has_value());
    EXPECT_EQ(pageDoneNumber(block0()), 0);

    // A lost acknowledgement: the block is in the tag, the reply an error.
    const QByteArray page1 = pageBuffer(image, 1);
    for (int b = 1; b < kPageBlocks; ++b)
        writeOk(b, page1.mid(b * 4, 4));
    reader.faults.lostWriteAcks = 1;
    EXPECT_FALSE(cr95hf::isBlockWriteOk(write(0, page1.left(4))));
    EXPECT_EQ(reader.faults.lostWriteAcks, 0);
    EXPECT_EQ(markerAfterProgramming(), 1);

    // An erase that never ends never shows C1D1.
    flash().faults.eraseNeverEnds = true;
    writeOk(0, QByteArray::fromHex("c0d00000"));
    clock.advance(100 * SimFlashProgrammer::kEraseMs);
    EXPECT_EQ(block0().toHex(), "c0d00000");
    EXPECT_EQ(flash().erases(), 2);
}

TEST_F(SimFlashTest, AnInterruptedTransferLeavesTheBootloaderWaiting)
{
    erase();
    sendPage(pageBuffer(testImage(1000, "x"), 0));
    EXPECT_EQ(markerAfterProgramming(), 0);
    // A new attempt clears the mailbox: the bootloader idles again.
    writeOk(0, QByteArray(4, '\0'));
    writeOk(1, QByteArray(4, '\0'));
    EXPECT_EQ(block0().toHex(), "0a0b0c0d");
    // Pages before an erase are not taken; 5588 without an end block keeps the old firmware.
    sendPage(pageBuffer(testImage(1000, "x"), 1));
    EXPECT_FALSE(markerAfterProgramming().has_value());
    writeOk(0, QByteArray::fromHex("55880000"));
    EXPECT_FALSE(detector.bootloaderMode());
    EXPECT_EQ(detector.state.sw_min, 85);
}

} // namespace
} // namespace zt::sim
