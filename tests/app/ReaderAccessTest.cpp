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
         "0483:D0D0 found but cannot be opened: permission denied. Install the udev rule; see the README.",
         "0483:D0D0 найден, но не открывается: нет доступа. Установите правило udev; см. README."},
        {{reader, HidOpenError::Busy, EBUSY},
         "0483:D0D0 found but cannot be opened: busy. Close the other program that uses it; see the README.",
         "0483:D0D0 найден, но не открывается: устройство занято. Закройте другую программу, которая его "
         "использует; см. README."},
        {{reader, HidOpenError::Gone, ENODEV},
         "0483:D0D0 found but cannot be opened: device gone. Plug it in again; see the README.",
         "0483:D0D0 найден, но не открывается: устройство отключено. Подключите его заново; см. README."},
        {{HidDeviceInfo{0x0A0B, 0x00C1, 1}, HidOpenError::Other, 0},
         "0A0B:00C1 found but cannot be opened: unknown error. See the README.",
         "0A0B:00C1 найден, но не открывается: неизвестная ошибка. См. README."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.english);
        EXPECT_EQ(readerOpenFailureText(c.failure, true), QString::fromUtf8(c.english));
        EXPECT_EQ(readerOpenFailureText(c.failure, false), QString::fromUtf8(c.russian));
    }
    // An error of no known kind is named with the system's number and text.
    const QString other = readerOpenFailureText({reader, HidOpenError::Other, EIO}, true);
    EXPECT_TRUE(other.startsWith(QStringLiteral("0483:D0D0 found but cannot be opened: error %1 (").arg(EIO)))
        << other.toStdString();
}

TEST(ReaderOpenFailure, StatusBarAndTraceSayItWhileTheListKeepsItsTexts)
{
    struct Case {
        int language;
        QString status;
    };
    const Case cases[] = {
        {1, QStringLiteral("0483:D0D0 found but cannot be opened: permission denied. Install the udev rule; see the README.")},
        {2, QStringLiteral("0483:D0D0 найден, но не открывается: нет доступа. Установите правило udev; см. README.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        MainFormBench b(c.language);
        sim::SimReader& bad = b.t.hid.plugReader(false);
        b.t.hid.setOpenFails(bad.instanceId(), true);
        sim::SimReader& good = b.plugReaderWithTag();
        b.start();
        ASSERT_TRUE(b.runDiscovery());
        b.advance(200);

        EXPECT_EQ(b.form->readerAccessNote()->text(), c.status);
        EXPECT_TRUE(b.form->readerAccessNote()->isVisible());
        EXPECT_EQ(b.form->readerAccessNote()->parentWidget(), b.form->statusBar());
        // Hovering a menu item (an empty status tip) leaves the note alone.
        QStatusTipEvent tip{QString()};
        QCoreApplication::sendEvent(b.form.get(), &tip);
        EXPECT_EQ(b.form->readerAccessNote()->text(), c.status);
        EXPECT_TRUE(b.form->readerAccessNote()->isVisible());
        // The list shows the reader that opened, as always, and nothing of the other.
        EXPECT_EQ(b.form->readerCount(), 1);
        EXPECT_EQ(b.form->rowReader(1), good.instanceId());
        EXPECT_EQ(b.form->cellText(1, 1), c.language == 1 ? QStringLiteral("Reader connected; Device found")
                                                           : QStringLiteral("Док-станция подключена; плата прибор найден"));
        EXPECT_TRUE(b.form->cellText(0, 2).isEmpty());
        EXPECT_TRUE(b.form->cellText(1, 2).isEmpty());
        EXPECT_TRUE(bad.received().isEmpty());
        EXPECT_TRUE(b.t.prompts.asked.isEmpty()) << "no dialog: the status bar tells";
        EXPECT_EQ(b.traceNotes(), QStringList{QStringLiteral("0483:D0D0 cannot be opened: permission denied")});
        for (const TraceLine& l : b.traceLines())
            EXPECT_NE(l.reader, bad.instanceId());
    }
}

TEST(ReaderOpenFailure, NextDiscoveryClearsTheMessageOnceTheReaderOpens)
{
    MainFormBench b(1);
    sim::SimReader& r = b.plugReaderWithTag();
    b.t.hid.setOpenFails(r.instanceId(), true, HidOpenError::Busy);
    b.start();
    EXPECT_EQ(b.form->readerAccessNote()->text(),
              QStringLiteral("0483:D0D0 found but cannot be opened: busy. Close the other program that uses it; see the README."));
    EXPECT_EQ(b.form->readerCount(), 0);

    // The other program lets go; any device change (here a replug of
    // something else) finds the reader.
    b.t.hid.setOpenFails(r.instanceId(), false);
    b.t.hid.plugForeignDevice(0x1234, 0x5678);
    EXPECT_TRUE(b.form->readerAccessNote()->text().isEmpty());
    ASSERT_TRUE(b.runDiscovery());
    ASSERT_TRUE(b.t.clock.runUntil([&] { return !b.form->tagUidText().isEmpty(); }, 2000));
    EXPECT_EQ(b.form->cellText(1, 1), QStringLiteral("Reader connected; Device found"));
}

// ---- a reader that can no longer be read -----------------------------------------------

TEST(ReaderReadError, ClosesTheWindowsLikeAnUnplugAndDropsTheReader)
{
    MainFormBench b(1);
    sim::SimReader& r1 = b.plugReaderWithTag(1);
    sim::SimReader& r2 = b.plugReaderWithTag(2);
    b.start();
    ASSERT_TRUE(b.t.clock.runUntil(
        [&] { return b.form->cellText(1, 1).size() > 22 && b.form->cellText(1, 2).size() > 22; }, 3000));
    b.form->StringGrid1SelectCell(1, 1);
    ASSERT_EQ(b.form->deviceWindows().size(), 1);
    ASSERT_EQ(b.form->deviceWindows()[0]->reader(), r1.instanceId());

    b.t.hid.failRead(r1.instanceId());
    MainFormBench::processDeletes();

    EXPECT_TRUE(b.form->deviceWindows().isEmpty());
    EXPECT_EQ(b.t.prompts.messages(), QStringList{QStringLiteral("Connection with reader lost!!!  ")});
    EXPECT_FALSE(b.t.hid.isCheckedOut(r1.instanceId()));
    // Rediscovered without the broken reader, which gets nothing more.
    EXPECT_EQ(b.form->readerCount(), 1);
    EXPECT_EQ(b.form->rowReader(1), r2.instanceId());
    const auto sentTo = [&](HidHandle h) {
        int n = 0;
        for (const TraceLine& l : b.sent())
            n += l.reader == h ? 1 : 0;
        return n;
    };
    const int before = sentTo(r1.instanceId());
    ASSERT_TRUE(b.runDiscovery());
    ASSERT_TRUE(b.t.clock.runUntil([&] { return b.form->cellText(1, 1).size() > 22; }, 2000));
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
        EXPECT_EQ(b.form->hintBox()->cursorPosition(), 0);
    }
}

} // namespace
} // namespace zt::test
