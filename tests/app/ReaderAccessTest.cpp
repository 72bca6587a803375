/*
 * Tests how the main window reports readers it cannot use. readerOpenFailureText turns an open
 * failure into a per-language message naming the device, the cause and a remedy. With simulated
 * HID readers, the tests check the status-bar note and the trace NOTE, a grid row for the failed
 * reader, and the note clearing once the reader opens. They also cover the no-reader note
 * following plug and unplug, a read error that closes the reader's windows and drops it, and the
 * hint box's scroll position.
 */
#include "MainFormBench.h"

#include "app/ReaderOpenFailure.h"
#include "device/TMDIChild.h"

#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QStatusBar>
#include <QStatusTipEvent>

#include <gtest/gtest.h>

#include <cerrno>

namespace zt::test {
namespace {

// ---- a reader that is plugged in but cannot be opened ---------------------------------

TEST(ReaderOpenFailure, TextSaysWhichDeviceWhyAndWhatToDo)
{
    const HidDeviceInfo reader{0x0483, 0xD0D0, 3};
    const struct {
        HidOpenFailure failure;
        const char* english;
        const char* russian;
    } cases[] = {
        {{reader, HidOpenError::PermissionDenied, EACCES},
         "0483:D0D0 (/dev/hidraw2) found but cannot be opened: permission denied. Install the udev rule; see the README.",
         "0483:D0D0 (/dev/hidraw2) найден, но не открывается: нет доступа. Установите правило udev; см. README."},
        {{reader, HidOpenError::Busy, EBUSY},
         "0483:D0D0 (/dev/hidraw2) found but cannot be opened: busy. Close the other program that uses it; see the README.",
         "0483:D0D0 (/dev/hidraw2) найден, но не открывается: устройство занято. Закройте другую программу, которая его "
         "использует; см. README."},
        {{reader, HidOpenError::Gone, ENODEV},
         "0483:D0D0 (/dev/hidraw2) found but cannot be opened: device gone. Plug it in again; see the README.",
         "0483:D0D0 (/dev/hidraw2) найден, но не открывается: устройство отключено. Подключите его заново; см. README."},
        // A backend that knows no node names the device by its IDs alone.
        {{HidDeviceInfo{0x0A0B, 0x00C1, 1}, HidOpenError::Other, 0},
         "0A0B:00C1 found but cannot be opened: unknown error. See the README.",
         "0A0B:00C1 найден, но не открывается: неизвестная ошибка. См. README."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.english);
        // Only the first reader's cases get a device node; the second device's text must name it
        // by IDs alone.
        const QString node = c.failure.device.vendorId == 0x0483 ? QStringLiteral("/dev/hidraw2") : QString();
        // true asks for the English text and false for the Russian.
        EXPECT_EQ(readerOpenFailureText(c.failure, true, node), QString::fromUtf8(c.english));
        EXPECT_EQ(readerOpenFailureText(c.failure, false, node), QString::fromUtf8(c.russian));
    }
    // An error of no known kind is named with the system's number and text.
    const QString other = readerOpenFailureText({reader, HidOpenError::Other, EIO}, true);
    // Only the start is compared, because the text after the error number comes from the system.
    EXPECT_TRUE(other.startsWith(QStringLiteral("0483:D0D0 found but cannot be opened: error %1 (").arg(EIO)))
        << other.toStdString();
}

TEST(ReaderOpenFailure, StatusBarAndTraceSayItWhileTheListKeepsItsTexts)
{
    struct Case {
        int language;
        QString status; // %1: the reader's device node
        QString row;
    };
    const Case cases[] = {
        {1, QStringLiteral("0483:D0D0 (%1) found but cannot be opened: permission denied. Install the udev rule; see the README."),
         QStringLiteral("Cannot open %1: permission denied")},
        {2, QStringLiteral("0483:D0D0 (%1) найден, но не открывается: нет доступа. Установите правило udev; см. README."),
         QStringLiteral("Не открывается %1: нет доступа")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        MainFormBench b(c.language);
        sim::SimReader& bad = b.t.hid.plugReader(false);
        // The bad reader is plugged without an announcement and every open of it fails.
        b.t.hid.setOpenFails(bad.instanceId(), true);
        sim::SimReader& good = b.plugReaderWithTag();
        b.start();
        ASSERT_TRUE(b.runDiscovery());
        b.advance(200);
        // hidraw's name for the simulated node, as the real layer reports the path.
        const QString node = QStringLiteral("/dev/hidraw%1").arg(bad.instanceId() - 1);

        EXPECT_EQ(b.form->readerAccessNote()->text(), c.status.arg(node));
        EXPECT_TRUE(b.form->readerAccessNote()->isVisible());
        EXPECT_EQ(b.form->readerAccessNote()->parentWidget(), b.form->statusBar());
        // Hovering a menu item (an empty status tip) leaves the note alone.
        QStatusTipEvent tip{QString()};
        QCoreApplication::sendEvent(b.form.get(), &tip);
        EXPECT_EQ(b.form->readerAccessNote()->text(), c.status.arg(node));
        EXPECT_TRUE(b.form->readerAccessNote()->isVisible());
        // The list shows the reader that opened, as always, and under it a row
        // that names the one that did not; that row has no reader to open.
        EXPECT_EQ(b.form->readerCount(), 1);
        EXPECT_EQ(b.form->rowReader(1), good.instanceId());
        EXPECT_EQ(b.form->cellText(1, 1), c.language == 1 ? QStringLiteral("Reader connected; Device found")
                                                           : QStringLiteral("Док-станция подключена; плата прибор найден"));
        // The failure row's first column stays empty.
        EXPECT_TRUE(b.form->cellText(0, 2).isEmpty());
        EXPECT_EQ(b.form->cellText(1, 2), c.row.arg(node));
        // 0 means the row has no reader behind it.
        EXPECT_EQ(b.form->rowReader(2), 0u);
        EXPECT_TRUE(b.form->cellText(1, 3).isEmpty());
        // Selecting the failure row must open no device window.
        b.form->StringGrid1SelectCell(1, 2);
        EXPECT_TRUE(b.form->deviceWindows().isEmpty());
        // The bad reader never gets a frame, because it was never opened.
        EXPECT_TRUE(bad.received().isEmpty());
        EXPECT_TRUE(b.t.prompts.asked.isEmpty()) << "no dialog: the status bar tells";
        // The trace note is in English in both languages.
        EXPECT_EQ(b.traceNotes(), QStringList{QStringLiteral("0483:D0D0 cannot be opened: permission denied")});
        for (const TraceLine& l : b.traceLines())
            EXPECT_NE(l.reader, bad.instanceId());
    }
}

TEST(ReaderOpenFailure, NextDiscoveryClearsTheMessageOnceTheReaderOpens)
{
    MainFormBench b(1);
    sim::SimReader& r = b.plugReaderWithTag();
    // This time the only reader fails as busy, so no reader opens at all.
    b.t.hid.setOpenFails(r.instanceId(), true, HidOpenError::Busy);
    b.start();
    EXPECT_EQ(b.form->readerAccessNote()->text(),
              QStringLiteral("0483:D0D0 (/dev/hidraw%1) found but cannot be opened: busy. Close the other program that "
                             "uses it; see the README.")
                  .arg(r.instanceId() - 1));
    EXPECT_EQ(b.form->readerCount(), 0);
    // With no reader opened, the failure row is the first data row.
    EXPECT_EQ(b.form->cellText(1, 1), QStringLiteral("Cannot open /dev/hidraw%1: busy").arg(r.instanceId() - 1));

    // The other program lets go; any device change (here a replug of
    // something else) finds the reader.
    b.t.hid.setOpenFails(r.instanceId(), false);
    // Plugging an unrelated device is a device change; it reruns discovery, and the note is
    // cleared at once.
    b.t.hid.plugForeignDevice(0x1234, 0x5678);
    EXPECT_TRUE(b.form->readerAccessNote()->text().isEmpty());
    ASSERT_TRUE(b.runDiscovery());
    EXPECT_EQ(b.form->readerCount(), 1);
    EXPECT_TRUE(b.form->cellText(1, 2).isEmpty()) << "the failure row goes with the failure";
    // Waiting for the tag's UID lets the row's status reach its final text.
    ASSERT_TRUE(b.t.clock.runUntil([&] { return !b.form->tagUidText().isEmpty(); }, 2000));
    EXPECT_EQ(b.form->cellText(1, 1), QStringLiteral("Reader connected; Device found"));
}

TEST(NoReader, StatusBarSaysWhatToPlugInUntilAReaderComes)
{
    const struct {
        int language;
        const char* text;
    } cases[] = {
        {1, "No reader found: plug in the reader (USB 0483:D0D0); see Troubleshooting in the README"},
        {2, "Ридер не найден: подключите ридер (USB 0483:D0D0); см. раздел «Устранение неполадок» в README"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        MainFormBench b(c.language);
        // Other HID devices are no readers.
        b.t.hid.plugForeignDevice(0x046D, 0xC52B);
        b.start();
        b.advance(500);
        EXPECT_EQ(b.form->readerAccessNote()->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(b.form->readerCount(), 0);
        EXPECT_TRUE(b.t.prompts.asked.isEmpty());

        // The reader is plugged in: the note goes, the reader is listed.
        b.plugReaderWithTag(0x00A1B2C3, true);
        EXPECT_TRUE(b.form->readerAccessNote()->text().isEmpty());
        ASSERT_TRUE(b.runDiscovery());
        EXPECT_EQ(b.form->readerCount(), 1);

        // Unplugged again: the note is back.
        b.t.hid.unplug(b.form->rowReader(1));
        b.advance(0);
        EXPECT_EQ(b.form->readerAccessNote()->text(), QString::fromUtf8(c.text));
    }
}

// ---- a reader that can no longer be read -----------------------------------------------

TEST(ReaderReadError, ClosesTheWindowsLikeAnUnplugAndDropsTheReader)
{
    MainFormBench b(1);
    sim::SimReader& r1 = b.plugReaderWithTag(1);
    sim::SimReader& r2 = b.plugReaderWithTag(2);
    b.start();
    // Waits up to 3000 ms of virtual time until both rows' status texts pass the length check,
    // i.e. both readers are fully polled.
    ASSERT_TRUE(b.t.clock.runUntil(
        [&] { return b.form->cellText(1, 1).size() > 22 && b.form->cellText(1, 2).size() > 22; }, 3000));
    b.form->StringGrid1SelectCell(1, 1);
    ASSERT_EQ(b.form->deviceWindows().size(), 1);
    ASSERT_EQ(b.form->deviceWindows()[0]->reader(), r1.instanceId());

    // The read error on r1 must act like an unplug: its window closes and the user is told.
    b.t.hid.failRead(r1.instanceId());
    // Closed windows are deleted later; delivering DeferredDelete events makes the empty window
    // list observable.
    MainFormBench::processDeletes();

    EXPECT_TRUE(b.form->deviceWindows().isEmpty());
    EXPECT_EQ(b.t.prompts.messages(), QStringList{QStringLiteral("Connection with reader lost!!!  ")});
    // The failed reader is released, no longer checked out.
    EXPECT_FALSE(b.t.hid.isCheckedOut(r1.instanceId()));
    // Rediscovered without the broken reader, which gets nothing more.
    EXPECT_EQ(b.form->readerCount(), 1);
    EXPECT_EQ(b.form->rowReader(1), r2.instanceId());
    // Counts the frames sent to one reader handle across the whole trace.
    const auto sentTo = [&](HidHandle h) {
        int n = 0;
        for (const TraceLine& l : b.sent())
            n += l.reader == h ? 1 : 0;
        return n;
    };
    const int before = sentTo(r1.instanceId());
    ASSERT_TRUE(b.runDiscovery());
    ASSERT_TRUE(b.t.clock.runUntil([&] { return b.form->cellText(1, 1).size() > 22; }, 2000));
    // Rediscovery sends nothing more to the broken reader.
    EXPECT_EQ(sentTo(r1.instanceId()), before);
    EXPECT_TRUE(b.traceNotes().contains(QStringLiteral("read error: closed, reported as removed")));
}

// ---- the main window's own widgets --------------------------------------------------

TEST(MainWindowWidgets, HintBoxShowsTheBeginningOfItsText)
{
    for (int language : {1, 2}) {
        SCOPED_TRACE(language);
        MainFormBench b(language);
        b.plugReaderWithTag();
        b.start();
        ASSERT_TRUE(b.runDiscovery());
        // Cursor position 0 keeps the start of a long hint visible rather than its end.
        EXPECT_EQ(b.form->hintBox()->cursorPosition(), 0);
    }
}

} // namespace
} // namespace zt::test
