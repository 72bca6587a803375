/*
 * Checks how the main window and the device windows share simulated HID readers. Once a window has
 * opened a row's reader, discovery and tag polling leave it alone until the window gives it up,
 * and the window's next command takes it back. Each test plugs tagged detectors into
 * OwnershipBench, starts the form and waits for the rows to read kFound. It then opens windows by
 * selecting cells, clicks their buttons and advances the simulated clock while it injects faults
 * or foreign HID devices. The checks read the frames each reader received after a mark, the window
 * logs, and the form's ownership, poll and discovery state.
 */
#include "MainFormBench.h"

#include "bootloader/FirmwarePage.h"
#include "bootloader/FirmwareProgrammer.h"
#include "device/MainPage.h"
#include "logs/LogPage.h"
#include "logs/LogRetrieval.h"
#include "device/TMDIChild.h"
#include "nfc/MailboxExchange.h"
#include "sim/SimDetectorFirmware.h"
#include "support/DeviceBench.h"

#include <QFile>
#include <QMdiSubWindow>
#include <QPushButton>

#include <gtest/gtest.h>

namespace zt::test {
namespace {

// Exact text of a row whose reader answered with a detector. A row that shows only "Reader
// connected" does not match, so rowsFound keeps waiting.
const QString kFound = QStringLiteral("Reader connected; Device found");

// Readers with detectors that answer the device window's commands.
struct OwnershipBench : MainFormBench {
    // A deque never moves its existing elements on emplace_back, so the firmware pointer that
    // plugDetector hands to a reader stays valid as more detectors are plugged.
    std::deque<sim::SimDetectorFirmware> firmware;

    // Manufacturing mode: a window's opening reads stop at the settings table.
    OwnershipBench() : MainFormBench(1, true) {}
    // Members are destroyed after this body runs, so firmware still exists while the form and any
    // windows queued for deletion are torn down here.
    ~OwnershipBench()
    {
        // The windows go before the detectors their readers hold.
        form.reset();
        processDeletes();
    }

    // Plugs a reader whose tag UID is built from serial and whose firmware runs on the bench
    // clock. Pointers to the newest tag and firmware go to the reader, so neither container may
    // move elements. Rows follow plug order: the first detector plugged is row 1 and firmware[0].
    sim::SimReader& plugDetector(std::uint32_t serial, bool bootloader = false)
    {
        sim::SimReader& r = t.hid.plugReader(false);
        tags.emplace_back();
        tags.back().setUid(sim::SimTag::stUid(serial));
        firmware.emplace_back(t.clock);
        firmware.back().setBootloaderMode(bootloader);
        r.setTag(&tags.back(), &firmware.back());
        return r;
    }

    // Runs the clock until column 1 of every listed row reads kFound, and returns false if limitMs
    // of simulated time passes first. An empty list satisfies the predicate at once.
    bool rowsFound(std::initializer_list<int> rows, std::int64_t limitMs = 3000)
    {
        return t.clock.runUntil(
            [&] {
                for (int row : rows)
                    if (form->cellText(1, row) != kFound)
                        return false;
                return true;
            },
            limitMs);
    }

    // Selecting a cell in column 1 is what opens the window. The window is then looked up by the
    // row's reader, so a reader with instance id 3 gives "Device3". nullptr means no window was
    // made.
    TMDIChild* open(int row)
    {
        form->StringGrid1SelectCell(1, row);
        return form->findDeviceWindow(QStringLiteral("Device%1").arg(form->rowReader(row)));
    }

    // Both conditions are needed: a window can be not busy while Timer4 is still due to fire.
    static bool idle(const TMDIChild* w) { return !w->busy() && !w->exchange().Timer4().isActive(); }

    // Also waits for the HID layer to have no pending replies, so a reply still in flight cannot
    // land after the test moves on. The default allows 60 s of simulated time.
    bool settle(const TMDIChild* w, std::int64_t limitMs = 60000)
    {
        return t.clock.runUntil([&] { return idle(w) && t.hid.pendingReplies() == 0; }, limitMs);
    }
};

// Frames of discovery and tag polling among `frames`.
QStringList mainWindowFrames(const QList<QByteArray>& frames)
{
    // Keeps only the frames that discovery and tag polling send, named in the order received. Any
    // entry left after a window took a reader means the main window probed that reader.
    const QList<QByteArray> mine{kBoardBC, kBoardB2, kBoardBD, kEcho, kFieldOn, kSystemInformation};
    QStringList out;
    for (const QByteArray& f : frames)
        if (mine.contains(f))
            out << frameName(f);
    return out;
}

// ---- device changes leave the windows' readers alone ---------------------------------

TEST(ReaderOwnership, DeviceChangeLeavesAReaderMidExchangeToItsWindow)
{
    OwnershipBench b;
    sim::SimReader& r1 = b.plugDetector(1);
    sim::SimReader& r2 = b.plugDetector(2);
    b.start();
    ASSERT_TRUE(b.rowsFound({1, 2}));
    TMDIChild* w = b.open(1);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(b.settle(w));

    // After 300 ms the refresh request is still being written, so the window is busy when the
    // foreign device arrives.
    w->mainPage().refreshButton->click();
    b.advance(300); // the request is being written
    ASSERT_TRUE(w->busy());
    // Number of frames reader 1 had received before the device change. Later checks look only at
    // the frames after this mark.
    const int mark = int(r1.received().size());
    // A HID device that is not a reader still triggers discovery, while reader 1 is in the middle
    // of an exchange.
    b.t.hid.plugForeignDevice(0x046D, 0xC52B); // a mouse

    ASSERT_TRUE(b.settle(w));
    EXPECT_EQ(mainWindowFrames(r1.received().mid(mark)), QStringList{}) << "the window's reader is not probed";
    EXPECT_TRUE(redLinesOf(*w).isEmpty()) << logTextsOf(*w).join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(logTextsOf(*w).last(), QStringLiteral("Complete."));
    // Discovery went over the free reader and ended in tag polling.
    ASSERT_TRUE(b.runDiscovery());
    // The first five frames reader 2 ever received are the discovery and field-on sequence that
    // the free reader goes through.
    EXPECT_EQ(frameNames(r2.received()).mid(0, 5), (QStringList{"BC", "B2", "BD", "echo", "on"}));
    // The owned reader still counts as a reader even though discovery did not probe it.
    EXPECT_EQ(b.form->readerCount(), 2);
    EXPECT_EQ(b.form->rowReader(1), r1.instanceId());
    EXPECT_EQ(b.form->cellText(1, 1), kFound) << "the owned row keeps its text";
    EXPECT_TRUE(b.form->ownedByWindow(r1.instanceId()));
    EXPECT_TRUE(b.rowsFound({2}));

    // The window keeps working on its reader.
    w->mainPage().blinkButton->click();
    ASSERT_TRUE(b.settle(w));
    EXPECT_EQ(logTextsOf(*w).last(), QStringLiteral("Complete."));
    EXPECT_EQ(mainWindowFrames(r1.received().mid(mark)), QStringList{});
}

TEST(ReaderOwnership, DiscoveryEndsWhateverTheListHolds)
{
    // Each case names the readers plugged and the rows whose windows are open when a foreign
    // device forces discovery. Between them, the cases cover the owned reader being alone, first,
    // last, or every reader.
    struct Case {
        const char* name;
        int readers;
        QList<int> opened; // rows with a device window
    } cases[] = {
        {"the only reader is a window's", 1, {1}},
        {"both readers are windows'", 2, {1, 2}},
        {"the first of two is a window's", 2, {1}},
        {"the last of two is a window's", 2, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OwnershipBench b;
        QList<sim::SimReader*> readers;
        for (int i = 0; i < c.readers; ++i)
            readers << &b.plugDetector(std::uint32_t(i + 1));
        b.start();
        // The rows to wait for follow the reader count: one reader gives row 1 only.
        ASSERT_TRUE(b.rowsFound(c.readers == 1 ? std::initializer_list<int>{1} : std::initializer_list<int>{1, 2}));
        for (int row : c.opened) {
            TMDIChild* w = b.open(row);
            ASSERT_NE(w, nullptr);
            ASSERT_TRUE(b.settle(w));
        }
        b.t.hid.plugForeignDevice(0x1234, 0x5678);
        // Discovery must end within 3 s of simulated time whatever mix of owned and free readers
        // it meets. The extra 500 ms then lets tag polling run.
        ASSERT_TRUE(b.runDiscovery(3000));
        b.advance(500);
        for (int row : c.opened) {
            // Rows map to readers by plug order, so row n is readers[n - 1].
            const sim::SimReader* r = readers[row - 1];
            EXPECT_EQ(b.form->cellText(1, row), kFound);
            EXPECT_TRUE(b.form->ownedByWindow(r->instanceId()));
        }
        // Only free readers are probed and polled.
        for (int i = 0; i < c.readers; ++i) {
            if (c.opened.contains(i + 1))
                continue;
            EXPECT_EQ(b.form->cellText(1, i + 1), kFound);
        }
    }
}

// ---- tag polling after a give-up -----------------------------------------------------

TEST(ReaderOwnership, TwoWindowsOneGivingUpWhileTheOtherWorksThroughADeviceChange)
{
    OwnershipBench b;
    sim::SimReader& r1 = b.plugDetector(1);
    sim::SimReader& r2 = b.plugDetector(2);
    b.start();
    ASSERT_TRUE(b.rowsFound({1, 2}));
    TMDIChild* w1 = b.open(1);
    TMDIChild* w2 = b.open(2);
    ASSERT_TRUE(w1 && w2);
    ASSERT_TRUE(b.settle(w1));
    ASSERT_TRUE(b.settle(w2));
    const int mark1 = int(r1.received().size());
    const int mark2 = int(r2.received().size());
    // Window 2's log length before the loop, so the later check covers only the lines the loop
    // added.
    const int w2Lines = int(logTextsOf(*w2).size());

    // Window 1's detector stops answering; window 2 keeps working.
    b.firmware[0].faults.neverReady = true;
    w1->mainPage().refreshButton->click();
    int completed = 0;
    bool arrived = false;
    // Each time window 2 goes idle, the predicate counts a "Complete." and clicks blink again.
    // After three completions, and only while both windows are busy, it plugs a mouse once. The
    // loop ends when window 1 is idle and has logged "Stop read.", within 120 s.
    const bool gaveUp = b.t.clock.runUntil(
        [&] {
            if (OwnershipBench::idle(w2)) {
                if (logTextsOf(*w2).last() == QStringLiteral("Complete."))
                    ++completed;
                w2->mainPage().blinkButton->click();
            }
            // A HID device arrives while both windows are exchanging.
            if (!arrived && completed == 3 && w1->busy() && w2->busy()) {
                arrived = true;
                b.t.hid.plugForeignDevice(0x046D, 0xC52B);
            }
            return !w1->busy() && logTextsOf(*w1).contains(QStringLiteral("Stop read."));
        },
        120000);
    ASSERT_TRUE(gaveUp);
    ASSERT_TRUE(arrived);
    // Five or more completions mean window 2 kept finishing exchanges both before and after the
    // device change.
    EXPECT_GE(completed, 5);
    ASSERT_TRUE(b.settle(w2));

    // Window 1 gave up cleanly, with nothing of the main window in its exchange.
    EXPECT_EQ(redLinesOf(*w1).filter(QStringLiteral("NFC Chip")), QStringList{});
    // The last two red lines must be the give-up pair. Together with the empty "NFC Chip" filter
    // above, this shows that no poll reply reached window 1's exchange.
    EXPECT_EQ(redLinesOf(*w1).mid(redLinesOf(*w1).size() - 2),
              (QStringList{QStringLiteral("Device not respond!"), QStringLiteral("Stop read.")}));
    // Window 2's exchanges all completed.
    for (const QString& l : logTextsOf(*w2).mid(w2Lines))
        EXPECT_TRUE(l == QStringLiteral("Blink..") || l == QStringLiteral("Complete.")) << l.toStdString();
    EXPECT_EQ(mainWindowFrames(r2.received().mid(mark2)), QStringList{}) << "reader 2 stays window 2's";
    EXPECT_TRUE(b.form->ownedByWindow(r2.instanceId()));

    // Tag polling resumed on reader 1 only, and found its detector again.
    EXPECT_FALSE(b.form->ownedByWindow(r1.instanceId()));
    EXPECT_TRUE(b.rowsFound({1}));
    EXPECT_TRUE(mainWindowFrames(r1.received().mid(mark1)).contains(QStringLiteral("info")));
    b.advance(2000);
    EXPECT_EQ(mainWindowFrames(r2.received().mid(mark2)), QStringList{});
    // Discovery started by the mouse has finished; its timer is not left running.
    EXPECT_FALSE(b.form->discoveryTimer().isActive());

    // Window 1 takes its reader back with its next command.
    b.firmware[0].faults.neverReady = false;
    w1->mainPage().blinkButton->click();
    // The command takes ownership at the click itself: this check runs before the clock advances.
    EXPECT_TRUE(b.form->ownedByWindow(r1.instanceId()));
    ASSERT_TRUE(b.settle(w1));
    EXPECT_EQ(logTextsOf(*w1).last(), QStringLiteral("Complete."));
}

TEST(ReaderOwnership, ResumedPollingAsksOnlyFreeReaders)
{
    OwnershipBench b;
    sim::SimReader& r1 = b.plugDetector(1);
    sim::SimReader& r2 = b.plugDetector(2);
    b.start();
    ASSERT_TRUE(b.rowsFound({1, 2}));
    TMDIChild* w1 = b.open(1);
    TMDIChild* w2 = b.open(2);
    ASSERT_TRUE(b.settle(w1));
    ASSERT_TRUE(b.settle(w2));
    // Reader 1 loses its detector: polling finds nothing and goes on.
    r1.setTag(nullptr);
    w1->mainPage().blinkButton->click();
    ASSERT_TRUE(b.t.clock.runUntil([&] { return b.form->resumePolling(); }, 60000));
    const int mark2 = int(r2.received().size());
    b.advance(3000);
    // With no tag to stop it, polling keeps asking reader 1. Twenty "info" reads since start is
    // the lower bound, and reader 2, still owned, gets none in these 3 s.
    EXPECT_GE(mainWindowFrames(r1.received()).count(QStringLiteral("info")), 20);
    EXPECT_EQ(mainWindowFrames(r2.received().mid(mark2)), QStringList{});
    EXPECT_TRUE(b.form->pollTimer().isActive());

    // Window 2 still works, and polling is alive all along.
    w2->mainPage().blinkButton->click();
    ASSERT_TRUE(b.settle(w2));
    EXPECT_EQ(logTextsOf(*w2).last(), QStringLiteral("Complete."));
    // Polling goes on after window 2's exchange completes: more "info" reads arrive within 500 ms.
    const int polls = int(mainWindowFrames(r1.received()).count(QStringLiteral("info")));
    b.advance(500);
    EXPECT_GT(mainWindowFrames(r1.received()).count(QStringLiteral("info")), polls);
}

// ---- replies of a previous owner -----------------------------------------------------

TEST(ReaderOwnership, WindowStartDropsAPollReplyInFlight)
{
    OwnershipBench b;
    // A detector in bootloader mode makes the window open on the firmware page, where it logs
    // "Bootloader switched.".
    sim::SimReader& r = b.plugDetector(1, /*bootloader=*/true);
    b.start();
    ASSERT_TRUE(b.rowsFound({1}));
    // Click just after a system information read went out.
    ASSERT_TRUE(b.t.clock.runUntil([&] { return !b.form->pollAnswered(); }, 1000));
    TMDIChild* w = b.open(1);
    ASSERT_NE(w, nullptr);
    // Opening the window marks the outstanding read answered, so its late reply is dropped instead
    // of reaching the window.
    EXPECT_TRUE(b.form->pollAnswered()) << "the outstanding read is given up";
    ASSERT_TRUE(b.settle(w, 5000));
    EXPECT_EQ(w->activePage(), int(TMDIChild::PageFirmware));
    EXPECT_TRUE(logTextsOf(*w).contains(QStringLiteral("Bootloader switched.")));
    EXPECT_TRUE(b.form->ownedByWindow(r.instanceId()));
}

TEST(ReaderOwnership, SilentReaderAtWindowStartIsReportedAndGivenBack)
{
    OwnershipBench b;
    sim::SimReader& r = b.plugDetector(1);
    b.start();
    ASSERT_TRUE(b.rowsFound({1}));
    // Waits until no poll is outstanding, so the silent reader only ever sees the window's own
    // first request.
    ASSERT_TRUE(b.t.clock.runUntil([&] { return b.form->pollAnswered(); }, 1000));
    r.faults.noReply = true;
    TMDIChild* w = b.open(1);
    ASSERT_NE(w, nullptr);
    // The window's timeout lies between 1990 and 2010 ms after opening. At 1990 ms there is still
    // no report and the window still owns the reader; 20 ms later the report is there and the
    // reader has been released.
    b.advance(1990);
    EXPECT_TRUE(redLinesOf(*w).isEmpty());
    EXPECT_TRUE(b.form->ownedByWindow(r.instanceId()));
    b.advance(20);
    EXPECT_EQ(redLinesOf(*w), QStringList{QStringLiteral("NFC Chip does not respond!")});
    EXPECT_FALSE(b.form->ownedByWindow(r.instanceId()));
    // The released row drops back to "Reader connected" and tag polling restarts on it.
    EXPECT_EQ(b.form->cellText(1, 1), QStringLiteral("Reader connected"));
    EXPECT_TRUE(b.form->pollTimer().isActive());

    // The reader answers again: polling finds the detector, and the
    // window's next command takes the reader back and completes.
    r.faults.noReply = false;
    EXPECT_TRUE(b.rowsFound({1}));
    w->mainPage().refreshButton->click();
    EXPECT_TRUE(b.form->ownedByWindow(r.instanceId()));
    ASSERT_TRUE(b.settle(w));
    EXPECT_TRUE(logTextsOf(*w).contains(QStringLiteral("Complete.")));
}

TEST(ReaderOwnership, ReplyAfterAWindowClosesDoesNotRelabelAnotherRow)
{
    OwnershipBench b;
    b.plugDetector(1);
    sim::SimReader& r2 = b.plugDetector(2);
    b.start();
    ASSERT_TRUE(b.rowsFound({1, 2}));
    TMDIChild* w = b.open(2);
    ASSERT_TRUE(b.settle(w));

    // A 300 ms read latency lets the window close while its refresh reply is still on the way.
    r2.readLatencyMs = 300;
    w->mainPage().refreshButton->click();
    // Waits, up to 10 s, for the point where the refresh has a reply outstanding.
    ASSERT_TRUE(b.t.clock.runUntil(
        [&] { return w->exchange().FlagStateOnOff == 4 && w->exchange().waitingForReply(); }, 10000));
    // Closing the MDI subwindow and processing deferred deletes destroys the window before that
    // reply arrives.
    qobject_cast<QMdiSubWindow*>(w->parentWidget())->close();
    MainFormBench::processDeletes();
    ASSERT_TRUE(b.form->deviceWindows().isEmpty());

    b.advance(1000);
    // The reply that arrives after the window is gone must relabel neither row.
    EXPECT_EQ(b.form->cellText(1, 1), kFound);
    EXPECT_EQ(b.form->cellText(1, 2), kFound);
}

TEST(ReaderOwnership, WindowCanBeReopenedAfterAGiveUp)
{
    OwnershipBench b;
    sim::SimReader& r = b.plugDetector(1);
    b.start();
    ASSERT_TRUE(b.rowsFound({1}));
    TMDIChild* w = b.open(1);
    ASSERT_TRUE(b.settle(w));

    b.firmware[0].faults.neverReady = true;
    w->mainPage().refreshButton->click();
    // The window gives up and polling resumes. The fault is then cleared, so the window's next
    // command can succeed.
    ASSERT_TRUE(b.t.clock.runUntil([&] { return b.form->resumePolling(); }, 60000));
    b.firmware[0].faults.neverReady = false;
    // The user's next command while a resumed poll is outstanding.
    ASSERT_TRUE(b.t.clock.runUntil([&] { return !b.form->pollAnswered(); }, 1000));
    w->mainPage().blinkButton->click();
    // The blink sent while a resumed poll is outstanding marks that poll answered and takes the
    // reader back in the same click.
    EXPECT_TRUE(b.form->pollAnswered());
    EXPECT_TRUE(b.form->ownedByWindow(r.instanceId()));
    ASSERT_TRUE(b.settle(w));
    EXPECT_EQ(logTextsOf(*w).last(), QStringLiteral("Complete."));

    qobject_cast<QMdiSubWindow*>(w->parentWidget())->close();
    MainFormBench::processDeletes();
    // After the window closes, polling must find the row again within 2 s. The message dumps the
    // state needed to tell why it did not.
    ASSERT_TRUE(b.rowsFound({1}, 2000)) << b.form->cellText(1, 1).toStdString() << " poll " << b.form->pollTimer().isActive() << " answered " << b.form->pollAnswered() << " owned " << b.form->ownedByWindow(r.instanceId()) << " handler " << b.t.hid.hasInputHandler(r.instanceId());
    EXPECT_NE(b.open(1), nullptr);
}

TEST(ReaderOwnership, ClosedWindowsReaderIsPolledAgainWhenItsRowLostTheDetector)
{
    // Resumed polling stops at the first tag it sees, on any reader: the
    // reader of the window that gave up may not have been asked by then.
    OwnershipBench b;
    sim::SimReader& r1 = b.plugDetector(1);
    b.plugDetector(2);
    b.start();
    ASSERT_TRUE(b.rowsFound({1, 2}));
    TMDIChild* w = b.open(1);
    ASSERT_TRUE(b.settle(w));
    // A silent reader makes the blink give up and hands reader 1 to resumed polling.
    r1.faults.noReply = true;
    w->mainPage().blinkButton->click();
    ASSERT_TRUE(b.t.clock.runUntil([&] { return b.form->resumePolling(); }, 60000));
    r1.faults.noReply = false;
    w->mainPage().blinkButton->click(); // takes it back
    ASSERT_TRUE(b.settle(w));
    // Polling stops once it has found reader 2's tag. Row 1 was taken back before polling reached
    // it, so it still reads "Reader connected".
    ASSERT_TRUE(b.t.clock.runUntil([&] { return !b.form->pollTimer().isActive(); }, 3000));
    ASSERT_EQ(b.form->cellText(1, 1), QStringLiteral("Reader connected"));

    qobject_cast<QMdiSubWindow*>(w->parentWidget())->close();
    MainFormBench::processDeletes();
    // Closing the window must poll reader 1 again, or its row would keep lacking the detector.
    ASSERT_TRUE(b.rowsFound({1}, 2000));
    EXPECT_NE(b.open(1), nullptr);
}

// ---- bootloader work writes outside a request and takes the reader back too ------

TEST(ReaderOwnership, BootloaderWorkTakesBackAReaderGivenToTagPolling)
{
    // Three kinds of bootloader work, each run on a fresh bench: programming, running the
    // firmware, and continuing a log read.
    enum class Work { ProgramFirmware, RunFirmware, ContinueLogRead };
    for (const Work work : {Work::ProgramFirmware, Work::RunFirmware, Work::ContinueLogRead}) {
        SCOPED_TRACE(int(work));
        OwnershipBench b;
        sim::SimReader& r = b.plugDetector(1);
        b.start();
        ASSERT_TRUE(b.rowsFound({1}));
        TMDIChild* w = b.open(1);
        ASSERT_TRUE(w && b.settle(w));
        // The log page's retrieval object and the window's programmer are reached directly to
        // start the work without dialogs.
        LogRetrieval& log = static_cast<LogPage*>(w->page(TMDIChild::PageLog))->retrieval();
        FirmwareProgrammer* programmer = w->findChild<FirmwareProgrammer*>();
        ASSERT_NE(programmer, nullptr);

        // An exchange gives up and the reader goes back to tag polling.
        if (work == Work::ContinueLogRead) {
            // Starts a log read and waits past 30 blocks before silencing the reader. The give-up
            // therefore happens in the middle of a log read.
            log.Button50Click(true);
            ASSERT_TRUE(b.t.clock.runUntil([&] { return log.CounterBlocksLog > 30; }, 120000));
            r.faults.noReply = true;
        } else {
            b.firmware[0].faults.neverReady = true;
            w->mainPage().refreshButton->click();
        }
        // Waits for the give-up, clears both faults and checks that the reader now belongs to tag
        // polling.
        ASSERT_TRUE(b.t.clock.runUntil([&] { return b.form->resumePolling(); }, 60000));
        r.faults.noReply = false;
        b.firmware[0].faults.neverReady = false;
        ASSERT_FALSE(b.form->ownedByWindow(r.instanceId()));
        b.advance(500); // polling asks the reader
        // Frames after this mark are the ones to check for discovery or polling traffic.
        const int mark = int(r.received().size());

        if (work == Work::ContinueLogRead) {
            log.Button32Click();
            // The block counter at the restart; the wait below needs three more blocks read after
            // it.
            const int from = log.CounterBlocksLog;
            log.Button50Click(true);
            b.advance(1000);
            // The mouse arrives while the work is running, so discovery runs again during it.
            b.t.hid.plugForeignDevice(0x046D, 0xC52B); // a mouse: discovery runs again
            ASSERT_TRUE(b.t.clock.runUntil([&] { return log.CounterBlocksLog >= from + 3; }, 60000));
            log.Button32Click();
        } else if (work == Work::RunFirmware) {
            static_cast<FirmwarePage*>(w->page(TMDIChild::PageFirmware))->runFirmwareButton->click();
            b.advance(1000);
            b.t.hid.plugForeignDevice(0x046D, 0xC52B);
            b.advance(2000);
        } else {
            const QString path = b.t.dir.filePath(QStringLiteral("fw.bin"));
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            // A 1000-byte image filled with 0x5A, with a 17-byte text written at offset 40.
            QByteArray image(1000, '\x5A');
            image.replace(40, 17, "SWH1HWS..SWL86LWS");
            f.write(image);
            f.close();
            // The scripted prompts answer the file dialog with this path and the confirmation with
            // yes.
            b.t.prompts.fileNames << path;
            b.t.prompts.answers << true; // "Program the detector with …?"
            programmer->programButton->click();
            b.advance(1000);
            b.t.hid.plugForeignDevice(0x046D, 0xC52B);
            ASSERT_TRUE(b.t.clock.runUntil(
                [&] { return logTextsOf(*w).contains(QStringLiteral("Exit from bootloader.")); }, 120000));
        }
        // Each kind of work has taken the reader back from polling, and no discovery or poll frame
        // reached it after the mark.
        EXPECT_TRUE(b.form->ownedByWindow(r.instanceId()));
        EXPECT_EQ(mainWindowFrames(r.received().mid(mark)), QStringList{})
            << "neither discovery nor tag polling asks a reader the window took back";
        ASSERT_TRUE(b.settle(w));
    }
}

} // namespace
} // namespace zt::test
