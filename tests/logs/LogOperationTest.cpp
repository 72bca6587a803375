/*
 * Drives full log reads on a simulated detector and checks how they survive faults and how the
 * window's controls react. Watched extends LogBench so that every frame the reader delivers first
 * passes a check for memory-read frames sent while the application runs, then an optional fault
 * hook that a test can set or clear mid-read. Most tests compare the table a test leaves with the
 * table of a separate fault-free read at the same write address. The cases cover reader errors,
 * lost replies, a lifted tag, a bootloader switch that gives up, firmware run between reads, late
 * duplicate replies, which buttons act in which state, the progress bar and the CSV export.
 */
#include "LogBench.h"

#include "bootloader/BootloaderSwitch.h"
#include "logs/LogExport.h"
#include "nfc/CommandNumbers.h"
#include "nfc/MailboxExchange.h"
#include "sim/SimReader.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace zt::test {
namespace {

// A block-0 write of a memory-read frame while the detector runs its
// application: the frame a log read must never send there.
bool strayBootloaderFrame(const QByteArray& report, const LogBench& b)
{
    // The size test keeps the reads of bytes 4 to 7 inside the report. The frame counts as stray
    // only when bytes 4 and 5 are 0x21 and 0, bytes 6 and 7 are the two request markers, and the
    // detector is not in its bootloader.
    return report.size() > 7 && std::uint8_t(report[4]) == 0x21 && std::uint8_t(report[5]) == 0 &&
           std::uint8_t(report[6]) == logblk::kRequestMarker0 && std::uint8_t(report[7]) == logblk::kRequestMarker1 &&
           !const_cast<LogBench&>(b).detector.bootloaderMode();
}

// Every frame passes through here: the stray-frame oracle, then `fault`.
struct Watched : LogBench {
    // Only the write address is set; swMin stays 85 and the window opens under the default
    // options.
    explicit Watched(std::uint32_t writeAddress) : LogBench({.writeAddress = writeAddress})
    {
        // The check runs before the fault hook, so a frame is counted even when the fault then
        // fails it or drops its reply.
        reader->delivery = [this](const QByteArray& report) {
            if (strayBootloaderFrame(report, *this))
                ++strays;
            // With no fault set, an unchanged Delivery{} goes back to the reader.
            return fault ? fault(report) : sim::SimReader::Delivery{};
        };
    }
    // An empty function means no fault. Tests set and clear it between clock steps to start or
    // heal a fault mid-read.
    std::function<sim::SimReader::Delivery(const QByteArray&)> fault;
    int strays = 0;

    // The records the table holds, in row order.
    [[nodiscard]] QList<std::uint32_t> tableTimes() const
    {
        QList<std::uint32_t> out;
        const LogTableModel& t = page().table();
        for (int r = 0; r < t.shownRows(); ++r)
            out << t.row(r)->record.time;
        return out;
    }
    [[nodiscard]] bool stopped() const { return retrieval().phase() == LogRetrieval::Phase::Stopped; }
};

// Builds a separate bench with no fault, whose table is the reference the faulted reads must
// reproduce exactly.
QList<std::uint32_t> faultFreeTimes(std::uint32_t writeAddress, bool pastToNow)
{
    Watched b(writeAddress);
    b.receive(pastToNow);
    EXPECT_TRUE(b.runRead());
    return b.tableTimes();
}

constexpr char kContinuesIt[] =
    "The log read stopped: the detector did not answer. \"Receive Log From Device\" continues it.";
constexpr char kInBootloader[] = "The detector is in its bootloader: \"Receive Log From Device\" continues the log "
                                 "read, \"Run Firmware\" starts its application.";

TEST(LogReadFaults, GiveUpMidReadStopsThereAndReceiveContinuesToTheFaultFreeTable)
{
    // The reference table is computed once, before the cases, on its own bench.
    const QList<std::uint32_t> expected = faultFreeTimes(12000, true);
    struct Case {
        const char* name;
        std::function<void(Watched&)> fault;
        std::function<void(Watched&)> heal;
    } cases[] = {
        {"reader errors 0x8E on every read",
         [](Watched& b) {
             // Only frames whose byte 4 is 0x23 fail with 0x8E; every other frame goes through
             // unchanged.
             b.fault = [](const QByteArray& report) {
                 sim::SimReader::Delivery d;
                 if (std::uint8_t(report[4]) == 0x23)
                     d.failWith = 0x8E;
                 return d;
             };
         },
         [](Watched& b) { b.fault = {}; }},
        {"every reply lost",
         [](Watched& b) {
             b.fault = [](const QByteArray&) {
                 sim::SimReader::Delivery d;
                 d.replyLost = true;
                 return d;
             };
         },
         [](Watched& b) { b.fault = {}; }},
        {"tag lifted", [](Watched& b) { b.reader->setTag(nullptr); },
         [](Watched& b) { b.reader->setTag(&b.tag, &b.detector); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Watched b(12000);
        b.receive(true);
        // Waiting for 150 rows puts the fault partway through the walk rather than before it
        // starts.
        ASSERT_TRUE(b.runUntil([&] { return b.page().table().shownRows() >= 10 * 15; }));
        c.fault(b);
        // The read ends, within its bounds, in the state "Stop" leaves.
        ASSERT_TRUE(b.runUntil([&] { return b.stopped(); }, LogRetrieval::kWatchdogMs + 1000));
        EXPECT_TRUE(b.logTexts().contains(kContinuesIt));
        EXPECT_TRUE(redLinesOf(*b.window).contains(kContinuesIt));
        // A read that gives up leaves the window in a bootloader session, not in a log-read
        // operation, and Receive is enabled again.
        EXPECT_EQ(b.window->runningOperation(), OperationKind::BootloaderSession);
        EXPECT_TRUE(b.page().Button50->isEnabled());
        c.heal(b);
        // Even after healing and settling, the detector stays in its bootloader, so the next
        // Receive continues the read rather than starting from the application.
        ASSERT_TRUE(b.settle(10000));
        EXPECT_TRUE(b.detector.bootloaderMode());

        b.receive(true);
        ASSERT_TRUE(b.runRead());
        EXPECT_EQ(b.logTexts().last(), "All Log Received.");
        // An equal table proves the continued read adds no duplicate or missing rows compared with
        // a read that had no fault.
        EXPECT_EQ(b.tableTimes(), expected);
        EXPECT_EQ(b.strays, 0);
        ASSERT_TRUE(b.settle());
        // Once the read is complete, the detector leaves its bootloader and no operation is left
        // running.
        EXPECT_FALSE(b.detector.bootloaderMode());
        EXPECT_FALSE(b.window->operationRunning());
    }
}

TEST(LogReadFaults, SwitchGivingUpLeavesAReadThatContinuesThroughANewSwitch)
{
    Watched b(12000);
    // With this fault the switch never confirms, so the read has to give up on its own within
    // kGiveUpMs.
    b.detector.bootloader().faults.neverIdleMarker = true;
    b.receive(true);
    ASSERT_TRUE(b.runUntil([&] { return b.stopped(); }, BootloaderSwitch::kGiveUpMs + 5000));
    EXPECT_TRUE(b.logTexts().contains(kContinuesIt));
    EXPECT_FALSE(BootloaderSwitch::of(*b.window).idleMarkerSeen());
    // The extra five seconds catch any frame the abandoned switch might still send late.
    b.t.clock.advance(5000);
    EXPECT_EQ(b.strays, 0);
    // No block was requested, because the switch never completed.
    EXPECT_TRUE(b.blocksRequested().isEmpty());

    // Clearing the fault lets the next Receive run a new switch and read the whole log.
    b.detector.bootloader().faults.neverIdleMarker = false;
    b.receive(true);
    ASSERT_TRUE(b.runRead());
    EXPECT_EQ(b.logTexts().last(), "All Log Received.");
    EXPECT_EQ(b.tableTimes(), faultFreeTimes(12000, true));
    EXPECT_EQ(b.strays, 0);
}

TEST(LogReadFaults, NoMemoryReadFrameReachesAnApplicationThatRunsAgain)
{
    // Stopped, then "Run Firmware": the application runs, and a continue
    // must enter the bootloader again before any block frame.
    Watched b(12000);
    b.receive(true);
    ASSERT_TRUE(b.runUntil([&] { return b.page().table().shownRows() >= 3 * 15; }));
    // Button32 stops the read after at least 45 rows, which leaves the bootloader session that Run
    // Firmware can end.
    b.page().Button32->click();
    ASSERT_TRUE(b.settle(5000));
    auto* runFirmware = b.window->page(TMDIChild::PageFirmware)->findChild<QPushButton*>("RunFirmware");
    ASSERT_NE(runFirmware, nullptr);
    EXPECT_TRUE(runFirmware->isEnabled());
    runFirmware->click();
    // The exit ends once a status read finds the bootloader gone.
    ASSERT_TRUE(b.runUntil([&] { return !b.window->operationRunning(); }, 10000));
    EXPECT_FALSE(b.detector.bootloaderMode());

    b.receive(true);
    // The phase is Switching as soon as Receive returns, before any clock step, so no block frame
    // can go out first.
    EXPECT_EQ(b.retrieval().phase(), LogRetrieval::Phase::Switching);
    ASSERT_TRUE(b.runRead());
    EXPECT_EQ(b.strays, 0);
    EXPECT_EQ(b.logTexts().last(), "All Log Received.");
    EXPECT_EQ(b.tableTimes(), faultFreeTimes(12000, true));
}

TEST(LogReadFaults, LateCopyOfAnIdleMarkerReplyConfirmsNoSwitch)
{
    // Every status read's reply comes twice, the copy 1.3 s late; the
    // detector leaves its bootloader once a read is done. A copy from the
    // last switch must not confirm the next one.
    Watched b(12000);
    // Only frames whose bytes 4 and 5 are 0x23 and 0 get two replies, the second 1300 ms after the
    // first.
    b.fault = [](const QByteArray& report) {
        sim::SimReader::Delivery d;
        if (std::uint8_t(report[4]) == 0x23 && std::uint8_t(report[5]) == 0) {
            d.copies = 2;
            d.copyGapMs = 1300;
        }
        return d;
    };
    // Two reads in a row with a settle between them, so the second read needs a switch of its own.
    for (int read = 0; read < 2; ++read) {
        b.receive(true);
        ASSERT_TRUE(b.runRead());
        ASSERT_TRUE(b.settle());
    }
    EXPECT_EQ(b.strays, 0);
    EXPECT_EQ(b.logTexts().filter("All Log Received.").size(), 2);
}

TEST(LogReadOperation, ReceiveDuringAReadSendsNothingAndTheReadGoesOn)
{
    Watched b(12000);
    b.receive(true);
    ASSERT_TRUE(b.runUntil([&] { return b.page().table().shownRows() >= 2 * 15; }));
    // Draining the recorded requests here makes the later check see only what went out after the
    // second Receive.
    b.takeRequests();
    const int before = int(b.blocksRequested().size());
    // The slot is called directly because the button is disabled during Blocks, and a click on it
    // would do nothing.
    b.page().Button50Click();
    EXPECT_EQ(b.retrieval().phase(), LogRetrieval::Phase::Blocks);
    ASSERT_TRUE(b.runRead());
    // The absence of kGetLastLogAddr shows the second press did not restart the read.
    EXPECT_FALSE(commandsOf(b.takeRequests()).contains(cmd::kGetLastLogAddr));
    // The walk went on from where it was, once.
    EXPECT_EQ(b.blocksRequested().mid(before).first(), b.blocksRequested().at(before - 1) + 1);
    EXPECT_EQ(b.tableTimes(), faultFreeTimes(12000, true));
}

TEST(LogReadOperation, PageShowsDuringTheReadAndTheSessionSendNothing)
{
    Watched b(12000);
    b.receive(true);
    ASSERT_TRUE(b.runUntil([&] { return b.page().table().shownRows() >= 2 * 15; }));
    b.takeRequests();
    // Switching through the pages mid-read must leave the walk in Blocks.
    for (int page : {TMDIChild::PageMain, TMDIChild::PageAlarms, TMDIChild::PageSettings, TMDIChild::PageLog})
        b.window->setActivePage(page);
    EXPECT_EQ(b.retrieval().phase(), LogRetrieval::Phase::Blocks);
    ASSERT_TRUE(b.runUntil([&] { return b.page().table().shownRows() >= 5 * 15; }));
    b.page().Button32->click();
    ASSERT_TRUE(b.settle(5000));

    const int from = int(b.logTexts().size());
    b.window->setActivePage(TMDIChild::PageMain);
    // While the detector sits in its bootloader, five seconds on the Main page only log the
    // bootloader hint and send no request.
    b.t.clock.advance(5000);
    EXPECT_TRUE(linesSince(b, from).contains(kInBootloader));
    EXPECT_TRUE(b.takeRequests().isEmpty());
    EXPECT_TRUE(b.detector.bootloaderMode());

    // Continued from the Log page, the read completes; the Main page shown
    // afterwards reads the detector again.
    b.window->setActivePage(TMDIChild::PageLog);
    b.receive(true);
    ASSERT_TRUE(b.runRead());
    EXPECT_EQ(b.logTexts().last(), "All Log Received.");
    ASSERT_TRUE(b.settle());
    b.window->setActivePage(TMDIChild::PageMain);
    ASSERT_TRUE(b.settle());
    // Once the read is done and the detector is back in its application, the Main page polls it
    // again.
    EXPECT_FALSE(b.takeRequests().isEmpty());
    EXPECT_EQ(b.strays, 0);
}

TEST(LogReadOperation, OnlyStopActsDuringTheReadAndOnlyContinueOrLeaveInTheSession)
{
    Watched b(12000);
    auto* runFirmware = b.window->page(TMDIChild::PageFirmware)->findChild<QPushButton*>("RunFirmware");
    ASSERT_NE(runFirmware, nullptr);
    b.receive(true);
    ASSERT_TRUE(b.runUntil([&] { return b.retrieval().phase() == LogRetrieval::Phase::Blocks; }));
    EXPECT_EQ(b.window->runningOperation(), OperationKind::LogRead);
    EXPECT_TRUE(b.page().Button32->isEnabled());
    EXPECT_FALSE(b.page().Button50->isEnabled());
    EXPECT_FALSE(runFirmware->isEnabled());
    // Export stays enabled during the read because it sends nothing to the detector.
    EXPECT_TRUE(b.page().Button25->isEnabled()); // export sends nothing
    // beginOperation refuses to start another operation while the log read holds the window.
    EXPECT_FALSE(b.window->beginOperation(OperationKind::FirmwareTransfer));

    b.page().Button32->click();
    EXPECT_EQ(b.window->runningOperation(), OperationKind::BootloaderSession);
    EXPECT_TRUE(b.page().Button50->isEnabled());
    EXPECT_TRUE(runFirmware->isEnabled());
    // The bootloader session still refuses calibration; only continuing the read or leaving
    // through Run Firmware is enabled.
    EXPECT_FALSE(b.window->beginOperation(OperationKind::Calibration));
}

TEST(LogReadProgress, BarFollowsTheWalkForwardOnlyWithTheRecordCountBeside)
{
    struct Case {
        std::uint32_t writeAddress;
        bool pastToNow;
    } cases[] = {{12000, true}, {12000, false}, {10240, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.writeAddress << " " << c.pastToNow);
        Watched b(c.writeAddress);
        // A wrong CRC repeats a block: the bar must not move for it.
        b.detector.bootloader().faults.crcWrongBlock = 30;
        b.detector.bootloader().faults.crcWrongTimes = 2;
        QList<int> values;
        QObject::connect(b.page().progressBar, &QProgressBar::valueChanged, [&](int v) { values << v; });
        b.receive(c.pastToNow);
        ASSERT_TRUE(b.runRead());
        const QProgressBar& bar = *b.page().progressBar;
        // The maximum is the number of blocks requested minus the two repeats of block 30.
        EXPECT_EQ(bar.maximum(), int(b.blocksRequested().size()) - 2);
        EXPECT_EQ(bar.value(), bar.maximum());
        // Sorted values mean the bar never moved backwards, repeats included.
        EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
        EXPECT_EQ(b.page().recordsLabel->text(),
                  QStringLiteral("%1 records out of 7872").arg(b.page().decoder().NumRecordsLog));
        EXPECT_GT(b.page().decoder().NumRecordsLog, 0);
    }
}

TEST(LogReadExport, LayoutChosenAgainOrChartClearedKeepsEveryRowInTheFile)
{
    struct Case {
        const char* name;
        std::function<void(LogBench&)> after;
    } cases[] = {
        {"Type Log retyped, focus lost",
         [](LogBench& b) {
             b.page().typeLogEdit->setText("3");
             b.page().SelectLogFormatFromDB();
         }},
        {"Clear Chart", [](LogBench& b) { b.page().Button17Click(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This write address lies 20 blocks past 10240, and the read runs from now to the past.
        LogBench b({.writeAddress = 10240 + 20 * logblk::PageLog});
        b.receive(false);
        ASSERT_TRUE(b.runRead());
        const int rows = b.page().table().shownRows();
        ASSERT_GT(rows, 0);
        c.after(b);
        // Neither action may drop rows from the table.
        EXPECT_EQ(b.page().table().shownRows(), rows);
        const QString file = b.t.dir.filePath("log");
        // The prompt answers with a name that has no extension, and the export appends ".csv".
        b.t.prompts.fileNames = {file};
        b.page().Button25Click();
        QFile f(file + ".csv");
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = f.readAll().split('\n');
        // The header, one line per row, and the empty tail after the last break.
        EXPECT_EQ(lines.size(), rows + 2);
        EXPECT_EQ(b.logTexts().last(), "Save Log To csv.");
    }
}

} // namespace
} // namespace zt::test
