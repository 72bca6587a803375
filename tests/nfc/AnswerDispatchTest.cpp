#include "device/MainPage.h"
#include "support/DeviceBench.h"

#include <QPushButton>

#include <gtest/gtest.h>

namespace zt::test {
namespace {

// Answers the window has no decoder for yet must not leave it busy: a busy
// window with no exchange running would ignore every later command.
TEST(AnswerDispatchBusy, AnswerThatMarksBusyWithNothingToRunLeavesTheWindowUsable)
{
    DeviceBench b;
    b.detector.setHandler(51, [](const QByteArray&) { return QByteArray(8, '\0'); });
    b.window->StopGetData();
    ASSERT_TRUE(b.window->exchange().CR95HF_MakeRequest(51, 1, {}, 0));
    ASSERT_TRUE(b.settle(20000));
    EXPECT_EQ(b.window->exchange().NumberCommand1byte, 51);
    EXPECT_FALSE(b.window->busy());

    const auto requests = requestsOf(b, [&] { b.window->mainPage().blinkButton->click(); });
    EXPECT_EQ(commandsOf(requests), (QList<int>{39}));
}

} // namespace
} // namespace zt::test
