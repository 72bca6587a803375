/*
 * Tests the device window's alarms page against a simulated detector driven through DeviceBench.
 * It covers writing the eight gas thresholds (command 17), reading them back (16), the vibration
 * alarm level (80 and 81) and the alarm tests (38 and 40), and how the page's refresh, captions
 * and visible rows depend on manufacturing or user mode, language and firmware. Each test builds a
 * fresh bench, clicks page widgets or calls sendByBuilder, then checks the captured requests, the
 * log lines added after a remembered size, any message boxes and the detector's stored state.
 * setBuilder swaps a follow-on command for a counter, so a test can see where a read chain goes
 * without running that step.
 */
#include "assembly/DeviceWindowAssembly.h"
#include "config/AlarmsPage.h"
#include "config/SensorUnitsGroup.h"
#include "config/SheetStub.h"
#include "device/MainPage.h"
#include "support/DeviceBench.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace zt::test {
namespace {

using namespace alarms;

// Writes the eight threshold cells in index order: level 1 for CxHy, O2, CO and H2S, then level 2
// in the same gas order.
void setCells(AlarmsPage& page, const std::array<const char*, 8>& texts)
{
    for (int i = 0; i < 8; ++i)
        page.setCellText(i, QString::fromUtf8(texts[std::size_t(i)]));
}

// Reads the eight cells back in the same index order setCells uses, so the two can be compared
// directly.
QStringList cells(const AlarmsPage& page)
{
    QStringList out;
    for (int i = 0; i < 8; ++i)
        out << page.cellText(i);
    return out;
}

// Methane cells are scaled by 100 and the other gases by 10, for example "19,5" becomes 195 and
// methane "20" becomes 2000, giving the stored table checked at the end.
TEST(AlarmsPagePut, DefaultsGoOutAsTheThresholdTable)
{
    DeviceBench b;
    AlarmsPage& page = alarmsPageOf(*b.window);
    // The default button fills every cell, so no cell text from a previous state can leak into the
    // send.
    page.defaultButton->click();
    EXPECT_EQ(cells(page), (QStringList{"10", "19,5", "20", "10", "20", "23,5", "40", "20"}));
    // Level 1 in column 1, level 2 in column 2, gases in rows 1 to 4.
    EXPECT_EQ(page.grid->item(2, 1)->text(), "19,5");
    EXPECT_EQ(page.grid->item(3, 2)->text(), "40");
    // Log lines before this index come from opening the window; only the put's own lines are
    // compared.
    const int from = int(b.log().size());
    const auto r = requestsOf(b, [&] { page.putButton->click(); });
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r[0].command, 17);
    // Sixteen payload bytes, two for each of the eight thresholds in cell order.
    EXPECT_EQ(r[0].payload.toHex(' ').toUpper(), "E8 03 C3 00 C8 00 64 00 D0 07 EB 00 90 01 C8 00");
    EXPECT_EQ(b.logTexts().mid(from), (QStringList{"Send Alarms..", "Complete."}));
    // A valid send raises no message box at all, not even a confirmation.
    EXPECT_TRUE(b.t.prompts.asked.isEmpty());
    EXPECT_EQ(b.detector.state.thresholds, (ThresholdTable{1000, 195, 200, 100, 2000, 235, 400, 200}));
}

// Each failing case collects all its check messages into a single box, each message prefixed by
// "\n\r", and nothing is written to the log because the checks run before the send begins.
TEST(AlarmsPagePut, FailedChecksShowOneBoxAndSendNothing)
{
    struct Case {
        const char* name;
        std::array<const char*, 8> cells;
        const char* message;
    } cases[] = {
        {"O2 20,9 / 20,9",
         {"10", "20,9", "20", "10", "20", "20,9", "40", "20"},
         "\n\rO2/E-Chem: Alarm1 must be < 20,9 %!\n\rO2/E-Chem: Alarm2 must be > 20,9 %!"},
        {"CO 40 / 40", {"10", "19,5", "40", "10", "20", "23,5", "40", "20"}, "\n\rCO: Alarm1 must be < or = Alarm2!"},
        {"two negatives",
         {"-1", "19,5", "-1", "10", "20", "23,5", "40", "20"},
         "\n\rCxHy: Alarm1 must be > or = 0\n\rCO: Alarm1 must be > or = 0"},
        {"methane above 600", {"10", "19,5", "20", "10", "600,01", "23,5", "40", "20"},
         "\n\rCxHy: Alarm2 must be < or = 600"},
    };
    // A new bench for each case keeps one case's message boxes and log out of the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceBench b;
        AlarmsPage& page = alarmsPageOf(*b.window);
        setCells(page, c.cells);
        const int from = int(b.log().size());
        EXPECT_TRUE(requestsOf(b, [&] { page.putButton->click(); }).isEmpty());
        EXPECT_EQ(b.t.prompts.messages(), QStringList{QString::fromUtf8(c.message)});
        EXPECT_TRUE(b.logTexts().mid(from).isEmpty());
    }
}

// With a dot decimal separator the cells still get comma defaults, so "20.9" must be typed with a
// dot before the checks accept it; the O2 limit in the message then uses a dot as well.
TEST(AlarmsPagePut, DotSystemTakesCommaDefaults)
{
    DeviceBench b;
    b.t.locale.setDecimalSeparator(u'.');
    AlarmsPage& page = alarmsPageOf(*b.window);
    page.defaultButton->click();
    // 20.9 fails because O2 level 1 must stay strictly below 20.9, as the first case of the
    // failed-checks test shows.
    page.setCellText(O2Alarm1, QStringLiteral("20.9"));
    EXPECT_TRUE(requestsOf(b, [&] { page.putButton->click(); }).isEmpty());
    EXPECT_EQ(b.t.prompts.messages(), QStringList{"\n\rO2/E-Chem: Alarm1 must be < 20.9 %!"});
    page.setCellText(O2Alarm1, QStringLiteral("19.5"));
    const auto r = requestsOf(b, [&] { page.putButton->click(); });
    ASSERT_EQ(r.size(), 1);
    // Same payload as with comma cells: only the separator differs, not the values.
    EXPECT_EQ(r[0].payload.toHex().toUpper(), "E803C300C8006400D007EB009001C800");
}

// A value that scales to a fraction fails only after "Send Alarms.." is logged; text that is not a
// number fails before any log line. Either way the window must not stay busy.
TEST(AlarmsPagePut, ConversionErrorsNameTheText)
{
    struct Case {
        const char* name;
        int cell;
        const char* text;
        const char* message;
        bool progressLine;
    } cases[] = {
        // Passes the checks; the scaled value is not whole.
        {"O2 19,55", O2Alarm1, "19,55", "'195,5' is not a valid integer value", true},
        {"methane 0,056", CxHyAlarm1, "0,056", "'5,6' is not a valid integer value", true},
        // Not a number: the checks cannot even be made.
        {"letters", H2SAlarm2, "2O", "'2O' is not a valid floating point value", false},
        {"empty", COAlarm1, "", "'' is not a valid floating point value", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceBench b;
        AlarmsPage& page = alarmsPageOf(*b.window);
        // Defaults first, so that only the one cell under test can fail.
        page.defaultButton->click();
        page.setCellText(c.cell, QString::fromUtf8(c.text));
        const int from = int(b.log().size());
        EXPECT_TRUE(requestsOf(b, [&] { page.putButton->click(); }).isEmpty());
        EXPECT_EQ(b.t.prompts.messages(), QStringList{QString::fromUtf8(c.message)});
        // progressLine tells the two failure points apart: conversion of the scaled value or
        // parsing of the typed text.
        EXPECT_EQ(b.logTexts().mid(from), c.progressLine ? QStringList{"Send Alarms.."} : QStringList{});
        EXPECT_FALSE(b.window->busy());
    }
}

// These cells pass the gas-rule checks, but the scaled value would not fit the detector's 16-bit
// field, so the range check refuses them. The refusal logs a red outcome line after the progress
// line and leaves the detector's thresholds at their initial values.
TEST(AlarmsPagePut, ThresholdsTheDetectorCannotHoldAreRefusedInOneBox)
{
    struct Case {
        const char* name;
        bool english;
        std::array<const char*, 8> cells;
        const char* message;
        const char* outcome;
    } cases[] = {
        // Past every check, but -10 and 70000 would reach the detector as
        // 65526 and 4464.
        {"O2 below zero, CO above the field",
         true,
         {"10", "-1", "20", "10", "20", "23,5", "7000", "20"},
         "\n\rO2/E-Chem: Alarm1 must be from 0 to 6553,5\n\rCO: Alarm2 must be from 0 to 6553,5",
         "Not sent: a value is outside the range the detector can store."},
        {"O2 level 2 above the field",
         true,
         {"10", "19,5", "20", "10", "20", "6553,6", "40", "20"},
         "\n\rO2/E-Chem: Alarm2 must be from 0 to 6553,5",
         "Not sent: a value is outside the range the detector can store."},
        {"Russian",
         false,
         {"10", "-0,5", "20", "10", "20", "23,5", "40", "20"},
         "\n\rO2/E-Chem: Порог1: допустимы значения от 0 до 6553,5",
         "Не отправлено: значение вне диапазона, который может хранить прибор."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Manufacturing mode goes with English here; the Russian case runs in user mode and
        // expects translated messages.
        DeviceBench b({.manufacturing = c.english, .language = c.english ? LanguageSetting::English
                                                                          : LanguageSetting::Russian});
        AlarmsPage& page = alarmsPageOf(*b.window);
        setCells(page, c.cells);
        const int from = int(b.log().size());
        EXPECT_TRUE(requestsOf(b, [&] { page.putButton->click(); }).isEmpty());
        EXPECT_EQ(b.t.prompts.messages(), QStringList{QString::fromUtf8(c.message)});
        const QStringList lines = b.logTexts().mid(from);
        // Exactly two lines: "Send Alarms.." and then the refusal.
        ASSERT_EQ(lines.size(), 2);
        EXPECT_EQ(lines[1], QString::fromUtf8(c.outcome));
        EXPECT_EQ(b.window->operationLog().colours().last(), LogColour::Red);
        EXPECT_FALSE(b.window->busy());
        // Comparing with a freshly constructed State shows the detector received no write at all.
        EXPECT_EQ(b.detector.state.thresholds, sim::SimDetectorFirmware::State{}.thresholds);
    }
}

// The upper limits: methane 600 gives 60000, 6553,5 on a ×10 field gives 65535, and H2S level 2 of
// 600 gives 6000.
TEST(AlarmsPagePut, TheLargestThresholdsTheDetectorHoldsGoOut)
{
    DeviceBench b;
    AlarmsPage& page = alarmsPageOf(*b.window);
    setCells(page, {"0", "0", "0", "0", "600", "6553,5", "6553,5", "600"});
    const auto r = requestsOf(b, [&] { page.putButton->click(); });
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(b.detector.state.thresholds, (ThresholdTable{0, 0, 0, 0, 60000, 65535, 65535, 6000}));
    EXPECT_TRUE(b.t.prompts.asked.isEmpty());
}

// Sheet values are rounded after scaling, so 6553,54 becomes 65535,4 and is kept as 65535. 6553,56
// becomes 65535,6, rounds to 65536, fails the range check and stops the send-all chain before
// command 17.
TEST(AlarmsPagePut, ASheetThresholdTheDetectorCannotHoldStopsTheSendAllChain)
{
    DeviceBench b;
    SheetStub sheet;
    // With a sheet link set, the builder for 17 takes its thresholds from the sheet's Alarms grid,
    // not from the page cells.
    alarmsPageOf(*b.window).setSheetLink(&sheet);
    const char* rows[] = {"10", "19,5", "20", "10", "20", "23,5", "6553,54", "20"};
    for (int row = 0; row < 8; ++row)
        sheet.setValue(ProductionSheetLink::Grid::Alarms, row, QString::fromUtf8(rows[row]));
    b.window->setBuilder(43, [] {}); // the chain's next step is not under test
    // The chain consumes this flag, so it must be set again before the second send.
    b.window->FlagSendAllSettings = 1;
    // Rounded from the sheet: 65535,4 is kept as 65535 ...
    auto r = requestsOf(b, [&] { b.window->sendByBuilder(17); });
    ASSERT_FALSE(r.isEmpty());
    EXPECT_EQ(r[0].command, 17);
    EXPECT_EQ(b.detector.state.thresholds[COAlarm2], 65535);
    // ... 65535,6 would wrap to 0.
    b.window->FlagSendAllSettings = 1;
    sheet.setValue(ProductionSheetLink::Grid::Alarms, COAlarm2, QStringLiteral("6553,56"));
    r = requestsOf(b, [&] { b.window->sendByBuilder(17); });
    EXPECT_TRUE(r.isEmpty());
    EXPECT_EQ(b.t.prompts.messages(), QStringList{"\n\rCO: Alarm2 must be from 0 to 6553,5"});
    // The refused send leaves the detector holding the value from the first send.
    EXPECT_EQ(b.detector.state.thresholds[COAlarm2], 65535);
}

// A read started by the button ends with the grid: it updates the unit captions once and does not
// go on to the settings read (102). It also resets getButtonTag to 0.
TEST(AlarmsPageGet, ButtonReadEndsWithTheGrid)
{
    DeviceBench b;
    int settingsReads = 0;
    int unitCaptions = 0;
    b.window->setBuilder(102, [&] { ++settingsReads; });
    AlarmsPage& page = alarmsPageOf(*b.window);
    page.setUnitCaptionsHandler([&] { ++unitCaptions; });
    // Scaled back, 5/100 shows as "0,05", 201/10 as "20,1" and 6000/10 as "600".
    b.detector.state.thresholds = {5, 180, 201, 65, 4000, 250, 1000, 6000};
    const int from = int(b.log().size());
    const auto r = requestsOf(b, [&] { page.getButton->click(); });
    EXPECT_EQ(commandsOf(r), QList<int>{16});
    EXPECT_EQ(cells(page), (QStringList{"0,05", "18", "20,1", "6,5", "40", "25", "100", "600"}));
    EXPECT_EQ(b.logTexts().mid(from), (QStringList{"Get Alarms..", "Complete."}));
    EXPECT_EQ(settingsReads, 0);
    EXPECT_EQ(unitCaptions, 1);
    EXPECT_EQ(page.getButtonTag, 0);

    // Read on its own (a page show) it goes on to the settings table.
    b.window->sendByBuilder(16);
    ASSERT_TRUE(b.settle());
    EXPECT_EQ(settingsReads, 1);
    EXPECT_EQ(unitCaptions, 1);
    // After a display-unit change it ends like the button's read.
    alarmsPageOf(*b.window).unitsGroup().SensUnitUpdatedFlag = 1;
    // A raised SensUnitUpdatedFlag makes this read end like the button's read, and the flag is
    // cleared once it is used.
    b.window->sendByBuilder(16);
    ASSERT_TRUE(b.settle());
    EXPECT_EQ(settingsReads, 1);
    EXPECT_EQ(unitCaptions, 2);
    EXPECT_EQ(alarmsPageOf(*b.window).unitsGroup().SensUnitUpdatedFlag, 0);
}

// When a sheet is linked and FlagCurrentValue is set, the read writes the thresholds into the
// sheet's Alarms grid and goes on to the radio read (52) instead of the settings read.
TEST(AlarmsPageGet, ProductionSheetReadGoesOnToTheRadio)
{
    DeviceBench b;
    SheetStub sheet;
    int settingsReads = 0;
    int radioReads = 0;
    b.window->setBuilder(102, [&] { ++settingsReads; });
    b.window->setBuilder(52, [&] { ++radioReads; });
    alarmsPageOf(*b.window).setSheetLink(&sheet);
    b.window->FlagCurrentValue = 1;
    const auto r = requestsOf(b, [&] { b.window->sendByBuilder(16); });
    EXPECT_EQ(commandsOf(r), QList<int>{16});
    EXPECT_EQ(radioReads, 1);
    EXPECT_EQ(settingsReads, 0);
    // The bench detector's initial thresholds read back as the same texts the default button
    // produces.
    const char* expected[] = {"10", "19,5", "20", "10", "20", "23,5", "40", "20"};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(sheet.value(ProductionSheetLink::Grid::Alarms, i), expected[i]) << i;
}

// The scaling round-trips: each typed text comes back unchanged after a write, a cleared grid and
// a read, including two-decimal methane values such as "55,55" (5555) and "0,25" (25).
TEST(AlarmsPageRoundTrip, WrittenThresholdsReadBack)
{
    DeviceBench b;
    AlarmsPage& page = alarmsPageOf(*b.window);
    const std::array<const char*, 8> typed{"0,25", "18,5", "15", "5,5", "55,55", "24", "300", "599,9"};
    setCells(page, typed);
    ASSERT_EQ(commandsOf(requestsOf(b, [&] { page.putButton->click(); })), QList<int>{17});
    EXPECT_EQ(b.detector.state.thresholds, (ThresholdTable{25, 185, 150, 55, 5555, 240, 3000, 5999}));
    setCells(page, {"", "", "", "", "", "", "", ""});
    ASSERT_EQ(commandsOf(requestsOf(b, [&] { page.getButton->click(); })), QList<int>{16});
    QStringList expected;
    for (const char* t : typed)
        expected << QString::fromUtf8(t);
    EXPECT_EQ(cells(page), expected);
}

// With auto refresh off, only the first show of the page reads the thresholds; a later show sends
// nothing until auto refresh is on again.
TEST(AlarmsPageShow, FactoryRefreshAndColumns)
{
    DeviceBench b;
    int settingsReads = 0;
    b.window->setBuilder(102, [&] { ++settingsReads; });
    AlarmsPage& page = alarmsPageOf(*b.window);
    MainPage& main = b.window->mainPage();
    auto show = [&] {
        b.window->setActivePage(TMDIChild::PageLog);
        return commandsOf(requestsOf(b, [&] { b.window->setActivePage(TMDIChild::PageAlarms); }));
    };
    main.autoRefreshButton->click(); // off
    // The first show also runs the settings read once and leaves FlagAlarmPageUpd, FlagShowAllCoef
    // and EndComm set to 1.
    EXPECT_EQ(show(), QList<int>{16}); // first show
    EXPECT_EQ(settingsReads, 1);
    EXPECT_EQ(b.window->FlagAlarmPageUpd, 1);
    EXPECT_EQ(b.window->FlagShowAllCoef, 1);
    EXPECT_EQ(b.window->EndComm, 1);
    EXPECT_EQ(page.grid->columnWidth(1), 177);
    EXPECT_EQ(page.grid->columnWidth(2), 177);
    // In manufacturing mode the vibration level group stays hidden and every gas row is shown.
    EXPECT_TRUE(page.alarmLevelGroup->isHidden());
    EXPECT_FALSE(page.grid->isRowHidden(AlarmsPage::RowH2S));
    EXPECT_EQ(page.grid->item(AlarmsPage::RowCxHy, 0)->text(), "CH4");
    // The expected captions are written as escapes because their letters are not plain ASCII, so a
    // Latin "O2" or "CO" would not match.
    EXPECT_EQ(page.grid->item(AlarmsPage::RowO2, 0)->text(), "\u041E2/E-Chem");
    EXPECT_EQ(page.grid->item(AlarmsPage::RowCO, 0)->text(), "\u0421\u041E");
    EXPECT_EQ(page.grid->item(0, 1)->text(), "Alarm (Level 1)");
    EXPECT_EQ(page.methaneRuleCaption->text(), "CH4");
    EXPECT_TRUE(show().isEmpty());
    main.autoRefreshButton->click(); // on
    EXPECT_EQ(show(), QList<int>{16});
}

// Opening the window is delayed so that the detector's firmware version can be set first.
TEST(AlarmsPageShow, UserModeOldFirmwareReadsThresholds)
{
    DeviceBench b({.manufacturing = false, .open = false});
    b.detector.state.sw_min = 14;
    b.open();
    int statusReads = 0;
    b.window->setBuilder(69, [&] { ++statusReads; });
    AlarmsPage& page = alarmsPageOf(*b.window);
    // Rows stay hidden until the sensor status reports their gas.
    for (int row = AlarmsPage::RowCxHy; row <= AlarmsPage::RowH2S; ++row)
        EXPECT_TRUE(page.grid->isRowHidden(row)) << row;
    const auto r = requestsOf(b, [&] { b.window->setActivePage(TMDIChild::PageAlarms); });
    // The thresholds, then the settings table; the window's opening took
    // the first settings answer (the one that goes on to the radio
    // settings), so this one goes on to the coefficients.
    EXPECT_EQ(commandsOf(r), (QList<int>{16, 102, 5}));
    // This firmware does not use the sensor status read (69) that current firmware sends.
    EXPECT_EQ(statusReads, 0);
    // User mode uses narrower value columns than the 177 of manufacturing mode.
    EXPECT_EQ(page.grid->columnWidth(0), 84);
    EXPECT_EQ(page.grid->columnWidth(1), 167);
    EXPECT_EQ(page.methaneRuleCaption->text(), "CxHy");
    // A detector this old is a legacy one: no vibration level.
    EXPECT_TRUE(page.alarmLevelGroup->isHidden());
    // The user mode ends its refresh chain with FlagShowAllCoef cleared.
    EXPECT_EQ(b.window->FlagShowAllCoef, 0);
    // showSensorRow reveals only the row it is given; the other gas rows stay hidden.
    page.showSensorRow(AlarmsPage::RowO2);
    EXPECT_FALSE(page.grid->isRowHidden(AlarmsPage::RowO2));
    EXPECT_TRUE(page.grid->isRowHidden(AlarmsPage::RowCO));
}

// The status builder is replaced by a counter, so no requests are captured, yet each show triggers
// it again, not just the first one.
TEST(AlarmsPageShow, UserModeCurrentFirmwareAsksForTheSensorStatusOnEveryShow)
{
    DeviceBench b({.manufacturing = false});
    int statusReads = 0;
    b.window->setBuilder(69, [&] { ++statusReads; });
    for (int round = 1; round <= 2; ++round) {
        b.window->setActivePage(TMDIChild::PageLog);
        EXPECT_TRUE(requestsOf(b, [&] { b.window->setActivePage(TMDIChild::PageAlarms); }).isEmpty());
        EXPECT_EQ(statusReads, round);
    }
    // Current firmware in user mode shows the vibration level group.
    EXPECT_FALSE(alarmsPageOf(*b.window).alarmLevelGroup->isHidden());
}

TEST(AlarmsPageShow, LegacyDetectorHasNoAlarmLevel)
{
    DeviceBench b({.manufacturing = false, .open = false});
    // A minimum firmware version of 26 is still treated as legacy, so the vibration level group
    // stays hidden.
    b.detector.state.sw_min = 26;
    b.open();
    b.window->setActivePage(TMDIChild::PageAlarms);
    ASSERT_TRUE(b.settle());
    EXPECT_TRUE(alarmsPageOf(*b.window).alarmLevelGroup->isHidden());
}

TEST(AlarmsPageCaptions, UserModeLanguages)
{
    struct Case {
        LanguageSetting language;
        // The caption of each widget in this order is compared against the expected text for that
        // language.
        QStringList expected; // column 1, column 2, put, default, get, level group, warning, row 1
    } cases[] = {
        {LanguageSetting::English,
         {"Alarm (Level1)", "Alarm (Level2)", "Put To Device", "Default Alarms", "Get From Device", "Alarm Level",
          "Value higher \"1\" reduce battery life", "CxHy"}},
        {LanguageSetting::Russian,
         {"Порог (Уровень1)", "Порог (Уровень2)", "Установить в прибор", "Значения по умолчанию",
          "Считать с прибора", "Уровень вибросигнализации",
          "Значение выше \"1\" серьезно сокращает срок службы батареи", "CxHy"}},
    };
    for (const auto& c : cases) {
        DeviceBench b({.manufacturing = false, .language = c.language});
        AlarmsPage& p = alarmsPageOf(*b.window);
        EXPECT_EQ((QStringList{p.grid->item(0, 1)->text(), p.grid->item(0, 2)->text(), p.putButton->text(),
                               p.defaultButton->text(), p.getButton->text(), p.alarmLevelGroup->title(),
                               p.levelWarning->text(), p.grid->item(AlarmsPage::RowCxHy, 0)->text()}),
                  c.expected);
    }
}

// Manufacturing mode keeps the designed texts, which differ from the user-mode English captions:
// "Alarm (Level 2)" has a space where user mode shows "Alarm (Level2)".
TEST(AlarmsPageCaptions, FactoryKeepsTheDesignCaptions)
{
    DeviceBench b;
    AlarmsPage& p = alarmsPageOf(*b.window);
    EXPECT_EQ(p.grid->item(0, 2)->text(), "Alarm (Level 2)");
    EXPECT_EQ(p.levelWarning->text(), "Value higher \"1\" reduce battery life");
    EXPECT_EQ(p.sensorsSettingsGroup->title(), "Sensors Settings");
}

TEST(AlarmLevel, PutAndGet)
{
    DeviceBench b({.manufacturing = false});
    AlarmsPage& page = alarmsPageOf(*b.window);
    // The level combo offers three entries and starts at "1", the detector's initial level.
    EXPECT_EQ(page.levelBox->count(), 3);
    EXPECT_EQ(page.levelBox->currentText(), "1");
    page.levelBox->setCurrentText(QStringLiteral("2"));
    int from = int(b.log().size());
    auto r = requestsOf(b, [&] { page.levelPutButton->click(); });
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r[0].command, 80);
    // The level is sent as a single byte.
    EXPECT_EQ(r[0].payload.toHex(), "02");
    EXPECT_EQ(b.logTexts().mid(from), (QStringList{"Set Reg Vibro..", "Complete."}));
    EXPECT_EQ(b.detector.state.vibrationLevel, 2);

    b.detector.state.vibrationLevel = 3;
    from = int(b.log().size());
    r = requestsOf(b, [&] { page.levelGetButton->click(); });
    EXPECT_EQ(commandsOf(r), QList<int>{81});
    EXPECT_EQ(page.levelBox->currentText(), "3");
    // Reading the level adds no log lines, unlike the put.
    EXPECT_TRUE(b.logTexts().mid(from).isEmpty());

    // The combo is editable, so any text can reach the put; text that is not an integer is refused
    // before anything is logged.
    page.levelBox->setEditText(QStringLiteral("two"));
    EXPECT_TRUE(requestsOf(b, [&] { page.levelPutButton->click(); }).isEmpty());
    EXPECT_EQ(b.t.prompts.messages(), QStringList{"'two' is not a valid integer value"});
}

TEST(AlarmLevel, LevelsThatDoNotFitOneByteAreRefused)
{
    // 300 would reach the detector as 44, -1 as 255.
    for (const char* text : {"300", "256", "-1"}) {
        SCOPED_TRACE(text);
        DeviceBench b({.manufacturing = false, .language = LanguageSetting::English});
        AlarmsPage& page = alarmsPageOf(*b.window);
        page.levelBox->setEditText(QString::fromLatin1(text));
        const int from = int(b.log().size());
        EXPECT_TRUE(requestsOf(b, [&] { page.levelPutButton->click(); }).isEmpty());
        EXPECT_EQ(b.t.prompts.messages(), QStringList{"Vibration level must be from 0 to 255."});
        EXPECT_EQ(b.logTexts().mid(from), (QStringList{"Set Reg Vibro..",
                                                       "Not sent: a value is outside the range the detector can store."}));
        EXPECT_EQ(b.detector.state.vibrationLevel, 1);
        EXPECT_FALSE(b.window->busy());
    }
}

// Each alarm test is a single command with an empty payload, and the detector counts each test it
// receives.
TEST(AlarmTests, BothLevels)
{
    DeviceBench b;
    const int from = int(b.log().size());
    const auto r = requestsOf(b, [&] {
        b.window->sendByBuilder(38);
        // Settling between the two commands lets the first finish before the second is queued.
        ASSERT_TRUE(b.settle());
        b.window->sendByBuilder(40);
    });
    EXPECT_EQ(commandsOf(r), (QList<int>{38, 40}));
    EXPECT_TRUE(r[0].payload.isEmpty());
    EXPECT_EQ(b.logTexts().mid(from), (QStringList{"Test Alarm1..", "Complete.", "Test Alarm2..", "Complete."}));
    EXPECT_EQ(b.detector.counters().alarmTests1, 1);
    EXPECT_EQ(b.detector.counters().alarmTests2, 1);
}

TEST(AlarmTests, RussianProgressLines)
{
    DeviceBench b({.manufacturing = false, .language = LanguageSetting::Russian});
    const int from = int(b.log().size());
    // In Russian user mode the two calls log these lines. The threshold read goes on to the
    // settings and then the coefficients reads, and the chain logs one more completion line at its
    // end.
    alarmsPageOf(*b.window).CR95HF_TestAlarm2();
    ASSERT_TRUE(b.settle());
    alarmsPageOf(*b.window).CR95HF_GetAlarmSignaling();
    ASSERT_TRUE(b.settle());
    EXPECT_EQ(b.logTexts().mid(from),
              (QStringList{"Протестировать порог 2..", "Завершено.", "Получение порогов..", "Завершено.",
                           "Получение настроек..", "Завершено.", "Получение всех коэффициентов датчиков..",
                           "Завершено.", "Завершено."}));
}

} // namespace
} // namespace zt::test
