/*
 * Tests for TMainForm's reader discovery and tag polling, plus its texts, menus and device grid,
 * run through MainFormBench with a simulated HID layer, simulated readers and tags, and a virtual
 * clock. Each test plugs devices, calls start(), and moves time with advance(ms) or runUntil. It
 * then checks the grid cells, the timers and the trace, where each TraceLine records direction,
 * reader, bytes and time. Discovery probes listed readers one at a time with the board commands,
 * echo and field-on before polling system information. The failure tests show which faults restart
 * the round at the first reader and which only repeat the current reader's probe.
 */
#include "MainFormBench.h"

#include "app/LanguageMenu.h"
#include "app/WindowMenu.h"

#include <QAction>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QSet>
#include <QTableWidget>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace zt::test {
namespace {

// Keeps, in trace order, the bytes of every outgoing frame written to one reader; incoming lines
// and other readers' frames are dropped, so an empty result means nothing was sent to it.
QList<QByteArray> framesOf(const QList<TraceLine>& lines, HidHandle reader)
{
    QList<QByteArray> out;
    for (const TraceLine& l : lines)
        if (l.out && l.reader == reader)
            out.append(l.bytes);
    return out;
}

// Returns the send time in ms of each outgoing frame that equals frame byte for byte, whatever the
// reader, so a command's timing can be checked across readers.
QList<double> timesOf(const QList<TraceLine>& lines, const QByteArray& frame)
{
    QList<double> out;
    for (const TraceLine& l : lines)
        if (l.out && l.bytes == frame)
            out.append(l.ms);
    return out;
}

// ---- no reader --------------------------------------------------------------

TEST(Discovery, WithoutReaderOnlyHeadersAndNothingSent)
{
    // The same expectations must hold with no device at all and with a non-reader HID device
    // present.
    for (const bool foreignDevice : {false, true}) {
        SCOPED_TRACE(foreignDevice ? "a foreign HID device present" : "no HID device at all");
        MainFormBench b(1);
        if (foreignDevice)
            b.t.hid.plugForeignDevice(0x046D, 0xC52B, false);
        b.start();
        b.advance(3000);

        EXPECT_EQ(b.form->cellText(0, 0), QStringLiteral("№"));
        EXPECT_EQ(b.form->cellText(1, 0), QStringLiteral("Devices"));
        // Row 0 holds the headers; every later row must stay blank and bound to no reader (handle
        // 0).
        for (int row = 1; row < TMainForm::kGridRows; ++row) {
            EXPECT_TRUE(b.form->cellText(0, row).isEmpty()) << row;
            EXPECT_TRUE(b.form->cellText(1, row).isEmpty()) << row;
            EXPECT_EQ(b.form->rowReader(row), 0u) << row;
        }
        EXPECT_EQ(b.form->readerCount(), 0);
        // An empty trace means not a single frame went out or came in during the 3000 ms.
        EXPECT_TRUE(b.traceLines().isEmpty());
        // Discovery ends all the same: tag polling runs, with nothing to ask.
        EXPECT_FALSE(b.form->discoveryTimer().isActive());
        EXPECT_TRUE(b.form->pollTimer().isActive());
        if (foreignDevice) {
            EXPECT_FALSE(b.t.hid.isCheckedOut(1)) << "a foreign device is left alone";
        }
    }
}

// ---- one reader ---------------------------------------------------------------

struct OneReaderCase {
    int language;
    QString header;
    QString found;
};

TEST(Discovery, OneReaderIsProbedThenPolledEvery50ms)
{
    // Settings 1 and 0 both give English texts; setting 2 gives Russian.
    const OneReaderCase cases[] = {
        {1, QStringLiteral("Devices"), QStringLiteral("Reader connected; Device found")},
        {0, QStringLiteral("Devices"), QStringLiteral("Reader connected; Device found")},
        {2, QStringLiteral("Приборы"), QStringLiteral("Док-станция подключена; плата прибор найден")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        MainFormBench b(c.language);
        // The tag id reappears as the tail of the expected UID text, E0022C5A00A1B2C3.
        sim::SimReader& r = b.plugReaderWithTag(0x00A1B2C3);
        b.start();
        // 800 ms covers the probe frames (200 to 600 ms) and the first three polls (652, 702, 752
        // ms).
        b.advance(800);

        const QList<TraceLine> lines = b.traceLines();
        const QList<QByteArray> frames = framesOf(lines, r.instanceId());
        // Asserted rather than expected, so the indexing of frames[0] to frames[5] below cannot
        // run past the end.
        ASSERT_GE(frames.size(), 8);
        EXPECT_EQ(frameNames(frames.mid(0, 8)),
                  (QStringList{"BC", "B2", "BD", "echo", "on", "info", "info", "info"}));
        // Byte for byte, 0xCC padding included.
        EXPECT_EQ(frames[0], kBoardBC);
        EXPECT_EQ(frames[1], kBoardB2);
        EXPECT_EQ(frames[2], kBoardBD);
        EXPECT_EQ(frames[3], kEcho);
        EXPECT_EQ(frames[4], kFieldOn);
        EXPECT_EQ(frames[5], kSystemInformation);
        // The simulated reader got exactly the frames the trace records as sent to it, none lost
        // or added.
        EXPECT_EQ(r.received(), frames);

        // One idle tick, then a frame every 100 ms; polling every 50 ms once the field is on.
        EXPECT_EQ(timesOf(lines, kBoardBC), (QList<double>{200}));
        EXPECT_EQ(timesOf(lines, kFieldOn), (QList<double>{600}));
        EXPECT_EQ(timesOf(lines, kSystemInformation), (QList<double>{652, 702, 752}));

        EXPECT_EQ(b.form->cellText(0, 1), QStringLiteral("1"));
        EXPECT_EQ(b.form->cellText(1, 1), c.found);
        EXPECT_EQ(b.form->cellText(1, 0), c.header);
        EXPECT_EQ(b.form->rowReader(1), r.instanceId());
        EXPECT_EQ(b.form->tagUidText(), QStringLiteral("E0022C5A00A1B2C3"));
        // A found reader stays checked out while it is being polled.
        EXPECT_TRUE(b.t.hid.isCheckedOut(r.instanceId()));
        EXPECT_FALSE(b.form->discoveryTimer().isActive());
        EXPECT_TRUE(b.form->pollTimer().isActive());
    }
}

TEST(Discovery, ReaderWithoutDetectorTagSaysReaderConnected)
{
    MainFormBench b(1);
    sim::SimReader& r = b.t.hid.plugReader(false);
    sim::SimTag foreignTag;
    foreignTag.setUid({0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x07, 0xE0}); // E0 07: not ST
    r.setTag(&foreignTag);
    b.start();
    // Asserted so the later checks never run against a half-finished discovery.
    ASSERT_TRUE(b.runDiscovery());
    b.advance(1000);

    EXPECT_EQ(b.form->cellText(1, 1), QStringLiteral("Reader connected"));
    EXPECT_TRUE(b.form->tagUidText().isEmpty());
    // With a tag present that is not a detector, the row stays at the bare reader text and no UID
    // is shown.
    EXPECT_TRUE(b.form->pollTimer().isActive()) << "polling goes on until a detector shows up";

    // The detector arrives on the reader.
    sim::SimTag st;
    r.setTag(&st);
    // 100 ms is two polling ticks, enough for the next poll to see the new tag and update the row
    // and the UID box.
    b.advance(100);
    EXPECT_EQ(b.form->cellText(1, 1), QStringLiteral("Reader connected; Device found"));
    EXPECT_FALSE(b.form->tagUidText().isEmpty());
}

// ---- two readers --------------------------------------------------------------

TEST(Discovery, TwoReadersProbedInTurnThenPolledAlternately)
{
    MainFormBench b(1);
    sim::SimReader& r1 = b.plugReaderWithTag(1);
    sim::SimReader& r2 = b.plugReaderWithTag(2);
    b.start();
    b.advance(1100);
    // Reader 1 is done before reader 2 hears anything.
    EXPECT_EQ(timesOf(b.traceLines(), kFieldOn), (QList<double>{600, 1100}));
    EXPECT_EQ(frameNames(r1.received()), (QStringList{"BC", "B2", "BD", "echo", "on"}));
    EXPECT_EQ(frameNames(r2.received()), (QStringList{"BC", "B2", "BD", "echo", "on"}));
    // sent() lists outgoing frames only, so index 5 is the first frame after reader 1's five probe
    // frames.
    EXPECT_EQ(b.sent()[5].reader, r2.instanceId());
    EXPECT_EQ(b.sent()[5].ms, 700);

    ASSERT_TRUE(b.runDiscovery());
    b.advance(1000);
    // Slow readers: a reply takes longer than a polling tick.
    r1.latencyMs = 120;
    r2.latencyMs = 120;
    b.advance(2000);

    QList<HidHandle> polled;
    const QList<TraceLine> lines = b.traceLines();
    bool outstanding = false;
    HidHandle asked = 0;
    // Only system-information requests and all incoming lines count. Each request must find no
    // other request outstanding, and the next incoming line must come from the reader that was
    // asked.
    for (const TraceLine& l : lines) {
        if (l.out && l.bytes != kSystemInformation)
            continue;
        if (l.out) {
            ASSERT_FALSE(outstanding) << "second request at " << l.ms << " ms before the first was answered";
            outstanding = true;
            asked = l.reader;
            polled.append(l.reader);
        } else if (outstanding) {
            EXPECT_EQ(l.reader, asked);
            outstanding = false;
        }
    }
    ASSERT_GE(polled.size(), 30);
    // Even entries must be reader 1 and odd ones reader 2: strict alternation even with slow
    // replies.
    for (int i = 0; i < polled.size(); ++i)
        EXPECT_EQ(polled[i], i % 2 == 0 ? r1.instanceId() : r2.instanceId()) << i;

    EXPECT_EQ(b.form->cellText(1, 1), QStringLiteral("Reader connected; Device found"));
    EXPECT_EQ(b.form->cellText(1, 2), QStringLiteral("Reader connected; Device found"));
    EXPECT_EQ(b.form->cellText(0, 2), QStringLiteral("2"));
}

// ---- discovery failures ---------------------------------------------------------

TEST(Discovery, ReaderThatNeverEchoesRestartsDiscoveryFromTheFirstReader)
{
    MainFormBench b(1);
    sim::SimReader& r1 = b.plugReaderWithTag(1);
    // Reader 1 never answers the echo, so its probe stalls after four frames every round.
    r1.faults.neverEcho = true;
    sim::SimReader& r2 = b.plugReaderWithTag(2);
    b.start();
    b.advance(3000);

    QStringList expected;
    // Five rounds fit into 3000 ms, each round being BC, B2, BD and echo.
    for (int i = 0; i < 5; ++i)
        expected << "BC" << "B2" << "BD" << "echo";
    EXPECT_EQ(frameNames(r1.received()), expected);
    // The idle tick between rounds: a round takes six ticks.
    EXPECT_EQ(timesOf(b.traceLines(), kBoardBC), (QList<double>{200, 800, 1400, 2000, 2600}));
    EXPECT_TRUE(r2.received().isEmpty()) << "discovery never gets past the silent reader";
    EXPECT_TRUE(b.form->cellText(1, 1).isEmpty());
    // Discovery is still running and polling never began, since no round completed.
    EXPECT_TRUE(b.form->discoveryTimer().isActive());
    EXPECT_FALSE(b.form->pollTimer().isActive());
}

TEST(Discovery, SilentSecondReaderSendsDiscoveryBackToTheFirst)
{
    MainFormBench b(1);
    sim::SimReader& r1 = b.plugReaderWithTag(1);
    sim::SimReader& r2 = b.plugReaderWithTag(2);
    r2.faults.neverEcho = true;
    b.start();
    b.advance(2300);

    // Reader 1 answers (200…600), reader 2 stays silent (700…1000); a tick
    // notices the silence, an idle tick follows, and the round starts again
    // at reader 1 (1300…1700), and so on.
    const QList<TraceLine> sent = b.sent();
    QList<HidHandle> order;
    for (const TraceLine& l : sent)
        order.append(l.reader);
    const HidHandle a = r1.instanceId(), c = r2.instanceId();
    // Reader 1 gets five frames (200 to 600 ms) and reader 2 four (700 to 1000 ms) in each round.
    EXPECT_EQ(order, (QList<HidHandle>{a, a, a, a, a, c, c, c, c, a, a, a, a, a, c, c, c, c}));
    EXPECT_EQ(timesOf(b.traceLines(), kBoardBC), (QList<double>{200, 700, 1300, 1800}));
    // Row 1 still shows reader 1 as connected from its completed probe, but row 2 stays empty and
    // polling never starts.
    EXPECT_EQ(b.form->cellText(1, 1), QStringLiteral("Reader connected"));
    EXPECT_TRUE(b.form->cellText(1, 2).isEmpty());
    EXPECT_FALSE(b.form->pollTimer().isActive());
}

TEST(Discovery, EchoAnsweredWithSomethingElseResendsTheBoardCommands)
{
    MainFormBench b(1);
    sim::SimReader& r = b.plugReaderWithTag();
    // Reader answers the echo with a different value instead of echoing it.
    r.faults.echoReply = 0x87;
    b.start();
    b.advance(1500);

    EXPECT_EQ(frameNames(r.received()),
              (QStringList{"BC", "B2", "BD", "echo", "BC", "B2", "BD", "echo", "BC", "B2", "BD", "echo"}));
    // No idle tick and no return to the first reader: straight back to the board commands.
    EXPECT_EQ(timesOf(b.traceLines(), kBoardBC), (QList<double>{200, 700, 1200}));
    // The form classifies the wrong echo reply as Other.
    EXPECT_EQ(b.form->echoResult(), TMainForm::EchoResult::Other);
    EXPECT_TRUE(b.form->cellText(1, 1).isEmpty());

    // Once it echoes properly, discovery completes.
    r.faults.echoReply.reset();
    ASSERT_TRUE(b.runDiscovery());
    // mid(12) skips the three failed rounds of four frames each, leaving only the successful
    // probe.
    EXPECT_EQ(frameNames(r.received().mid(12)), (QStringList{"BC", "B2", "BD", "echo", "on"}));
    EXPECT_EQ(b.form->cellText(1, 1), QStringLiteral("Reader connected"));
}

TEST(Discovery, FailedFieldOnProbesTheReaderAgain)
{
    MainFormBench b(1);
    sim::SimReader& r = b.plugReaderWithTag();
    // The field-on command gets a different reply from the one discovery accepts.
    r.faults.fieldOnReply = 0x82;
    b.start();
    b.advance(1500);

    EXPECT_EQ(frameNames(r.received()), (QStringList{"BC", "B2", "BD", "echo", "on", "BC", "B2", "BD", "echo", "on"}));
    // After the failed field-on: a tick to notice it, one idle tick, then the board commands.
    EXPECT_EQ(timesOf(b.traceLines(), kBoardBC), (QList<double>{200, 900}));
    EXPECT_TRUE(b.form->cellText(1, 1).isEmpty());
    // A failed field-on keeps discovery going, so polling is still off.
    EXPECT_FALSE(b.form->pollTimer().isActive());

    r.faults.fieldOnReply.reset();
    ASSERT_TRUE(b.runDiscovery());
    EXPECT_EQ(b.form->cellText(1, 1), QStringLiteral("Reader connected"));
}

// ---- failed polls -------------------------------------------------------------

TEST(Discovery, FirstTwoFailedPollsAreForgivenLaterOnesMarkTheRow)
{
    MainFormBench b(1);
    sim::SimReader& r1 = b.plugReaderWithTag(1);
    sim::SimReader& r2 = b.plugReaderWithTag(2);
    b.start();
    ASSERT_TRUE(b.runDiscovery());
    const QString found = QStringLiteral("Reader connected; Device found");
    // Run until both rows show their detector and reader 2 has just answered.
    ASSERT_TRUE(b.t.clock.runUntil(
        [&] {
            // Waits at most 2000 ms of virtual time for both rows to show their detectors with the
            // probe position at 3.
            return b.form->cellText(1, 1) == found && b.form->cellText(1, 2) == found && b.form->probePosition() == 3;
        },
        2000));

    // The next three system-information requests to reader 1 fail.
    r1.faults.systemInfoErrors = 3;
    // Index of the first frame sent after the faults are set, so the order check below sees only
    // later frames.
    const int mark = int(b.sent().size());
    // Failure 1: forgiven, reader 1 is asked again and its row keeps its text.
    b.advance(50);
    EXPECT_EQ(b.form->failedPollCount(), 1);
    EXPECT_EQ(b.form->cellText(1, 1), found);
    // Failure 2: the same.
    b.advance(50);
    EXPECT_EQ(b.form->failedPollCount(), 2);
    EXPECT_EQ(b.form->cellText(1, 1), found);
    // Failure 3: no longer forgiven; the row says so and polling moves on.
    b.advance(50);
    // The third failure replaces the row text with the bare reader text instead of retrying.
    EXPECT_EQ(b.form->cellText(1, 1), QStringLiteral("Reader connected"));
    // 100 ms is two ticks: reader 2 is polled, then reader 1 again, which now answers.
    b.advance(100);
    EXPECT_EQ(b.form->cellText(1, 1), found) << "the detector answers again";

    QList<HidHandle> order;
    for (const TraceLine& l : b.sent().mid(mark))
        order.append(l.reader);
    const HidHandle a = r1.instanceId(), c = r2.instanceId();
    // Three requests to reader 1 (two forgiven retries and the failure that marks the row), then
    // reader 2, then reader 1.
    EXPECT_EQ(order, (QList<HidHandle>{a, a, a, c, a}));

    // The count is never reset: a later single failure marks the row at once.
    r1.faults.systemInfoErrors = 1;
    ASSERT_TRUE(b.t.clock.runUntil([&] { return b.form->cellText(1, 1) != found; }, 200));
    EXPECT_EQ(b.form->cellText(1, 1), QStringLiteral("Reader connected"));
    EXPECT_EQ(b.form->failedPollCount(), 2);
    const int next = int(b.sent().size());
    b.advance(50);
    ASSERT_GT(b.sent().size(), next);
    // After that failure the next poll goes to reader 2, with no retry to reader 1.
    EXPECT_EQ(b.sent()[next].reader, c) << "not asked again";
}

TEST(Discovery, ReaderWithoutTagEndsAsReaderConnected)
{
    // Russian texts; a reader with no tag, so every poll of it fails.
    MainFormBench b(2);
    b.t.hid.plugReader(false);
    b.start();
    ASSERT_TRUE(b.runDiscovery());
    EXPECT_EQ(b.form->cellText(1, 1), QStringLiteral("Док-станция подключена"));
    b.advance(500);
    // After 500 ms of failing polls the count stops at 2, the row keeps its text and polling keeps
    // running.
    EXPECT_EQ(b.form->failedPollCount(), 2);
    EXPECT_EQ(b.form->cellText(1, 1), QStringLiteral("Док-станция подключена"));
    EXPECT_TRUE(b.form->pollTimer().isActive());
}

// ---- device changes -----------------------------------------------------------

TEST(Discovery, DeviceChangeRebuildsTheListAndReleasesReadersItDropped)
{
    MainFormBench b(1);
    sim::SimReader& r1 = b.plugReaderWithTag(1);
    sim::SimReader& r2 = b.plugReaderWithTag(2);
    b.start();
    ASSERT_TRUE(b.runDiscovery());
    b.advance(200);

    // Reader 1 can no longer be opened; another HID device comes and starts a new discovery.
    b.t.hid.setOpenFails(r1.instanceId(), true);
    b.t.hid.plugForeignDevice(0x1234, 0x5678);
    EXPECT_FALSE(b.t.hid.isCheckedOut(r1.instanceId()));
    EXPECT_FALSE(b.t.hid.hasInputHandler(r1.instanceId())) << "a released reader keeps no handler";
    // Only reader 2 can be opened, so it becomes the single listed reader, numbered 1 in row 1.
    EXPECT_EQ(b.form->readerCount(), 1);
    EXPECT_EQ(b.form->rowReader(1), r2.instanceId());
    EXPECT_EQ(b.form->cellText(0, 1), QStringLiteral("1"));
    EXPECT_TRUE(b.form->cellText(1, 1).isEmpty()) << "the list is cleared and refilled";
    EXPECT_TRUE(b.form->cellText(0, 2).isEmpty());
    EXPECT_EQ(b.form->cellText(1, 0), QStringLiteral("Devices"));
    EXPECT_FALSE(b.form->pollTimer().isActive());
    EXPECT_TRUE(b.form->discoveryTimer().isActive());
    // Polling stops and discovery restarts from the idle probe state.
    EXPECT_EQ(b.form->probeState(), TMainForm::kProbeIdle);

    const int before = int(r1.received().size());
    ASSERT_TRUE(b.runDiscovery());
    b.advance(500);
    // The dropped reader gets no frame during the new discovery or the polling after it.
    EXPECT_EQ(r1.received().size(), before) << "nothing goes to a reader that is not listed";
    EXPECT_EQ(b.form->cellText(1, 1), QStringLiteral("Reader connected; Device found"));
    EXPECT_TRUE(b.t.prompts.asked.isEmpty()) << "open failures are skipped silently";
}

// A HID layer whose check-in only closes the device and leaves its handler
// installed: the main window must not rely on the layer to take it back.
class HandlerKeepingHid final : public HidController {
public:
    // Devices returned by enumerate(); tests change it and emit deviceChange by hand to model
    // plugging.
    QList<HidDeviceInfo> devices;
    // Handles checked out and not yet checked in; checkOut always succeeds and adds the handle.
    QSet<HidHandle> open;

    QList<HidDeviceInfo> enumerate() override { return devices; }
    bool checkOut(HidHandle d) override
    {
        open.insert(d);
        return true;
    }
    void checkIn(HidHandle d) override { open.remove(d); }
    bool isCheckedOut(HidHandle d) const override { return open.contains(d); }
    // Every device reports a 64-byte output report.
    int outputReportLength(HidHandle) const override { return 64; }
    // Emits deviceChange at once, so the form enumerates and opens devices within start().
    void start() override { emit deviceChange(); }

protected:
    // Writes are accepted and dropped; no replies ever come back.
    bool doWrite(HidHandle, const QByteArray&) override { return true; }
};

TEST(Discovery, ReaderGivenBackKeepsNoHandlerOfTheMainWindow)
{
    TestContext t;
    HandlerKeepingHid hid;
    // The hand-built HID layer must be set in the context before the form is built from it.
    t.ctx.hid = &hid;
    hid.devices = {HidDeviceInfo{0x0483, 0xD0D0, 7}};
    TMainForm form(t.ctx);
    hid.start();
    // The form opened the one listed device and installed its input handler.
    ASSERT_TRUE(hid.isCheckedOut(7));
    ASSERT_TRUE(hid.hasInputHandler(7));

    // Emptying the list and signalling a change models unplugging device 7.
    hid.devices.clear();
    emit hid.deviceChange();
    EXPECT_FALSE(hid.isCheckedOut(7));
    // The handler is gone even though this layer's checkIn never removes it, so the form itself
    // must remove it.
    EXPECT_FALSE(hid.hasInputHandler(7));
    EXPECT_EQ(form.readerCount(), 0);
}

TEST(Discovery, UnopenableReaderIsSkippedSilently)
{
    MainFormBench b(1);
    sim::SimReader& bad = b.t.hid.plugReader(false);
    // The first plugged reader cannot be opened, so only the second one can be listed.
    b.t.hid.setOpenFails(bad.instanceId(), true);
    sim::SimReader& good = b.plugReaderWithTag();
    b.start();
    ASSERT_TRUE(b.runDiscovery());
    EXPECT_EQ(b.form->readerCount(), 1);
    EXPECT_EQ(b.form->rowReader(1), good.instanceId());
    EXPECT_TRUE(bad.received().isEmpty());
    // No prompt is shown for the reader that failed to open.
    EXPECT_TRUE(b.t.prompts.asked.isEmpty());
}

// ---- texts, menus and the grid ------------------------------------------------

TEST(MainWindow, TextsFollowTheMainWindowLanguage)
{
    // Language setting, manufacturing flag, and whether English texts are expected.
    struct Case {
        int language;
        bool manufacturing;
        bool english;
    };
    // Setting 2 gives Russian texts unless manufacturing is on, in which case English is expected.
    for (const Case c : {Case{1, false, true}, Case{0, false, true}, Case{2, false, false}, Case{2, true, true}}) {
        SCOPED_TRACE(QStringLiteral("setting %1, manufacturing %2").arg(c.language).arg(c.manufacturing).toStdString());
        MainFormBench b(c.language, c.manufacturing);
        b.plugReaderWithTag();
        b.start();
        ASSERT_TRUE(b.runDiscovery());

        const auto pick = [&](const char* en, const char* ru) {
            return c.english ? QString::fromUtf8(en) : QString::fromUtf8(ru);
        };
        EXPECT_EQ(b.form->windowTitle(), QStringLiteral("1.3.939 Zandrel"));
        EXPECT_EQ(b.form->cellText(0, 0), QStringLiteral("№"));
        EXPECT_EQ(b.form->cellText(1, 0), pick("Devices", "Приборы"));
        WindowMenu* w = b.form->windowMenu();
        EXPECT_EQ(w->menu()->title(), pick("Window", "Окнo"));
        EXPECT_EQ(w->cascadeItem()->text(), pick("Cascade", "Каскад"));
        EXPECT_EQ(w->tileHorizontallyItem()->text(), pick("Tile Horizontally", "Горизонтальная плитка"));
        EXPECT_EQ(w->tileVerticallyItem()->text(), pick("Tile Vertically", "Вертикальная плитка"));
        EXPECT_EQ(w->minimizeAllItem()->text(), pick("Minimize All", "Свернуть все"));
        LanguageMenu* l = b.form->languageMenu();
        EXPECT_EQ(l->menu()->title(), pick("Language", "Язык"));
        EXPECT_EQ(l->russianItem()->text(), pick("Russian", "Русский"));
        EXPECT_EQ(l->englishItem()->text(), pick("English", "Английский"));
        EXPECT_EQ(l->autoItem()->text(), pick("Auto", "Авто"));
        EXPECT_EQ(b.form->hintBox()->text(),
                  pick("    Press button on device before start communication!",
                       "    Перед началом обмена данными с прибором, нажмите на нем кнопку!"));
        // The language menu is enabled only outside manufacturing.
        EXPECT_EQ(l->menu()->menuAction()->isEnabled(), !c.manufacturing);
    }
}

TEST(MainWindow, HintBoxShowsTheDesignTextBeforeDiscovery)
{
    MainFormBench b(2);
    // create() builds the form without start(), so no discovery has run and the hint box keeps its
    // first text and layout.
    b.create();
    EXPECT_EQ(b.form->hintBox()->text(), QStringLiteral("            Press button on device before start communication."));
    EXPECT_TRUE(b.form->hintBox()->isReadOnly());
    EXPECT_EQ(b.form->hintBox()->geometry(), QRect(330, 8, 457, 25));
    EXPECT_TRUE(b.form->hintBox()->isVisible());
}

TEST(MainWindow, FoundDeviceMovesTheLanguageCheckMark)
{
    struct Case {
        int language;
        // The language item expected to be checked before start() and the one after a detector is
        // found.
        QAction* (LanguageMenu::*before)() const;
        QAction* (LanguageMenu::*after)() const;
    };
    // Setting 0 starts on Auto and moves to English once a detector is found; settings 1 and 2
    // keep their items.
    const Case cases[] = {
        {0, &LanguageMenu::autoItem, &LanguageMenu::englishItem},
        {1, &LanguageMenu::englishItem, &LanguageMenu::englishItem},
        {2, &LanguageMenu::russianItem, &LanguageMenu::russianItem},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        MainFormBench b(c.language);
        b.plugReaderWithTag();
        b.create();
        LanguageMenu* l = b.form->languageMenu();
        EXPECT_TRUE((l->*c.before)()->isChecked());
        b.start();
        // Waits until a UID is shown, meaning a detector was found.
        ASSERT_TRUE(b.t.clock.runUntil([&] { return !b.form->tagUidText().isEmpty(); }, 2000));
        EXPECT_TRUE((l->*c.after)()->isChecked());
        // Once a device is found Auto is never left checked.
        EXPECT_FALSE(l->autoItem()->isChecked());
    }
}

TEST(MainWindow, DeviceListLayoutAndWheel)
{
    MainFormBench b(1);
    // Three readers so the grid has filled rows past the header.
    for (int i = 0; i < 3; ++i)
        b.plugReaderWithTag(std::uint32_t(i));
    b.start();
    ASSERT_TRUE(b.runDiscovery());
    QTableWidget* grid = b.form->deviceList();
    EXPECT_EQ(grid->columnCount(), 2);
    EXPECT_EQ(grid->rowCount(), 30);
    EXPECT_FALSE(grid->horizontalHeader()->isVisible());
    EXPECT_FALSE(grid->verticalHeader()->isVisible());
    EXPECT_EQ(grid->columnWidth(0), 30);
    EXPECT_EQ(grid->width(), 313);
    // The status column fills the rest: no horizontal scroll bar, also when
    // the vertical one takes its share.
    EXPECT_EQ(grid->columnWidth(0) + grid->columnWidth(1), grid->viewport()->width());
    EXPECT_FALSE(grid->horizontalScrollBar()->isVisible());
    // 200 px of height forces the vertical scroll bar; processEvents lets the resize and relayout
    // take effect first.
    b.form->resize(800, 200);
    QCoreApplication::processEvents();
    EXPECT_TRUE(grid->verticalScrollBar()->isVisible());
    EXPECT_EQ(grid->columnWidth(0) + grid->columnWidth(1), grid->viewport()->width());
    EXPECT_FALSE(grid->horizontalScrollBar()->isVisible());

    // The wheel never scrolls the list.
    ASSERT_GT(grid->verticalScrollBar()->maximum(), 0);
    const int before = grid->verticalScrollBar()->value();
    const QPointF pos(50, 20);
    // One notch down (angle delta -120) sent straight to the viewport.
    QWheelEvent wheel(pos, grid->viewport()->mapToGlobal(pos), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // The event counts as handled, yet the scroll bar value below must stay the same.
    EXPECT_TRUE(QCoreApplication::sendEvent(grid->viewport(), &wheel));
    EXPECT_EQ(grid->verticalScrollBar()->value(), before);
}

} // namespace
} // namespace zt::test
