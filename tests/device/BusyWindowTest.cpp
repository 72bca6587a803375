#include "support/DeviceBench.h"

#include <QLabel>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace zt::test {
namespace {

QLabel* statusOf(const TMDIChild& w) { return w.findChild<QLabel*>(QStringLiteral("BusyStatus")); }

// Runs until the exchange reads the answer's second group or later.
bool runUntilReadingGroups(DeviceBench& b)
{
    return b.t.clock.runUntil(
        [&] { return b.window->exchange().FlagStateOnOff == 4 && b.window->exchange().CounterBuffGet >= 1; }, 20000);
}

// While an exchange holds the window: a busy cursor, a line that says what it
// does and how far it got, and a tab chosen meanwhile is shown and read once
// the exchange is through, never lost.
TEST(BusyWindow, SaysWhatItDoesAndShowsATabChosenMeanwhileOnceDone)
{
    const struct {
        LanguageSetting language;
        bool manufacturing;
        int page;         // the page whose show starts a long read
        int chosen;       // the tab clicked during it
        const char* step; // the status line's start
        const char* of;
        const char* then;
    } cases[] = {
        {LanguageSetting::English, true, TMDIChild::PageSensors, TMDIChild::PageAlarms,
         "Read all coefficients (it will take up to 5 seconds)…", " of ", "Then the page \"Alarms\" is refreshed."},
        {LanguageSetting::Russian, false, TMDIChild::PageMain, TMDIChild::PageLog, "Получение данных о приборе…",
         " из ", "Затем будет обновлена страница «Лог»."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        DeviceBench::Options o;
        o.language = c.language;
        o.manufacturing = c.manufacturing;
        DeviceBench b(o);
        TMDIChild& w = *b.window;
        QLabel* status = statusOf(w);
        ASSERT_NE(status, nullptr);
        ASSERT_TRUE(status->isVisible());
        EXPECT_TRUE(status->text().isEmpty()) << "idle: " << status->text().toStdString();
        if (c.page == TMDIChild::PageMain) // already on show: asked again by its button
            w.setActivePage(TMDIChild::PageLog);
        b.settle();
        b.takeRequests();

        if (c.page == TMDIChild::PageMain)
            w.setActivePage(TMDIChild::PageMain);
        else
            w.setActivePage(c.page);
        ASSERT_TRUE(runUntilReadingGroups(b));
        EXPECT_EQ(w.cursor().shape(), Qt::WaitCursor);
        EXPECT_TRUE(status->text().startsWith(QString::fromUtf8(c.step))) << status->text().toStdString();
        const QRegularExpression progress(QStringLiteral("… (\\d+)%1(\\d+)").arg(QString::fromUtf8(c.of)));
        const auto m = progress.match(status->text());
        ASSERT_TRUE(m.hasMatch()) << status->text().toStdString();
        EXPECT_GE(m.captured(1).toInt(), 1);
        EXPECT_LE(m.captured(1).toInt(), m.captured(2).toInt());
        EXPECT_EQ(m.captured(2).toInt(), w.exchange().CountBlockRead);

        // The tab bar answers; the page's controls wait.
        QTabBar* tabs = w.pageControl()->tabBar();
        ASSERT_TRUE(tabs->isEnabled());
        EXPECT_FALSE(w.pageControl()->widget(c.page)->isEnabled());
        const int commandsBefore = int(b.detector.requests().size());
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(c.chosen).center());
        EXPECT_EQ(w.activePage(), c.chosen) << "the click is not swallowed";
        EXPECT_TRUE(status->text().endsWith(QString::fromUtf8(c.then))) << status->text().toStdString();
        EXPECT_EQ(int(b.detector.requests().size()), commandsBefore) << "nothing is sent into the running exchange";

        ASSERT_TRUE(b.settle());
        EXPECT_NE(w.cursor().shape(), Qt::WaitCursor);
        EXPECT_TRUE(status->text().isEmpty()) << status->text().toStdString();
        EXPECT_TRUE(w.pageControl()->widget(c.chosen)->isEnabled());
        EXPECT_EQ(w.activePage(), c.chosen);
        EXPECT_TRUE(redLinesOf(w).isEmpty()) << redLinesOf(w).join('|').toStdString();
    }
}

// The page chosen meanwhile is read after the running read, as its own show
// would read it: the Alarms page of a manufacturing window asks for the
// thresholds once the coefficients are in.
TEST(BusyWindow, HeldShowSendsThePagesRequestAfterTheRunningOne)
{
    DeviceBench b;
    TMDIChild& w = *b.window;
    b.takeRequests();
    w.setActivePage(TMDIChild::PageSensors);
    ASSERT_TRUE(runUntilReadingGroups(b));
    const QList<int> running = commandsOf(b.takeRequests());
    ASSERT_EQ(running.size(), 1);
    w.setActivePage(TMDIChild::PageAlarms);
    ASSERT_TRUE(b.settle());
    const QList<int> after = commandsOf(b.takeRequests());
    // The alarm thresholds (16), which the Alarms page's first show asks for.
    EXPECT_TRUE(after.contains(16)) << "the held page was never read";

    // Shown again with nothing running: no hold, read at once as before.
    w.setActivePage(TMDIChild::PageMain);
    ASSERT_TRUE(b.settle());
    EXPECT_EQ(commandsOf(b.takeRequests()).value(0), 46);
    EXPECT_TRUE(statusOf(w)->text().isEmpty());
}

} // namespace
} // namespace zt::test
