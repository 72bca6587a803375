/*
 * Drives whole log reads through LogBench, a simulated detector with its bootloader and its data
 * log. The tests check the order in which blocks are requested, the operation-log lines, the table
 * and chart rows, and that the application is running again at the end. Reading starts with
 * receive(direction), and runRead, runUntil or settle then advance the virtual clock until a
 * condition holds. Faults set on the simulated bootloader cover CRC mismatches, unanswered reads
 * and a switch that never shows its marker. A final test covers the prompt, the wait and the reset
 * write address of Clear Log.
 */
#include "LogBench.h"

#include "bootloader/BootloaderSwitch.h"
#include "nfc/MailboxExchange.h"

#include <QProgressBar>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace zt::test {
namespace {

TEST(LogRead, WalkOrdersEndWithAllLogReceivedAndTheApplicationRunning)
{
    // Each case pairs a write address and a walk direction with the exact block requests the read
    // must make. For 12000 past to now the read climbs from 26 to 545 and then wraps to 21 … 25.
    struct Case {
        std::uint32_t writeAddress;
        bool pastToNow;
        QList<int> blocks;
    } cases[] = {
        {10240, true, range(22, 545)},
        {12000, true, range(26, 545) + range(21, 25)},
        {12000, false, range(24, 21) + range(545, 25)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.writeAddress << (c.pastToNow ? " past to now" : " now to past"));
        LogBench b({.writeAddress = c.writeAddress});
        // receive(true) walks past to now and receive(false) walks now to past, as the
        // SCOPED_TRACE text labels them.
        b.receive(c.pastToNow);
        ASSERT_TRUE(b.runRead());
        EXPECT_EQ(b.blocksRequested(), c.blocks);
        const QStringList log = b.logTexts();
        EXPECT_TRUE(log.contains("Start Get Log..."));
        EXPECT_TRUE(log.contains("Bootloader switched."));
        EXPECT_EQ(log.last(), "All Log Received.");
        // After the last block the application is restarted; settle waits until that is done
        // before the detector's mode and its last block-0 word are checked.
        EXPECT_TRUE(b.settle());
        EXPECT_FALSE(b.detector.bootloaderMode());
        EXPECT_EQ(b.detector.block0Words().last().toHex(), "55880000");
        // Every block shown: 15 rows each, block 545 one fewer.
        const int rows = 15 * int(c.blocks.size()) - (c.blocks.contains(545) ? 4 : 0);
        EXPECT_EQ(b.page().table().shownRows(), rows);
        EXPECT_EQ(b.page().chart().pointCount(0), rows);
        // FlagStartGetLog back at 0 and busy() false mean the window accepts a new command.
        EXPECT_EQ(b.window->FlagStartGetLog, 0);
        EXPECT_FALSE(b.window->busy());
    }
}

} // namespace
} // namespace zt::test

namespace zt::test {
namespace {

TEST(LogRead, StopLeavesTheBootloaderAndReceiveContinuesAtTheNextBlock)
{
    LogBench b({.writeAddress = 12000});
    b.receive(true);
    // Runs until four blocks, 4 × 15 rows, are on the page, so the stop lands in the middle of the
    // walk.
    ASSERT_TRUE(b.runUntil([&] { return b.page().table().shownRows() == 4 * 15; }));
    const int next = b.retrieval().CounterBlocksLog;
    EXPECT_EQ(next, 30); // blocks 26 … 29 shown, 30 asked for
    const int before = int(b.log().size());
    // Button32 is the stop button here; the first line it logs must be "Stop Get Log.".
    b.page().Button32->click();
    EXPECT_EQ(linesSince(b, before).first(), "Stop Get Log.");
    // After the stop the detector stays in the bootloader, so a later receive can go on without
    // switching again.
    EXPECT_TRUE(b.settle(5000));
    // Counts the requests made before the resume, so the later checks can look only at the
    // requests that follow them.
    const int asked = int(b.blocksRequested().size());
    EXPECT_TRUE(b.detector.bootloaderMode());
    EXPECT_FALSE(b.window->busy());

    // A second receive in the same direction continues the walk instead of restarting it; the log
    // says "Continue Get Log..".
    b.receive(true);
    EXPECT_EQ(b.logTexts().last(), "Continue Get Log..");
    // The rows read before the stop stay; the numbering goes on after them.
    EXPECT_EQ(b.page().chart().pointCount(0), 4 * 15);
    // The first block asked for after the resume must be the one that was pending when the stop
    // came.
    ASSERT_TRUE(b.runUntil([&] { return b.retrieval().CounterBlocksLog == next + 1; }));
    EXPECT_EQ(b.blocksRequested().mid(asked).first(), next);
    EXPECT_EQ(b.page().table().cellText(0, 0), "1");
    EXPECT_EQ(b.page().table().cellText(4 * 15, 0), QString::number(4 * 15 + 1));
    EXPECT_EQ(b.page().chart().pointCount(0), 5 * 15);
    ASSERT_TRUE(b.runRead());
    EXPECT_EQ(b.logTexts().last(), "All Log Received.");
    const QList<int> all = b.blocksRequested();
    EXPECT_EQ(all.last(), 25);
    // Block `next` may already have been requested before the stop; either way it is asked for
    // once more after the resume.
    EXPECT_EQ(all.count(next), 1 + (all.mid(0, asked).contains(next) ? 1 : 0));
}

TEST(LogRead, CrcMismatchIsRequestedAgainThenSkippedWithARedLine)
{
    struct Case {
        // -1 is paired with four requests and a skip, whereas 1 is paired with a single repeat
        // that is then answered correctly.
        int times;      // wrong CRC answers for block 30
        int requests;   // requests of block 30
        bool skipped;
    } cases[] = {{1, 2, false}, {-1, 4, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.times);
        LogBench b({.writeAddress = 12000});
        b.detector.bootloader().faults.crcWrongBlock = 30;
        b.detector.bootloader().faults.crcWrongTimes = c.times;
        b.receive(true);
        // Waits until the counter reaches 32, so block 31 has been dealt with and the outcome for
        // block 30 is settled before the stop.
        ASSERT_TRUE(b.runUntil([&] { return b.retrieval().CounterBlocksLog == 32; }));
        b.page().Button32->click();
        const QList<int> blocks = b.blocksRequested();
        // With one wrong answer block 30 is requested twice. In the skipped case it is requested
        // four times, and the walk then moves on to 31 exactly once.
        EXPECT_EQ(blocks.count(30), c.requests);
        EXPECT_EQ(blocks.count(31), 1);
        const bool redLine = b.logTexts().contains("Block 30: the CRC does not match. The block is skipped.");
        EXPECT_EQ(redLine, c.skipped);
        // Blocks 26 … 31: the skipped one shows nothing.
        EXPECT_EQ(b.page().table().shownRows(), (c.skipped ? 5 : 6) * 15);
    }
}

TEST(LogRead, FirstBlockWithAWrongCrcIsRequestedAgainLikeAnyOther)
{
    struct Case {
        int times;     // wrong CRC answers for block 26, the first
        int requests;  // requests of block 26
        bool skipped;
    } cases[] = {{1, 2, false}, {-1, 4, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.times);
        LogBench b({.writeAddress = 12000});
        b.detector.bootloader().faults.crcWrongBlock = 26;
        b.detector.bootloader().faults.crcWrongTimes = c.times;
        b.receive(true);
        ASSERT_TRUE(b.runUntil([&] { return b.retrieval().CounterBlocksLog == 28; }));
        b.page().Button32->click();
        EXPECT_EQ(b.blocksRequested().count(26), c.requests);
        EXPECT_EQ(b.blocksRequested().last(), 27);
        EXPECT_EQ(b.logTexts().contains("Block 26: the CRC does not match. The block is skipped."), c.skipped);
    }
}

TEST(LogRead, WriteAddressOutsideTheRingReadsItOnceWithARedLine)
{
    // 5000 lies below the ring. The walk then ignores the write address and reads the whole ring
    // once, here from 545 down to 21.
    LogBench b({.writeAddress = 5000});
    b.receive(false);
    ASSERT_TRUE(b.runRead());
    EXPECT_TRUE(b.logTexts().contains("Log write address 5000 lies outside the data log: the whole log is read."));
    EXPECT_EQ(b.blocksRequested(), range(545, 21));
    EXPECT_EQ(b.logTexts().last(), "All Log Received.");
}

TEST(LogRead, MissingMarkerIsReadAgainAndTheRequestWrittenAgain)
{
    LogBench b({.writeAddress = 12000});
    // One read goes unanswered, which forces the marker retry path before the request is written
    // again.
    b.detector.bootloader().faults.unansweredReads = 1;
    b.receive(true);
    ASSERT_TRUE(b.runUntil([&] { return b.page().table().shownRows() == 15; }));
    b.page().Button32->click();
    // The first frame was never answered: three marker failures, then the
    // same block written again and answered.
    EXPECT_EQ(b.blocksRequested().mid(0, 2), (QList<int>{26, 26}));
    // The request counter is back at 0 once the block has been answered.
    EXPECT_EQ(b.window->exchange().CounterSendReqLog, 0);
}

TEST(LogRead, SwitchThatNeverShowsTheMarkerStopsAfterFifteenPasses)
{
    LogBench b({.writeAddress = 12000});
    // The marker never appears. The switch is retried kMaxPasses times on the virtual clock, which
    // the window of 29 to 34 seconds puts at about two seconds per pass.
    b.detector.bootloader().faults.neverIdleMarker = true;
    const std::int64_t start = b.t.clock.nowMs();
    b.receive(true);
    ASSERT_TRUE(b.runUntil([&] { return !b.retrieval().running(); }, 120000));
    const std::int64_t took = b.t.clock.nowMs() - start;
    EXPECT_GE(took, 29000);
    EXPECT_LE(took, 34000);
    EXPECT_EQ(BootloaderSwitch::of(*b.window).passes(), BootloaderSwitch::kMaxPasses);
    EXPECT_TRUE(b.logTexts().contains("The detector did not switch to the bootloader (15 attempts). Stop."));
    int switchWords = 0;
    for (const QByteArray& w : b.detector.block0Words())
        switchWords += w.toHex() == "66990000";
    // One switch word is written on the first pass and two on each later pass: with 15 passes that
    // is 1 + 2 × 14 = 29.
    EXPECT_EQ(switchWords, 1 + 2 * (BootloaderSwitch::kMaxPasses - 1));
    // The link is resumed exactly once after giving up, and the window is left idle with its page
    // controls enabled.
    EXPECT_EQ(b.link.resumed, 1);
    EXPECT_FALSE(b.window->busy());
    EXPECT_EQ(b.window->FlagStartGetLog, 0);
    EXPECT_TRUE(b.window->pageControl()->isEnabled());
    // Nothing goes on: no more words, and the window takes a new command.
    const qsizetype frames = b.reader->received().size();
    // Ten more seconds bring no new frames, which shows that no timer is still running the switch.
    b.t.clock.advance(10000);
    EXPECT_EQ(b.reader->received().size(), frames);
    // With the fault removed, a new receive gets as far as the Blocks phase, so giving up left no
    // state behind that blocks a later read.
    b.detector.bootloader().faults.neverIdleMarker = false;
    b.receive(true);
    ASSERT_TRUE(b.runUntil([&] { return b.retrieval().phase() == LogRetrieval::Phase::Blocks; }, 60000));
}

TEST(LogRead, ClearLogAsksThenErasesAndWaits)
{
    LogBench b;
    b.takeRequests();
    // The first prompt is declined and the second accepted, so one click must send nothing and the
    // other must erase.
    b.t.prompts.answers = {false, true};
    b.page().Button19->click();
    EXPECT_TRUE(b.takeRequests().isEmpty());
    b.page().Button19->click();
    EXPECT_EQ(b.t.prompts.questions().last(), "Do you really want to clear log?");
    EXPECT_EQ(b.logTexts().last(), "Clear Log. Wait 45 seconds, please.");
    const std::int64_t start = b.t.clock.nowMs();
    ASSERT_TRUE(b.settle(120000));
    // The "Wait 45 seconds" line is backed by the clock: settling takes at least 45 000 ms of
    // virtual time.
    EXPECT_GE(b.t.clock.nowMs() - start, 45000);
    // Only command 19 reaches the detector, and its data log's write address returns to
    // DefStartaddrLog.
    EXPECT_EQ(commandsOf(b.takeRequests()), QList<int>{19});
    EXPECT_EQ(b.logTexts().last(), "Complete.");
    EXPECT_EQ(b.detector.dataLog().writeAddress(), logblk::DefStartaddrLog);
    // User mode has no "Clear Log".
    LogBench user({.window = {.manufacturing = false}});
    EXPECT_TRUE(user.page().Button19->isHidden());
}

} // namespace
} // namespace zt::test
