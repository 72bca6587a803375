#include "MainFormBench.h"

#include "app/LanguageMenu.h"
#include "device/TMDIChild.h"

#include <QAction>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace zt::test {
namespace {

QMdiSubWindow* subWindowOf(TMDIChild* w) { return w ? qobject_cast<QMdiSubWindow*>(w->parentWidget()) : nullptr; }

// ---- opening ------------------------------------------------------------------------

TEST(DeviceWindow, ClickOnAFoundDeviceOpensOneMaximizedWindow)
{
    struct Case {
        int language;
        QString name;
        QString caption;
    };
    const Case cases[] = {
        {1, QStringLiteral("Device1"), QStringLiteral("Device №: ")},
        {0, QStringLiteral("Device1"), QStringLiteral("Device №: ")},
        {2, QStringLiteral("Прибор1"), QStringLiteral("Прибор №: ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        MainFormBench b(c.language);
        sim::SimReader& r = b.plugReaderWithTag();
        b.start();
        ASSERT_TRUE(b.t.clock.runUntil([&] { return !b.form->tagUidText().isEmpty(); }, 2000));
        ASSERT_TRUE(b.form->hintBox()->isVisible());

        b.form->StringGrid1SelectCell(1, 1);

        const QList<TMDIChild*> windows = b.form->deviceWindows();
        ASSERT_EQ(windows.size(), 1);
        TMDIChild* w = windows[0];
        EXPECT_EQ(w->objectName(), c.name);
        EXPECT_EQ(b.form->findDeviceWindow(c.name), w);
        EXPECT_TRUE(w->windowTitle().startsWith(c.caption));
        EXPECT_EQ(b.form->captionPrefix(), c.caption);
        EXPECT_EQ(w->tagValue(), r.instanceId());
        EXPECT_EQ(w->reader(), r.instanceId());
        ASSERT_NE(subWindowOf(w), nullptr);
        EXPECT_TRUE(subWindowOf(w)->isMaximized());
        EXPECT_EQ(b.form->selectedRow(), 1);
        EXPECT_EQ(b.form->selectedReader(), r.instanceId());
        // The window took the reader over.
        EXPECT_FALSE(b.form->discoveryTimer().isActive());
        EXPECT_FALSE(b.form->pollTimer().isActive());
        EXPECT_TRUE(b.form->windowOpened());
        EXPECT_FALSE(b.form->hintBox()->isVisible());
        EXPECT_FALSE(b.form->languageMenu()->autoItem()->isChecked());
    }
}

TEST(DeviceWindow, RowWithoutDetectorOrReaderOpensNothing)
{
    MainFormBench b(0); // Auto: the main window is English
    b.t.hid.plugReader(false);
    b.start();
    ASSERT_TRUE(b.runDiscovery());
    ASSERT_EQ(b.form->cellText(1, 1), QStringLiteral("Reader connected"));
    ASSERT_TRUE(b.form->languageMenu()->autoItem()->isChecked());

    b.form->StringGrid1SelectCell(1, 1);
    EXPECT_TRUE(b.form->deviceWindows().isEmpty());
    EXPECT_EQ(b.form->selectedRow(), 1);
    EXPECT_TRUE(b.form->pollTimer().isActive());
    EXPECT_TRUE(b.form->hintBox()->isVisible());
    EXPECT_TRUE(b.form->languageMenu()->englishItem()->isChecked()) << "choosing a row moves the check mark";

    // Header row and empty rows carry no reader.
    for (int row : {0, 2, 29}) {
        b.form->StringGrid1SelectCell(1, row);
        EXPECT_TRUE(b.form->deviceWindows().isEmpty());
        EXPECT_EQ(b.form->selectedRow(), 1) << "a row without a reader is not selected";
    }
}

TEST(DeviceWindow, RussianReaderRowIsLongEnoughToOpenAWindow)
{
    // "Док-станция подключена" has 22 characters: in Russian even a reader
    // without a detector passes the length test.
    MainFormBench b(2);
    b.t.hid.plugReader(false);
    b.start();
    ASSERT_TRUE(b.runDiscovery());
    ASSERT_EQ(b.form->cellText(1, 1), QStringLiteral("Док-станция подключена"));
    b.form->StringGrid1SelectCell(1, 1);
    EXPECT_EQ(b.form->deviceWindows().size(), 1);
}

TEST(DeviceWindow, ClickingAgainRaisesTheOpenWindowInsteadOfOpeningAnother)
{
    MainFormBench b(1);
    sim::SimReader& r1 = b.plugReaderWithTag(1);
    sim::SimReader& r2 = b.plugReaderWithTag(2);
    b.start();
    const QString found = QStringLiteral("Reader connected; Device found");
    ASSERT_TRUE(b.t.clock.runUntil([&] { return b.form->cellText(1, 1) == found && b.form->cellText(1, 2) == found; },
                                   3000));

    b.form->StringGrid1SelectCell(1, 1);
    b.form->StringGrid1SelectCell(1, 2);
    ASSERT_EQ(b.form->deviceWindows().size(), 2);
    TMDIChild* w1 = b.form->findDeviceWindow(QStringLiteral("Device%1").arg(r1.instanceId()));
    TMDIChild* w2 = b.form->findDeviceWindow(QStringLiteral("Device%1").arg(r2.instanceId()));
    ASSERT_TRUE(w1 && w2);
    EXPECT_EQ(b.form->mdiArea()->activeSubWindow(), subWindowOf(w2));

    b.form->StringGrid1SelectCell(1, 1);
    EXPECT_EQ(b.form->deviceWindows().size(), 2);
    EXPECT_EQ(b.form->mdiArea()->activeSubWindow(), subWindowOf(w1));
    EXPECT_EQ(b.form->selectedRow(), 1);

    // Also when the window was minimized.
    subWindowOf(w2)->showMinimized();
    b.form->StringGrid1SelectCell(1, 2);
    EXPECT_EQ(b.form->deviceWindows().size(), 2);
    EXPECT_EQ(b.form->mdiArea()->activeSubWindow(), subWindowOf(w2));
    EXPECT_FALSE(subWindowOf(w2)->isMinimized());
}

TEST(DeviceWindow, MouseClickOnTheRowOpensTheWindow)
{
    MainFormBench b(1);
    b.plugReaderWithTag();
    b.start();
    ASSERT_TRUE(b.t.clock.runUntil([&] { return !b.form->tagUidText().isEmpty(); }, 2000));
    QTableWidget* grid = b.form->deviceList();
    const QRect cell = grid->visualRect(grid->model()->index(1, 1));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    EXPECT_EQ(b.form->deviceWindows().size(), 1);
}

// ---- closing and removal -------------------------------------------------------------

TEST(DeviceWindow, ClosingLeavesTheReaderWithTheMainWindowsHandler)
{
    MainFormBench b(1);
    sim::SimReader& r = b.plugReaderWithTag();
    b.start();
    ASSERT_TRUE(b.t.clock.runUntil([&] { return !b.form->tagUidText().isEmpty(); }, 2000));
    b.form->StringGrid1SelectCell(1, 1);
    ASSERT_EQ(b.form->deviceWindows().size(), 1);
    b.advance(20);

    subWindowOf(b.form->deviceWindows()[0])->close();
    MainFormBench::processDeletes();
    EXPECT_TRUE(b.form->deviceWindows().isEmpty());
    EXPECT_EQ(b.form->probePosition(), 1);
    EXPECT_FALSE(b.form->resumePolling());
    EXPECT_FALSE(b.form->pollTimer().isActive()) << "closing does not restart tag polling";
    EXPECT_TRUE(b.t.hid.hasInputHandler(r.instanceId()));

    // The handler left behind is the main window's own: a resumed poll finds the tag with it.
    b.form->resumeTagPolling(r.instanceId());
    ASSERT_TRUE(b.t.clock.runUntil([&] { return !b.form->pollTimer().isActive(); }, 1000));
    EXPECT_EQ(b.form->cellText(1, 1), QStringLiteral("Reader connected; Device found"));

    // A new click opens a new window.
    b.form->StringGrid1SelectCell(1, 1);
    EXPECT_EQ(b.form->deviceWindows().size(), 1);
}

TEST(DeviceWindow, UnplugClosesAllDeviceWindowsAndTellsOnce)
{
    struct Case {
        int language;
        QString message;
    };
    const Case cases[] = {
        {1, QStringLiteral("Connection with reader lost!!!  ")},
        {2, QStringLiteral("Произошла потеря соединения с ридером!!!  ")},
        {0, QStringLiteral("Произошла потеря соединения с ридером!!!  ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        MainFormBench b(c.language);
        sim::SimReader& r1 = b.plugReaderWithTag(1);
        sim::SimReader& r2 = b.plugReaderWithTag(2);
        b.start();
        ASSERT_TRUE(b.t.clock.runUntil(
            [&] { return b.form->cellText(1, 1).size() > 22 && b.form->cellText(1, 2).size() > 22; }, 3000));
        b.form->StringGrid1SelectCell(1, 1);
        b.form->StringGrid1SelectCell(1, 2);
        ASSERT_EQ(b.form->deviceWindows().size(), 2);

        b.t.hid.unplug(r1.instanceId());
        MainFormBench::processDeletes();

        EXPECT_TRUE(b.form->deviceWindows().isEmpty());
        EXPECT_TRUE(b.form->mdiArea()->subWindowList().isEmpty());
        EXPECT_EQ(b.t.prompts.messages(), QStringList{c.message});
        EXPECT_FALSE(b.form->windowOpened());
        // The device change that follows rebuilt the list with the reader left.
        EXPECT_EQ(b.form->readerCount(), 1);
        EXPECT_EQ(b.form->rowReader(1), r2.instanceId());
        ASSERT_TRUE(b.runDiscovery());

        // Another removal without a window opened since: no message.
        b.t.hid.plugForeignDevice(0x1111, 0x2222);
        b.t.hid.unplug(b.t.hid.enumerate().last().instanceId);
        EXPECT_EQ(b.t.prompts.messages().size(), 1);
    }
}

TEST(DeviceWindow, RemovalOfAnyDeviceClosesTheWindows)
{
    MainFormBench b(1);
    b.plugReaderWithTag();
    b.t.hid.plugForeignDevice(0x046D, 0xC52B, false);
    b.start();
    ASSERT_TRUE(b.t.clock.runUntil([&] { return !b.form->tagUidText().isEmpty(); }, 2000));
    b.form->StringGrid1SelectCell(1, 1);
    ASSERT_EQ(b.form->deviceWindows().size(), 1);

    b.t.hid.unplug(b.t.hid.enumerate().last().instanceId); // the foreign device
    MainFormBench::processDeletes();
    EXPECT_TRUE(b.form->deviceWindows().isEmpty());
    EXPECT_EQ(b.t.prompts.messages(), QStringList{QStringLiteral("Connection with reader lost!!!  ")});
}

// ---- giving the reader back ----------------------------------------------------------

TEST(DeviceWindow, WindowThatGivesUpHandsTheReaderBackToTagPolling)
{
    MainFormBench b(1);
    sim::SimReader& r = b.plugReaderWithTag();
    b.start();
    ASSERT_TRUE(b.t.clock.runUntil([&] { return !b.form->tagUidText().isEmpty(); }, 2000));
    // The detector never gets an answer ready: the window's exchange gives up.
    b.detectors.back().faults.neverReady = true;
    b.form->StringGrid1SelectCell(1, 1);
    ASSERT_EQ(b.form->deviceWindows().size(), 1);
    ASSERT_FALSE(b.form->pollTimer().isActive());

    ASSERT_TRUE(b.t.clock.runUntil([&] { return b.form->resumePolling(); }, 120000));
    EXPECT_EQ(b.form->cellText(1, 1), QStringLiteral("Reader connected"));
    EXPECT_TRUE(b.form->pollTimer().isActive());

    // The tag is still there: the next poll sees it and polling stops again.
    ASSERT_TRUE(b.t.clock.runUntil([&] { return !b.form->pollTimer().isActive(); }, 1000));
    EXPECT_FALSE(b.form->resumePolling());
    EXPECT_EQ(b.form->cellText(1, 1), QStringLiteral("Reader connected; Device found"));
    EXPECT_EQ(r.received().last(), kSystemInformation);
    EXPECT_EQ(b.form->deviceWindows().size(), 1) << "the window stays open";
}


TEST(DeviceWindow, ResumedPollingStopsOnceATagIsSeen)
{
    struct Case {
        int language;
        QString givenBack;
        QString noTag;
        QString found;
    };
    const Case cases[] = {
        {1, QStringLiteral("Reader connected"), QStringLiteral("Reader connected"),
         QStringLiteral("Reader connected; Device found")},
        {2, QStringLiteral("Ридер подключен"), QStringLiteral("Док-станция подключена"),
         QStringLiteral("Док-станция подключена; плата прибор найден")},
        // Auto: the hand-back text asks for setting 1, the rest follow the main window.
        {0, QStringLiteral("Ридер подключен"), QStringLiteral("Reader connected"),
         QStringLiteral("Reader connected; Device found")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        MainFormBench b(c.language);
        sim::SimReader& r = b.t.hid.plugReader(false);
        b.start();
        ASSERT_TRUE(b.runDiscovery());
        b.form->StringGrid1SelectCell(1, 1);
        ASSERT_EQ(b.form->selectedRow(), 1);
        // The Russian row text is long enough to open a window; this case
        // plays the window's part itself.
        for (TMDIChild* w : b.form->deviceWindows())
            subWindowOf(w)->close();
        MainFormBench::processDeletes();
        ASSERT_TRUE(b.form->deviceWindows().isEmpty());
        // What a device window does when it is shown and while it owns the reader.
        b.form->deviceWindowShown();
        int foreignReplies = 0;
        b.t.hid.setInputHandler(r.instanceId(), [&](const QByteArray&) { ++foreignReplies; });
        b.advance(500);
        ASSERT_FALSE(b.form->pollTimer().isActive());
        foreignReplies = 0; // whatever was still in flight

        // The window gives the reader back.
        b.form->resumeTagPolling(r.instanceId());
        EXPECT_EQ(b.form->cellText(1, 1), c.givenBack);
        EXPECT_TRUE(b.form->resumePolling());
        EXPECT_TRUE(b.form->pollAnswered());
        EXPECT_TRUE(b.form->pollTimer().isActive());

        // No tag: polling goes on, through the main window's handler.
        const int before = int(r.received().size());
        b.advance(1000);
        EXPECT_GE(r.received().size(), before + 15);
        EXPECT_EQ(r.received().last(), kSystemInformation);
        EXPECT_EQ(foreignReplies, 0);
        EXPECT_TRUE(b.form->pollTimer().isActive());
        EXPECT_EQ(b.form->cellText(1, 1), c.noTag);

        // A detector is laid on the reader: the first answer ends the polling.
        sim::SimTag tag;
        sim::SimDetector det;
        r.setTag(&tag, &det);
        ASSERT_TRUE(b.t.clock.runUntil([&] { return !b.form->pollTimer().isActive(); }, 200));
        EXPECT_FALSE(b.form->resumePolling());
        EXPECT_EQ(b.form->cellText(1, 1), c.found);
        const int after = int(r.received().size());
        b.advance(1000);
        EXPECT_EQ(r.received().size(), after) << "nothing more is sent";
        r.setTag(nullptr);
    }
}

} // namespace
} // namespace zt::test
