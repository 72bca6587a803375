#include "device/MainPage.h"
#include "protocol/DeviceInfo.h"
#include "support/DeviceBench.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>

#include <gtest/gtest.h>

#include <algorithm>

namespace zt::test {
namespace {

// The answer to 46 as different detectors give it.
TEST(MainPageDecode, DetectorVariants)
{
    struct Case {
        const char* name;
        bool manufacturing;
        bool legacyLayout;
        std::int32_t battery;
        std::uint8_t swMin;
        std::uint8_t logTimeOut;
        // expectations
        const char* version;
        int verControl;
        bool batteryButtonVisible;
        bool powerSaveVisible;
        bool logIntervalEnabled;
    } cases[] = {
        {"current, user", false, false, 0, 85, 15, "1.85", 0, false, true, true},
        {"legacy layout, battery 0, user", false, true, 0, 85, 15, "1.85", 0, true, true, true},
        {"legacy layout, battery 3, user", false, true, 3, 85, 15, "1.85", 0, true, true, true},
        {"legacy layout, battery 4, user", false, true, 4, 85, 15, "1.85", 0, false, true, true},
        {"legacy layout, battery 0, factory", true, true, 0, 85, 15, "1.85", 0, true, false, true},
        {"version 1.26", false, false, 0, 26, 15, "1.26", 1, false, false, true},
        {"version 1.27", false, false, 0, 27, 15, "1.27", 0, false, true, true},
        {"version 1.07", false, false, 0, 7, 15, "1.07", 1, false, false, true},
        {"log time-out 4", false, false, 0, 85, 4, "1.85", 0, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceBench b({.manufacturing = c.manufacturing, .open = false});
        b.detector.state.legacyLayout = c.legacyLayout;
        b.detector.state.battery = c.battery;
        b.detector.state.sw_min = c.swMin;
        b.detector.state.LogTimeOut = c.logTimeOut;
        b.open();
        const MainPage& page = b.window->mainPage();
        EXPECT_EQ(page.versionValue->text(), c.version);
        EXPECT_EQ(b.window->VerControl, c.verControl);
        EXPECT_EQ(page.batteryReplacedButton->isVisibleTo(b.window), c.batteryButtonVisible);
        EXPECT_EQ(page.nfcPowerSaveOnButton->isVisibleTo(b.window), c.powerSaveVisible);
        EXPECT_EQ(page.nfcPowerSaveOffButton->isVisibleTo(b.window), c.powerSaveVisible);
        EXPECT_EQ(page.logTimeoutBox->isEnabled(), c.logIntervalEnabled);
        if (!c.logIntervalEnabled) {
            EXPECT_FALSE(page.setLogTimeoutButton->isVisibleTo(b.window));
        }
        EXPECT_EQ(page.serialBox->text(), "1234");
    }
}

TEST(MainPageDecode, ClockDifferenceAboveTwoMinutesIsWarned)
{
    // The detector stamps its answer about a second before the window
    // decodes it; measure that lag once, then aim at exact differences.
    // Locked signalling keeps the marks as they are, so no other exchange
    // follows the answer.
    auto lockAll = [](DeviceBench& b) {
        b.detector.state.InfBeep = b.detector.state.InfVibr = b.detector.state.InfAlarm = 1;
    };
    std::int64_t lag = 0;
    {
        DeviceBench b({.open = false});
        lockAll(b);
        b.open();
        // At the moment of the decode: the "Complete." line of the answer.
        const QStringList lines = b.log();
        const auto complete = std::find_if(lines.cbegin(), lines.cend(),
                                           [](const QString& l) { return l.endsWith(QStringLiteral(" -- Complete.")); });
        ASSERT_NE(complete, lines.cend());
        const QTime decoded = QTime::fromString(complete->left(12), QStringLiteral("hh:mm:ss.zzz"));
        ASSERT_TRUE(decoded.isValid());
        lag = devinfo::clockDifference(QDateTime(b.t.clock.now().date(), decoded), b.window->GetInfDeviceS.dev_time);
        ASSERT_GE(lag, 0);
        ASSERT_LE(lag, 2);
    }
    struct Case {
        std::int64_t difference;
        const char* warning; // null: none
    } cases[] = {
        {120, nullptr},
        {-120, nullptr},
        {121, "The time of the device and the computer does not match! (difference: 121 seconds)."},
        {-121, "The time of the device and the computer does not match! (difference: -121 seconds)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.difference);
        DeviceBench b({.open = false});
        lockAll(b);
        b.detector.setClockOffset(lag - c.difference);
        b.open();
        if (c.warning) {
            EXPECT_EQ(redLinesOf(*b.window), QStringList{c.warning});
        } else {
            EXPECT_TRUE(redLinesOf(*b.window).isEmpty());
        }
    }
}

TEST(MainPageDecode, ShowsDetectorClockAndSwitchMarks)
{
    DeviceBench b({.open = false});
    b.detector.state.InfBeep = 1;
    b.detector.state.InfVibr = 1;
    b.detector.state.InfAlarm = 1;
    b.detector.setClockOffset(3600);
    b.open();
    const MainPage& page = b.window->mainPage();
    const QDateTime shown(page.dateBox->date(), page.timeBox->time());
    // Shown at the decode; the settings read that follows takes a few seconds more.
    EXPECT_NEAR(double(b.t.clock.now().secsTo(shown)), 3600.0, 6.0);
    // Locked signalling leaves the marks clear; nothing changed, nothing sent.
    EXPECT_FALSE(page.beepSwitch->isChecked());
    EXPECT_FALSE(page.vibroSwitch->isChecked());
    EXPECT_FALSE(page.alarmSwitch->isChecked());
    // The window opens with the device information and the settings table.
    EXPECT_EQ(commandsOf(b.takeRequests()), (QList<int>{46, 102}));
}

struct ActionCase {
    const char* name;
    std::function<void(DeviceBench&)> act;
    int command;
    QByteArray payload;
    const char* logLine;
};

TEST(MainPageActions, SendTheirCommandsWithLogLines)
{
    const ActionCase cases[] = {
        {"blink", [](DeviceBench& b) { b.window->mainPage().blinkButton->click(); }, 39, {}, "Blink.."},
        {"beep", [](DeviceBench& b) { b.window->mainPage().beepButton->click(); }, 47, {}, "Beep.."},
        {"reboot", [](DeviceBench& b) { b.window->mainPage().rebootButton->click(); }, 23,
         devinfo::encodeRebootDev(), "Reboot.."},
        {"serial",
         [](DeviceBench& b) {
             b.window->mainPage().serialBox->setText(QStringLiteral(" 5678 "));
             b.window->mainPage().setSerialButton->click();
         },
         64, QByteArray::fromHex("2E160000"), "Set serial number of device.."},
        {"device mode",
         [](DeviceBench& b) {
             b.window->mainPage().deviceModeBox->setCurrentText(QStringLiteral("2"));
             b.window->mainPage().setDeviceModeButton->click();
         },
         36, QByteArray::fromHex("02"), "Set 2 device mode.."},
        {"log interval",
         [](DeviceBench& b) {
             b.window->mainPage().logTimeoutBox->setValue(30);
             b.window->mainPage().setLogTimeoutButton->click();
         },
         67, QByteArray::fromHex("1E"), "Set Log Timeout.."},
        {"NFC power down disable", [](DeviceBench& b) { b.window->mainPage().nfcPowerDownDisable->click(); }, 66,
         QByteArray::fromHex("01"), "Disable NFC PowerDown.."},
        {"NFC power down enable", [](DeviceBench& b) { b.window->mainPage().nfcPowerDownEnable->click(); }, 66,
         QByteArray::fromHex("00"), "Enable NFC PowerDown.."},
        {"set time",
         [](DeviceBench& b) {
             b.window->mainPage().dateBox->setDate(QDate(2026, 5, 4));
             b.window->mainPage().timeBox->setTime(QTime(3, 2, 1));
             b.window->mainPage().setTimeButton->click();
         },
         3,
         devinfo::encodeSetTime(*devinfo::clockValue(QDateTime(QDate(2026, 5, 4), QTime(3, 2, 1))), 0),
         "Set time in device.."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceBench b;
        b.takeRequests();
        const int before = int(b.log().size());
        c.act(b);
        ASSERT_TRUE(b.settle());
        const auto requests = b.takeRequests();
        ASSERT_EQ(requests.size(), 1);
        EXPECT_EQ(requests[0].command, c.command);
        EXPECT_EQ(requests[0].payload.toHex(), c.payload.toHex());
        const QStringList lines = b.logTexts().mid(before);
        EXPECT_EQ(lines, (QStringList{c.logLine, "Complete."}));
    }
}

TEST(MainPageActions, SerialNumberChangesTheCaption)
{
    DeviceBench b;
    b.window->mainPage().serialBox->setText(QStringLiteral("77"));
    b.window->mainPage().setSerialButton->click();
    ASSERT_TRUE(b.settle());
    EXPECT_EQ(b.detector.state.serial, 77u);
    EXPECT_EQ(b.window->windowTitle(), "Device №: 77; ID: " + b.window->GetInfDeviceS.cpu_id);
}

TEST(MainPageActions, TextThatIsNotANumberStopsWithAMessage)
{
    DeviceBench b;
    b.takeRequests();
    b.window->mainPage().serialBox->setText(QStringLiteral("12a"));
    b.window->mainPage().setSerialButton->click();
    b.window->mainPage().deviceModeBox->setCurrentText(QStringLiteral("x"));
    b.window->mainPage().setDeviceModeButton->click();
    ASSERT_TRUE(b.settle());
    EXPECT_TRUE(b.takeRequests().isEmpty());
    EXPECT_EQ(b.t.prompts.messages(),
              (QStringList{"'12a' is not a valid integer value", "'x' is not a valid integer value"}));
}

TEST(MainPageActions, BatteryReplacedAsksFirst)
{
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        DeviceBench b;
        b.takeRequests();
        b.t.prompts.answers = {yes};
        b.window->mainPage().batteryReplacedButton->click();
        ASSERT_TRUE(b.settle());
        ASSERT_EQ(b.t.prompts.questions(), QStringList{"Would the battery have been replaced?"});
        EXPECT_EQ(b.t.prompts.asked.last().caption, "Battery Replaced");
        const auto requests = b.takeRequests();
        EXPECT_EQ(requests.size(), yes ? 1 : 0);
        if (yes) {
            EXPECT_EQ(requests[0].command, 70);
        }
        EXPECT_EQ(b.window->mainPage().batteryReplacedButton->isVisibleTo(b.window), !yes);
    }
}

TEST(MainPageActions, RussianUserModeBatteryQuestion)
{
    DeviceBench b({.manufacturing = false, .language = LanguageSetting::Russian, .open = false});
    b.detector.state.legacyLayout = true;
    b.detector.state.battery = 0;
    b.open();
    b.t.prompts.answers = {true};
    b.window->mainPage().batteryReplacedButton->click();
    ASSERT_TRUE(b.settle());
    EXPECT_EQ(b.t.prompts.questions(), QStringList{"Вы уверены что в приборе уже установлена новая батарея?"});
    EXPECT_EQ(b.t.prompts.asked.last().caption, "Замена батареи");
    EXPECT_EQ(b.logTexts().mid(b.logTexts().size() - 2), (QStringList{"Замена батареи..", "Завершено."}));
}

TEST(MainPageSwitches, ClickWhileBusySendsNothingAndLocksThePanel)
{
    DeviceBench b;
    b.takeRequests();
    MainPage& page = b.window->mainPage();
    // Outside live polling the switches are disabled during every exchange;
    // with polling running they stay clickable.
    b.window->StartMon = 0;
    page.blinkButton->click(); // an exchange is running now
    ASSERT_TRUE(page.beepSwitch->isEnabled());
    ASSERT_TRUE(b.window->busy());
    const bool before = page.beepSwitch->isChecked();
    page.beepSwitch->click();
    EXPECT_EQ(page.beepSwitch->isChecked(), !before);
    EXPECT_FALSE(page.switchPanel->isEnabled());
    ASSERT_TRUE(b.settle());
    const auto requests = b.takeRequests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].command, 39);
    EXPECT_TRUE(page.switchPanel->isEnabled());
}

TEST(MainPageSwitches, ClickWhenIdleSendsTheLock)
{
    DeviceBench b;
    MainPage& page = b.window->mainPage();
    ASSERT_TRUE(page.beepSwitch->isChecked());
    b.takeRequests();
    const int before = int(b.log().size());
    page.beepSwitch->click();
    ASSERT_TRUE(b.settle());
    const auto requests = b.takeRequests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].command, 35);
    EXPECT_EQ(requests[0].payload.toHex(), "01");
    EXPECT_EQ(b.logTexts().mid(before), (QStringList{"Disable beep..", "Complete."}));
    EXPECT_EQ(b.detector.state.InfBeep, 1);
}

} // namespace
} // namespace zt::test
