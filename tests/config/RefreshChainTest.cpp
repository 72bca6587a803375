#include "assembly/DeviceWindowAssembly.h"
#include "config/AlarmsPage.h"
#include "support/DeviceBench.h"

#include <QComboBox>

#include <gtest/gtest.h>

namespace zt::test {
namespace {

// What each page show sends, answer after answer, on the simulated
// detector: the refresh chains of the Main, Sensors, Alarms and Settings
// pages in both modes.
TEST(RefreshChains, PageShowsInOrder)
{
    struct Step {
        int page;
        QList<int> commands;
    };
    struct Case {
        const char* what;
        bool manufacturing;
        int swMin;
        QList<Step> steps;
    };
    using P = TMDIChild::Page;
    const Case cases[] = {
        {"factory",
         true,
         85,
         {{P::PageMain, {46, 102}},
          {P::PageSensors, {5, 44, 50, 69}},
          {P::PageAlarms, {16, 102, 5}},
          {P::PageSettings, {102}},
          // The Alarms page's mark was used up by the settings answer.
          {P::PageMain, {46, 102}}}},
        {"factory, legacy detector",
         true,
         26,
         {{P::PageMain, {46, 102}}, {P::PageSensors, {5, 44, 50, 69}}, {P::PageAlarms, {16, 102, 5}}}},
        {"factory, no sensor status", true, 14, {{P::PageSensors, {5, 44, 50}}}},
        {"user",
         false,
         85,
         // The first settings answer since the window opened, or since the
         // Main page was shown, goes on to the radio settings only; the
         // window opens as the Main page's show does.
         {{P::PageAlarms, {69, 16, 102, 5, 81}},
          {P::PageAlarms, {69, 16, 102, 5, 81}},
          {P::PageMain, {46, 102, 52}},
          {P::PageAlarms, {69, 16, 102, 5, 81}}}},
        // No sensor status to ask for, and no vibration level.
        {"user, legacy detector", false, 14, {{P::PageAlarms, {16, 102, 5}}, {P::PageAlarms, {16, 102, 5}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DeviceBench b({.manufacturing = c.manufacturing, .open = false});
        b.detector.state.sw_min = std::uint8_t(c.swMin);
        b.detector.state.vibrationLevel = 2;
        b.open();
        int n = 0;
        for (const Step& s : c.steps) {
            SCOPED_TRACE(++n);
            b.window->setActivePage(TMDIChild::PageLog);
            ASSERT_TRUE(b.settle());
            b.takeRequests();
            b.window->setActivePage(s.page);
            ASSERT_TRUE(b.settle());
            QList<int> sent;
            for (const auto& r : b.takeRequests())
                sent << r.command;
            EXPECT_EQ(sent, s.commands);
            // A Sensors page chain that ends at the voltage ranges leaves its
            // hold on live polling; every other chain here ends it.
            if (s.commands.value(s.commands.size() - 1) != 50) {
                EXPECT_EQ(b.window->EndComm, 0);
            }
        }
        EXPECT_TRUE(b.t.prompts.asked.isEmpty());
        const bool levelRead = !c.manufacturing && c.swMin > 26;
        EXPECT_EQ(alarmsPageOf(*b.window).levelBox->currentText(), levelRead ? "2" : "1");
    }
}

} // namespace
} // namespace zt::test
