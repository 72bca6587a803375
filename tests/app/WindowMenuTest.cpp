#include "MainFormBench.h"

#include "app/WindowMenu.h"
#include "device/TMDIChild.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>

#include <gtest/gtest.h>

namespace zt::test {
namespace {

TEST(TileRects, CoverTheAreaExactly)
{
    struct Case {
        QRect area;
        int count;
        TileMode mode;
        QList<QRect> expected;
    };
    const Case cases[] = {
        {QRect(0, 0, 300, 100), 3, TileMode::Vertically,
         {QRect(0, 0, 100, 100), QRect(100, 0, 100, 100), QRect(200, 0, 100, 100)}},
        {QRect(0, 0, 300, 100), 3, TileMode::Horizontally,
         {QRect(0, 0, 300, 33), QRect(0, 33, 300, 33), QRect(0, 66, 300, 34)}},
        {QRect(10, 20, 101, 50), 2, TileMode::Vertically, {QRect(10, 20, 50, 50), QRect(60, 20, 51, 50)}},
        {QRect(0, 0, 640, 480), 1, TileMode::Horizontally, {QRect(0, 0, 640, 480)}},
        {QRect(0, 0, 640, 480), 0, TileMode::Vertically, {}},
        {QRect(), 2, TileMode::Vertically, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tileRects(c.area, c.count, c.mode), c.expected);
}

struct WindowMenuBench : MainFormBench {
    WindowMenuBench() : MainFormBench(1)
    {
        for (std::uint32_t i = 1; i <= 3; ++i)
            plugReaderWithTag(i);
        start();
        t.clock.runUntil(
            [this] {
                for (int row = 1; row <= 3; ++row)
                    if (form->cellText(1, row).size() <= 20)
                        return false;
                return true;
            },
            5000);
        form->resize(1000, 700);
        for (int row = 1; row <= 3; ++row)
            form->StringGrid1SelectCell(1, row);
    }
    QList<QMdiSubWindow*> subs() const { return form->mdiArea()->subWindowList(); }
};

TEST(WindowMenu, DesignState)
{
    MainFormBench b(1);
    b.create();
    WindowMenu* m = b.form->windowMenu();
    EXPECT_TRUE(m->tileVerticallyItem()->isChecked());
    EXPECT_EQ(m->menu()->defaultAction(), m->tileVerticallyItem());
    EXPECT_FALSE(m->cascadeItem()->isChecked());
    EXPECT_FALSE(m->tileHorizontallyItem()->isChecked());
    EXPECT_EQ(m->menu()->menuAction()->isEnabled(), true);
}

TEST(WindowMenu, TileVerticallyPlacesTheWindowsSideBySide)
{
    WindowMenuBench b;
    ASSERT_EQ(b.subs().size(), 3);
    b.form->windowMenu()->tileVerticallyItem()->trigger();
    const QRect area = b.form->mdiArea()->viewport()->rect();
    int x = 0;
    for (QMdiSubWindow* s : b.subs()) {
        EXPECT_FALSE(s->isMaximized());
        EXPECT_EQ(s->geometry().top(), 0);
        EXPECT_EQ(s->geometry().height(), area.height());
        EXPECT_EQ(s->geometry().left(), x);
        x = s->geometry().right() + 1;
    }
    EXPECT_EQ(x, area.width());
    EXPECT_TRUE(b.form->windowMenu()->tileVerticallyItem()->isChecked());
}

TEST(WindowMenu, TileHorizontallyStacksTheWindows)
{
    WindowMenuBench b;
    b.form->windowMenu()->tileHorizontallyItem()->trigger();
    const QRect area = b.form->mdiArea()->viewport()->rect();
    int y = 0;
    for (QMdiSubWindow* s : b.subs()) {
        EXPECT_EQ(s->geometry().left(), 0);
        EXPECT_EQ(s->geometry().width(), area.width());
        EXPECT_EQ(s->geometry().top(), y);
        y = s->geometry().bottom() + 1;
    }
    EXPECT_EQ(y, area.height());
    EXPECT_TRUE(b.form->windowMenu()->tileHorizontallyItem()->isChecked());
    EXPECT_FALSE(b.form->windowMenu()->tileVerticallyItem()->isChecked());
}

TEST(WindowMenu, CascadeAndMinimizeAll)
{
    WindowMenuBench b;
    b.form->windowMenu()->cascadeItem()->trigger();
    QList<QPoint> corners;
    for (QMdiSubWindow* s : b.subs()) {
        EXPECT_FALSE(s->isMaximized());
        corners.append(s->geometry().topLeft());
    }
    EXPECT_NE(corners[0], corners[1]);
    EXPECT_NE(corners[1], corners[2]);

    b.form->windowMenu()->minimizeAllItem()->trigger();
    for (QMdiSubWindow* s : b.subs())
        EXPECT_TRUE(s->isMinimized());
}

TEST(WindowMenu, ListsTheOpenDeviceWindows)
{
    WindowMenuBench b;
    WindowMenu* m = b.form->windowMenu();
    m->rebuildWindowList();
    const QList<QAction*> items = m->windowItems();
    ASSERT_EQ(items.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(items[i]->text().startsWith(QStringLiteral("&%1 Device №: ").arg(i + 1))) << items[i]->text().toStdString();
        EXPECT_EQ(items[i]->isChecked(), b.subs()[i] == b.form->mdiArea()->activeSubWindow());
    }
    // Choosing an entry activates its window.
    items[0]->trigger();
    EXPECT_EQ(b.form->mdiArea()->activeSubWindow(), b.subs()[0]);

    // A closed window leaves the list.
    b.subs()[1]->close();
    MainFormBench::processDeletes();
    m->rebuildWindowList();
    EXPECT_EQ(m->windowItems().size(), 2);
}

} // namespace
} // namespace zt::test
