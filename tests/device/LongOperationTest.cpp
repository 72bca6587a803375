#include "device/MainPage.h"
#include "support/DeviceBench.h"

#include <QPushButton>

#include <gtest/gtest.h>

namespace zt::test {
namespace {

// One operation at a time: while one runs, nothing but the operation reaches
// the detector, and its stop control is the one control left enabled.
TEST(LongOperation, HoldsTheDetectorForItselfUntilItEnds)
{
    DeviceBench b;
    b.takeRequests();
    MainPage& main = b.window->mainPage();
    QPushButton* stop = main.blinkButton;
    ASSERT_TRUE(main.refreshButton->isEnabled());

    ASSERT_TRUE(b.window->beginOperation(OperationKind::LogRead, {stop}));
    EXPECT_EQ(b.window->runningOperation(), OperationKind::LogRead);
    EXPECT_FALSE(main.refreshButton->isEnabled());
    EXPECT_FALSE(main.setTimeButton->isEnabled());
    EXPECT_TRUE(stop->isEnabled());

    // A second operation and a request of another path are refused aloud.
    const int before = int(b.logTexts().size());
    EXPECT_FALSE(b.window->beginOperation(OperationKind::Calibration));
    EXPECT_FALSE(b.window->sendRequest(46));
    b.window->userAction([] { FAIL() << "a user action ran during an operation"; });
    b.settle();
    EXPECT_TRUE(b.takeRequests().isEmpty());
    const QStringList red = redLinesOf(*b.window);
    ASSERT_GE(red.size(), 3);
    EXPECT_TRUE(red.at(red.size() - 3).startsWith("Log read is running"));
    EXPECT_TRUE(red.at(red.size() - 2).startsWith("Command 46 not sent: Log read is running"));
    EXPECT_GT(b.logTexts().size(), before);

    // Showing a page sends nothing while it runs; the page is read after.
    b.window->setActivePage(TMDIChild::PageSensors);
    b.window->setActivePage(TMDIChild::PageMain);
    b.settle();
    EXPECT_TRUE(b.takeRequests().isEmpty());

    // The operation's own requests pass, and so do the answers' next steps.
    b.window->asOperation([&] { EXPECT_TRUE(b.window->sendRequest(46)); });
    b.settle();
    EXPECT_EQ(commandsOf(b.takeRequests()), QList<int>{46});
    // An exchange's end gives the pages their controls back: the lock holds.
    EXPECT_FALSE(main.refreshButton->isEnabled());

    b.window->endOperation(OperationKind::LogRead);
    EXPECT_FALSE(b.window->operationRunning());
    b.settle();
    EXPECT_TRUE(main.refreshButton->isEnabled());
    // The Main page held back its read while the operation ran.
    EXPECT_EQ(commandsOf(b.takeRequests()).value(0), 46);
    EXPECT_TRUE(b.window->beginOperation(OperationKind::Calibration));
    b.window->endOperation(OperationKind::Calibration);
}

} // namespace
} // namespace zt::test
