#include "device/MainPage.h"
#include "support/DeviceBench.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>

#include <gtest/gtest.h>

namespace zt::test {
namespace {

struct Click {
    int command;
    const char* payload;
    const char* line;
};

// Each switch, cleared then checked again, with what goes out.
TEST(SignallingSwitches, EachClickSendsItsLockWithItsLine)
{
    struct Case {
        const char* name;
        QCheckBox* MainPage::*box;
        bool manufacturing;
        LanguageSetting language;
        Click clear;
        Click check;
    } cases[] = {
        {"beep", &MainPage::beepSwitch, true, LanguageSetting::English,
         {35, "01", "Disable beep.."}, {35, "00", "Enable beep.."}},
        {"vibro", &MainPage::vibroSwitch, true, LanguageSetting::English,
         {37, "01", "Disable vibro.."}, {37, "00", "Enable vibro.."}},
        {"alarm", &MainPage::alarmSwitch, true, LanguageSetting::English,
         {34, "01", "Disable signalling.."}, {34, "00", "Enable signalling.."}},
        {"beep, Russian", &MainPage::beepSwitch, false, LanguageSetting::Russian,
         {35, "01", "Заблокировать звуковые сигналы.."}, {35, "00", "Разблокировать звуковые сигналы.."}},
        {"vibro, Russian", &MainPage::vibroSwitch, false, LanguageSetting::Russian,
         {37, "01", "Заблокировать вибросигналы.."}, {37, "00", "Разблокировать вибросигналы.."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceBench b({.manufacturing = c.manufacturing, .language = c.language});
        QCheckBox* box = b.window->mainPage().*c.box;
        ASSERT_TRUE(box->isChecked());
        for (const Click& click : {c.clear, c.check}) {
            b.takeRequests();
            const int from = int(b.log().size());
            // The same as a click; the Alarm box is hidden in the user mode.
            box->toggle();
            ASSERT_TRUE(b.settle());
            const auto r = b.takeRequests();
            ASSERT_EQ(r.size(), 1);
            EXPECT_EQ(r[0].command, click.command);
            EXPECT_EQ(r[0].payload.toHex(), click.payload);
            EXPECT_EQ(b.logTexts().mid(from).first(), QString::fromUtf8(click.line));
            EXPECT_EQ(b.logTexts().mid(from).size(), 2); // and the completion
        }
    }
    DeviceBench b;
    b.window->mainPage().vibroSwitch->click();
    ASSERT_TRUE(b.settle());
    EXPECT_EQ(b.detector.state.InfVibr, 1);
}

TEST(SignallingSwitches, MarksFromDeviceInformationSendWithoutLines)
{
    DeviceBench b;
    MainPage& page = b.window->mainPage();
    b.detector.state.InfVibr = 1;
    b.takeRequests();
    const int from = int(b.log().size());
    page.refreshButton->click();
    ASSERT_TRUE(b.settle());
    const auto r = b.takeRequests();
    ASSERT_GE(r.size(), 2);
    EXPECT_EQ(r[0].command, 46);
    EXPECT_EQ(r[1].command, 37);
    EXPECT_EQ(r[1].payload.toHex(), "01");
    EXPECT_FALSE(page.vibroSwitch->isChecked());
    EXPECT_FALSE(b.logTexts().mid(from).contains("Disable vibro.."));
    EXPECT_EQ(b.window->FlagBVA, 0);
    // A click afterwards writes its line again.
    const int after = int(b.log().size());
    page.vibroSwitch->click();
    ASSERT_TRUE(b.settle());
    EXPECT_EQ(b.logTexts().mid(after).first(), "Enable vibro..");
}

TEST(SignallingSwitches, BusyClickSendsNothingUntilTheExchangeEnds)
{
    DeviceBench b;
    MainPage& page = b.window->mainPage();
    b.window->StartMon = 0; // live polling running: the switches stay clickable
    b.takeRequests();
    page.blinkButton->click();
    ASSERT_TRUE(b.window->busy());
    page.vibroSwitch->click();
    page.alarmSwitch->click();
    EXPECT_FALSE(page.vibroSwitch->isChecked());
    EXPECT_FALSE(page.switchPanel->isEnabled());
    ASSERT_TRUE(b.settle());
    const auto r = b.takeRequests();
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r[0].command, 39);
    EXPECT_TRUE(page.switchPanel->isEnabled());
    EXPECT_EQ(b.detector.state.InfVibr, 0);
}

TEST(SignallingSwitches, ADetectorThatStopsAnsweringLeavesThemUsable)
{
    for (int startMon : {0, 1}) {
        SCOPED_TRACE(startMon);
        DeviceBench b;
        MainPage& page = b.window->mainPage();
        b.window->StartMon = startMon;
        b.detector.faults.neverReady = true;
        page.blinkButton->click();
        ASSERT_TRUE(b.window->busy());
        if (startMon == 0) {
            page.beepSwitch->click();
            ASSERT_FALSE(page.switchPanel->isEnabled());
        } else {
            ASSERT_FALSE(page.beepSwitch->isEnabled());
        }
        ASSERT_TRUE(b.settle());
        EXPECT_EQ(b.link.resumed, 1); // the exchange gave up
        EXPECT_TRUE(page.switchPanel->isEnabled());
        for (QCheckBox* box : {page.beepSwitch, page.vibroSwitch, page.alarmSwitch})
            EXPECT_TRUE(box->isEnabled());
    }
}

} // namespace
} // namespace zt::test
