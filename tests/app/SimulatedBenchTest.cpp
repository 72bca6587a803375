/*
 * Checks the simulated bench against the real main window. One reader with a tag and a detector,
 * reached through the bench's controller as the HID layer, is found, and a row click opens a
 * window that reads the detector. A reader that cannot be opened is named only in the status bar.
 */
#include "app/SimulatedBench.h"
#include "app/TMainForm.h"
#include "device/OperationLog.h"
#include "device/TMDIChild.h"
#include "support/TestContext.h"

#include <QLabel>
#include <QStatusBar>

#include <gtest/gtest.h>

namespace zt::test {
namespace {

TEST(SimulatedBench, OneReaderWithADetectorIsFound)
{
    TestContext t;
    t.writeLanguage(1);
    SimulatedBench bench(t.clock);
    ASSERT_EQ(bench.controller().readers().size(), 1u);
    EXPECT_EQ(bench.reader().tag(), &bench.tag());
    EXPECT_EQ(bench.reader().detector(), &bench.detector());

    // The form must be built after ctx.hid points at the bench's controller, since the form takes
    // the HID layer when it is made.
    t.ctx.hid = &bench.controller();
    TMainForm form(t.ctx);
    bench.controller().start();
    // A non-empty tag UID text means polling has read the tag; the test allows 2 s of simulated
    // time.
    ASSERT_TRUE(t.clock.runUntil([&] { return !form.tagUidText().isEmpty(); }, 2000));
    EXPECT_EQ(form.readerCount(), 1);
    EXPECT_EQ(form.cellText(1, 1), QStringLiteral("Reader connected; Device found"));
    EXPECT_TRUE(form.tagUidText().startsWith(QStringLiteral("E002")));

    // A click opens the detector's window, which reads and shows who it is.
    form.StringGrid1SelectCell(1, 1);
    ASSERT_EQ(form.deviceWindows().size(), 1);
    TMDIChild* w = form.deviceWindows().first();
    ASSERT_TRUE(t.clock.runUntil([&] { return w->windowTitle().contains(QStringLiteral("; ID: ")); }, 5000));
    EXPECT_TRUE(w->windowTitle().startsWith(QStringLiteral("Device №: 1234; ID: ")));
    // section(" -- ", 1) keeps the text after the first separator, so a line like "stamp -- Read
    // info from device.." yields the message alone.
    EXPECT_EQ(w->operationLog().lines().first().section(QStringLiteral(" -- "), 1),
              QStringLiteral("Read info from device.."));
}

TEST(SimulatedBench, LockedReaderIsNamedInTheStatusBarOnly)
{
    TestContext t;
    t.writeLanguage(1);
    SimulatedBench bench(t.clock);
    sim::SimReader& locked = bench.plugLockedReader();
    t.ctx.hid = &bench.controller();
    TMainForm form(t.ctx);
    bench.controller().start();
    ASSERT_TRUE(t.clock.runUntil([&] { return !form.tagUidText().isEmpty(); }, 2000));
    EXPECT_EQ(form.readerCount(), 1);
    EXPECT_EQ(form.rowReader(1), bench.reader().instanceId());
    // The locked reader is left out of the grid and never receives a frame.
    EXPECT_TRUE(locked.received().isEmpty());
    // The note's hidraw number is the instance id minus one: instance id 2 names /dev/hidraw1.
    EXPECT_EQ(form.readerAccessNote()->text(),
              QStringLiteral("0483:D0D0 (/dev/hidraw%1) found but cannot be opened: permission denied. Install the "
                             "udev rule; see the README.")
                  .arg(locked.instanceId() - 1));
}

} // namespace
} // namespace zt::test
