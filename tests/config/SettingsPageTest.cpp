/*
 * Tests the settings page of a device window against a simulated detector on a DeviceBench.
 * Showing the page reads the settings (command 102), and Put writes them (command 85) as a 57-byte
 * payload. The tests cover the current 26-field layout and an older 22-field one, and how the
 * units byte and E-Chem flag are decoded into the Alarms page's units group. The later tests
 * follow the requests that window flags chain after a settings answer or send. Every test builds
 * its own bench, so no state is shared between tests.
 */
#include "assembly/DeviceWindowAssembly.h"
#include "config/AlarmsPage.h"
#include "config/SensorUnitsGroup.h"
#include "config/SettingsPage.h"
#include "config/SheetStub.h"
#include "device/MainPage.h"
#include "support/DeviceBench.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace zt::test {
namespace {

using Grid = ProductionSheetLink::Grid;

// Parks the window on the log page first, so that switching to the target page is always a fresh
// entry. It returns only the command codes sent by that second switch.
QList<int> show(DeviceBench& b, int page)
{
    b.window->setActivePage(TMDIChild::PageLog);
    return commandsOf(requestsOf(b, [&] { b.window->setActivePage(page); }));
}

// Row 0 is the heading row, so values start at row 1: a 27-row table gives 26 strings.
QStringList column(const QTableWidget& t, int c)
{
    QStringList out;
    for (int r = 1; r < t.rowCount(); ++r)
        out << t.item(r, c)->text();
    return out;
}

// Fills every value row from 1 on and leaves the heading row alone, so the put tests start from an
// all-zero table and each case changes a single field.
void setAllCells(SettingsPage& page, const QString& text)
{
    for (int r = 1; r < page.table->rowCount(); ++r)
        page.setValueText(r, text);
}

// The current layout's names in table order: row r holds kCurrentNames[r - 1], so row 14 is
// CoefCHEMppmToMg, row 21 Life_Time_Prescaller, row 25 SensorsUnits and row 26 O2Chem.
const QStringList kCurrentNames{
    "LED_Alarm_PWM",        "Vibro_PWM",        "Led_Alarm_Time",          "Led_AlarmSlow_Time",
    "Alarm_BeepOff_TimeOut", "Alarm_TimeOut",    "LedRedSCR_PWM",           "LedGreenSCR_PWM",
    "LedSCR_Time",          "Vref_WarmUp_Time", "LPS_WarmUP_Time",         "CoefH2SppmToMg",
    "CoefCOppmToMg",        "CoefCHEMppmToMg",  "NFCTimeOutDetectSeconds", "NFCTimeOutWaitMinutes",
    "BattLow",              "Log_State",        "Pressure_State",          "Life_Time_Week",
    "Life_Time_Prescaller", "CoefVolToLEL",     "LogTimeOut",              "LogAlarmTimeOut",
    "SensorsUnits",         "O2Chem"};

// A detector on the bench with every row of its table distinct.
void distinctSettings(sim::SimDetectorFirmware& d)
{
    auto& s = d.state.settings;
    // Starts from factory values, then sets fields whose display is worth checking: a negative
    // prescaler must stay signed, units 0x13 must show as 19, and reserved has no row but must
    // survive in settingsRecord.
    s = sim::factorySettings();
    s.CoefCHEMppmToMg = 314;
    s.Life_Time_Prescaller = -5;
    s.SensorsUnits = 0x13;
    s.O2Chem = 1;
    s.reserved = 0x0102;
}

TEST(SettingsPageShow, FirstShowReadsTheTable)
{
    DeviceBench b;
    distinctSettings(b.detector);
    SettingsPage& page = settingsPageOf(*b.window);
    const int from = int(b.log().size());
    // With auto refresh on, the first entry sends exactly one settings read.
    EXPECT_EQ(show(b, TMDIChild::PageSettings), QList<int>{102});
    EXPECT_EQ(b.logTexts().mid(from), (QStringList{"Get settings (energy consumption)..", "Complete."}));
    // 27 rows are the heading plus the 26 current fields; the two columns are name and value.
    ASSERT_EQ(page.table->rowCount(), 27);
    ASSERT_EQ(page.table->columnCount(), 2);
    EXPECT_EQ(column(*page.table, 0), kCurrentNames);
    // Values are shown in decimal: 0x13 reads as 19, the prescaler stays at -5, and 314 is the
    // CHEM coefficient set in distinctSettings.
    EXPECT_EQ(column(*page.table, 1),
              (QStringList{"500", "700", "200", "1000", "30", "300", "100", "100", "50", "20", "10", "142", "116",
                           "314", "5", "2", "33", "1", "1", "104", "-5", "227", "15", "5", "19", "1"}));
    // Names and the heading row are fixed; values are typed.
    EXPECT_FALSE(page.table->item(3, 0)->flags() & Qt::ItemIsEditable);
    EXPECT_FALSE(page.table->item(0, 1)->flags() & Qt::ItemIsEditable);
    EXPECT_TRUE(page.table->item(3, 1)->flags() & Qt::ItemIsEditable);
    // The geometry is fixed: both columns are 154 px wide and rows are 18 px high.
    EXPECT_EQ(page.table->columnWidth(0), 154);
    EXPECT_EQ(page.table->columnWidth(1), 154);
    EXPECT_EQ(page.table->rowHeight(5), 18);
    EXPECT_EQ(page.sequenceCaption->text(),
              "LEDR_PWM -> BEEP_ON/VIBRO_ON -> LED_ALARM_TIME -> LEDR_PWM -> LED_ALARM_TIME -> ALARM_OFF -> "
              "BEEP_OFF_TIMEOUT -> ALARM_TIMEOUT");
    // reserved has no row in the table, but the record keeps the value the detector sent.
    EXPECT_EQ(page.settingsRecord().reserved, 0x0102);
    EXPECT_EQ(b.window->EndComm, 0);
}

TEST(SettingsPageShow, AutoRefreshOffKeepsWhatIsShown)
{
    DeviceBench b;
    SettingsPage& page = settingsPageOf(*b.window);
    MainPage& main = b.window->mainPage();
    // Turns auto refresh off; the first show still reads, because nothing has been shown yet.
    main.autoRefreshButton->click(); // off
    EXPECT_EQ(show(b, TMDIChild::PageSettings), QList<int>{102}); // first show
    page.setValueText(1, QStringLiteral("432"));
    // The second show sends nothing.
    EXPECT_TRUE(show(b, TMDIChild::PageSettings).isEmpty());
    // A show without a read must not put zeros in front of "Put To Device".
    EXPECT_EQ(page.valueText(1), "432");
    EXPECT_EQ(page.valueText(2), "700");
    main.autoRefreshButton->click(); // on
    // Once auto refresh is back on, the next show reads again and replaces the typed 432 with the
    // detector's 500.
    EXPECT_EQ(show(b, TMDIChild::PageSettings), QList<int>{102});
    EXPECT_EQ(page.valueText(1), "500");
}

TEST(SettingsPageShow, LegacyDetectorHasTwentyTwoRows)
{
    // Opening is delayed so the firmware version can be set first; an sw_min of 26 gives the
    // 22-field layout, with Flash_Write_Time, Task_Latency and StopTime at rows 12 to 14.
    DeviceBench b({.open = false});
    b.detector.state.sw_min = 26;
    b.detector.state.settings.StopTime = 500;
    b.detector.state.settings.Task_Latency = 12;
    b.open();
    SettingsPage& page = settingsPageOf(*b.window);
    EXPECT_EQ(show(b, TMDIChild::PageSettings), QList<int>{102});
    // 23 rows are the heading plus 22 fields, the last being LogAlarmTimeOut at row 22.
    ASSERT_EQ(page.table->rowCount(), 23);
    EXPECT_EQ(page.table->item(12, 0)->text(), "Flash_Write_Time");
    EXPECT_EQ(page.table->item(13, 0)->text(), "Task_Latency");
    EXPECT_EQ(page.table->item(14, 0)->text(), "StopTime");
    EXPECT_EQ(page.table->item(22, 0)->text(), "LogAlarmTimeOut");
    EXPECT_EQ(page.valueText(13), "12");
    EXPECT_EQ(page.valueText(14), "500");
    // No units row: the units text stays empty.
    EXPECT_TRUE(alarmsPageOf(*b.window).unitsGroup().SensUnits.isEmpty());
}

TEST(SettingsPagePut, PayloadBytes)
{
    // Each case types one row into an all-zero table and checks the bytes at offset; every other
    // byte of the first 56 must stay zero.
    struct Case {
        const char* what;
        int row;
        const char* text;
        int offset;
        const char* hex;
    } cases[] = {
        {"all zero", 1, "0", 0, "00"},
        {"row 14 after the E-Chem flag", 14, "300", 44, "2c01"},
        {"32-bit prescaler", 21, "100000", 32, "a0860100"},
        {"negative prescaler", 21, "-2", 32, "feffffff"},
        {"8-bit row keeps its low byte", 17, "300", 28, "2c"},
        {"an empty cell is 0", 3, "", 4, "0000"},
        {"blanks around the number", 2, " 77", 2, "4d00"},
    };
    // A fresh bench per case keeps one case's send from changing the detector seen by the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DeviceBench b;
        SettingsPage& page = settingsPageOf(*b.window);
        show(b, TMDIChild::PageSettings);
        setAllCells(page, QStringLiteral("0"));
        page.setValueText(c.row, QString::fromUtf8(c.text));
        const int from = int(b.log().size());
        const auto r = requestsOf(b, [&] { page.putButton->click(); });
        ASSERT_EQ(r.size(), 1);
        EXPECT_EQ(r[0].command, 85);
        const QByteArray p = r[0].payload;
        // 57 bytes are 56 little-endian field bytes and a 0xDB trailer at index 56. For example,
        // row 14 "300" is 0x012C, giving 2c 01 at offset 44, and row 21 "-2" fills the four
        // prescaler bytes at 32 with fe ff ff ff.
        ASSERT_EQ(p.size(), 57);
        const QByteArray expected = QByteArray::fromHex(c.hex);
        EXPECT_EQ(p.mid(c.offset, int(expected.size())), expected);
        // Zeroing the expected bytes and comparing the rest with 56 zeros proves that the typed
        // row touched only its own field.
        QByteArray rest = p;
        rest.replace(c.offset, int(expected.size()), QByteArray(int(expected.size()), '\0'));
        EXPECT_EQ(rest.left(56), QByteArray(56, '\0'));
        EXPECT_EQ(static_cast<std::uint8_t>(p[56]), 0xDB);
        EXPECT_EQ(b.logTexts().mid(from), (QStringList{"Send settings (energy consumption)..", "Complete."}));
        // No confirmation prompt comes before the send.
        EXPECT_TRUE(b.t.prompts.asked.isEmpty());
    }
}

TEST(SettingsPagePut, NotANumberStopsTheSend)
{
    DeviceBench b;
    SettingsPage& page = settingsPageOf(*b.window);
    show(b, TMDIChild::PageSettings);
    const auto before = b.detector.state.settings;
    // "12a" fails to parse, so Put stops before any request: one message, the detector unchanged,
    // and the window not left busy.
    page.setValueText(9, QStringLiteral("12a"));
    EXPECT_TRUE(requestsOf(b, [&] { page.putButton->click(); }).isEmpty());
    EXPECT_EQ(b.t.prompts.messages(), QStringList{"'12a' is not a valid integer value"});
    EXPECT_EQ(b.detector.state.settings, before);
    EXPECT_FALSE(b.window->busy());
}

// In the layout given by sw_min 26, StopTime (row 14) is two bytes at offset 26, so 500 = 0x01F4
// gives f4 01. LogAlarmTimeOut (row 22) is one byte at 39, and bytes 40 to 55 stay zero.
TEST(SettingsPagePut, LegacyLayout)
{
    DeviceBench b({.open = false});
    b.detector.state.sw_min = 26;
    b.open();
    SettingsPage& page = settingsPageOf(*b.window);
    show(b, TMDIChild::PageSettings);
    setAllCells(page, QStringLiteral("0"));
    page.setValueText(14, QStringLiteral("500")); // StopTime
    page.setValueText(22, QStringLiteral("9"));   // LogAlarmTimeOut
    const auto r = requestsOf(b, [&] { page.putButton->click(); });
    ASSERT_EQ(commandsOf(r), QList<int>{85});
    const QByteArray p = r[0].payload;
    EXPECT_EQ(p.mid(26, 2).toHex(), "f401");
    EXPECT_EQ(p.mid(39, 1).toHex(), "09");
    EXPECT_EQ(p.mid(40, 16), QByteArray(16, '\0'));
    EXPECT_EQ(static_cast<std::uint8_t>(p[56]), 0xDB);
    EXPECT_EQ(b.detector.state.settings.StopTime, 500);
}

// Types 3, 6, ... 78 into rows 1 to 26, writes them, then reads them back into cleared cells and
// expects the same strings.
TEST(SettingsPageRoundTrip, WrittenValuesReadBack)
{
    DeviceBench b;
    SettingsPage& page = settingsPageOf(*b.window);
    show(b, TMDIChild::PageSettings);
    QStringList typed;
    for (int r = 1; r <= 26; ++r)
        typed << QString::number(r * 3);
    // Index 20 is row 21, the prescaler, and index 25 is row 26, O2Chem, where 0 means an O2
    // sensor.
    typed[20] = QStringLiteral("-123456"); // the prescaler shows signed
    typed[25] = QStringLiteral("0");       // O2 sensor
    for (int r = 1; r <= 26; ++r)
        page.setValueText(r, typed[r - 1]);
    ASSERT_EQ(commandsOf(requestsOf(b, [&] { page.putButton->click(); })), QList<int>{85});
    // Row 14 received 14 * 3 = 42.
    EXPECT_EQ(b.detector.state.settings.CoefCHEMppmToMg, 42);
    EXPECT_EQ(b.detector.state.settings.Life_Time_Prescaller, -123456);
    // Clearing the cells first ensures that the compared values come from the read and not from
    // what was typed.
    setAllCells(page, QString());
    ASSERT_EQ(commandsOf(requestsOf(b, [&] { page.getButton->click(); })), QList<int>{102});
    EXPECT_EQ(column(*page.table, 1), typed);
    // Row 25 held 25 * 3 = 75 = 0b1001011, which the units group shows as binary text.
    EXPECT_EQ(alarmsPageOf(*b.window).unitsGroup().SensUnits, "1001011"); // 75
}

TEST(SettingsPageDecode, EChemPresentationAndUnits)
{
    // Each case sets O2Chem and SensorsUnits on the detector, reads the settings and checks the
    // Alarms page's units group.
    struct Case {
        const char* what;
        std::uint8_t O2Chem;
        std::uint8_t units;
        const char* text;
        std::array<int, 4> items; // O2, CO, H2S, CxHy
        bool o2Box;
        SensorUnitsGroup::CalibrationCaptions captions;
    } cases[] = {
        {"O2 sensor, CO and H2S in mg/m3", 0, 3, "00011", {0, 1, 1, 0}, false,
         {"O2", "Vol%", "mg/m3", "mg/m3", "VOL"}},
        {"E-Chem sensor in mg/m3", 1, 0x1C, "11100", {1, 0, 0, 1}, true, {"CHEM", "mg/m3", "ppm", "ppm", "LEL"}},
        // Any other flag value is an E-Chem sensor, but only 1 sets its box.
        {"E-Chem flag 2", 2, 0x18, "11000", {0, 0, 0, 0}, true, {"CHEM", "ppm", "ppm", "ppm", "VOL"}},
        {"bits 5 to 7 kept in the text", 0, 0xE4, "11100100", {0, 0, 0, 1}, false, {"O2", "Vol%", "ppm", "ppm", "LEL"}},
    };
    // In these cases the units text is the byte in binary, padded to five digits (3 gives 00011,
    // 0xE4 gives 11100100). Bits 0 and 1 set the CO and H2S boxes, and bit 2 sets the CxHy box and
    // its LEL caption, otherwise VOL. Bits 5 to 7 show only in the text.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DeviceBench b;
        b.detector.state.settings.O2Chem = c.O2Chem;
        b.detector.state.settings.SensorsUnits = c.units;
        SensorUnitsGroup& units = alarmsPageOf(*b.window).unitsGroup();
        QList<SensorUnitsGroup::CalibrationCaptions> published;
        // Collects every caption set published during the read; the last one must equal the
        // group's final captions.
        units.setCalibrationCaptionsHandler([&](const auto& captions) { published << captions; });
        ASSERT_EQ(commandsOf(requestsOf(b, [&] { b.window->sendByBuilder(102); })), QList<int>{102});
        EXPECT_EQ(alarmsPageOf(*b.window).unitsGroup().SensUnits, QString::fromUtf8(c.text));
        for (int g = 0; g < 4; ++g)
            EXPECT_EQ(units.boxes[std::size_t(g)]->currentIndex(), c.items[std::size_t(g)]) << g;
        // The O2 box shows only when O2Chem is 1, while eChemMode holds for any nonzero flag.
        EXPECT_EQ(units.boxes[SensorUnitsGroup::GasO2]->isHidden(), !c.o2Box);
        EXPECT_EQ(units.captions[SensorUnitsGroup::GasO2]->text(), c.captions.o2Gas);
        EXPECT_EQ(units.calibrationCaptions(), c.captions);
        ASSERT_FALSE(published.isEmpty());
        EXPECT_EQ(published.last(), c.captions);
        EXPECT_EQ(settingsPageOf(*b.window).eChemMode(), c.O2Chem != 0);
    }
}

TEST(SettingsPageDecode, EachWindowKeepsItsOwnTable)
{
    // Two benches, each with its own window and detector; each answer is settled before the next
    // request.
    DeviceBench chem;
    DeviceBench oxygen;
    chem.detector.state.settings.O2Chem = 1;
    oxygen.detector.state.settings.O2Chem = 0;
    chem.window->sendByBuilder(102);
    ASSERT_TRUE(chem.settle());
    oxygen.window->sendByBuilder(102);
    ASSERT_TRUE(oxygen.settle());
    // The second answer leaves the first window's E-Chem mode alone.
    EXPECT_TRUE(settingsPageOf(*chem.window).eChemMode());
    EXPECT_FALSE(settingsPageOf(*oxygen.window).eChemMode());
    EXPECT_EQ(alarmsPageOf(*chem.window).unitsGroup().captions[SensorUnitsGroup::GasO2]->text(), "CHEM");
    EXPECT_EQ(alarmsPageOf(*oxygen.window).unitsGroup().captions[SensorUnitsGroup::GasO2]->text(), "O2");
}

TEST(SettingsPageChain, FactoryMainPageThenAlarmsPage)
{
    DeviceBench b;
    int coefficientReads = 0;
    // Replacing builder 5 with a counter records each coefficient read without a request of its
    // own, so command 5 never appears in the lists.
    b.window->setBuilder(5, [&] { ++coefficientReads; });
    // The Main page asks for settings; nothing follows them here.
    EXPECT_EQ(show(b, TMDIChild::PageMain), (QList<int>{46, 102}));
    EXPECT_EQ(coefficientReads, 0);
    // After the Main page's read, FlagGetSettings and FlagShowInfDevice are back at 0.
    EXPECT_EQ(b.window->FlagGetSettings, 0);
    EXPECT_EQ(b.window->FlagShowInfDevice, 0);
    // Once the Alarms page was shown, the settings answer reads the coefficients.
    EXPECT_EQ(show(b, TMDIChild::PageAlarms), (QList<int>{16, 102}));
    EXPECT_EQ(coefficientReads, 1);
    EXPECT_EQ(b.window->FlagAlarmPageUpd, 0);
    // A later Main page show does not repeat the coefficient read.
    EXPECT_EQ(show(b, TMDIChild::PageMain), (QList<int>{46, 102}));
    EXPECT_EQ(coefficientReads, 1);
    // "Refresh Device Information" reads no settings.
    EXPECT_EQ(commandsOf(requestsOf(b, [&] { b.window->mainPage().refreshButton->click(); })), QList<int>{46});
}

TEST(SettingsPageChain, ProductionSheetReadGoesOnToTheCoefficients)
{
    // Runs for the current layout and for an older detector with sw_min 20, which gives 22 value
    // rows.
    for (bool legacy : {false, true}) {
        SCOPED_TRACE(legacy ? "legacy" : "current");
        DeviceBench b({.open = false});
        if (legacy)
            b.detector.state.sw_min = 20;
        b.open();
        SheetStub sheet;
        settingsPageOf(*b.window).setSheetLink(&sheet);
        int coefficientReads = 0;
        b.window->setBuilder(5, [&] { ++coefficientReads; });
        b.window->FlagAlarmPageUpd = 1; // still one read only
        // FlagCurrentValue is set as well, and the answer still reads the coefficients exactly
        // once.
        b.window->FlagCurrentValue = 1;
        ASSERT_EQ(commandsOf(requestsOf(b, [&] { b.window->sendByBuilder(102); })), QList<int>{102});
        EXPECT_EQ(coefficientReads, 1);
        // Sheet row r mirrors table row r + 1, and no cell past the layout's rows is written: 26
        // current, 22 older.
        const int rows = legacy ? 22 : 26;
        for (int r = 0; r < rows; ++r)
            EXPECT_EQ(sheet.value(Grid::Settings, r), settingsPageOf(*b.window).valueText(r + 1)) << r;
        // Sheet row 0 is LED_Alarm_PWM, which the bench's detector starts at 500.
        EXPECT_EQ(sheet.value(Grid::Settings, 0), "500");
        EXPECT_EQ(sheet.cells.size(), std::size_t(rows));
    }
}

TEST(SettingsPageChain, CalibrationReadsLiveDataUnlessTheMainPageAsked)
{
    DeviceBench b;
    int liveReads = 0;
    int coefficientReads = 0;
    // Both builders are counters: 20 counts live-data reads and 5 counts coefficient reads.
    b.window->setBuilder(20, [&] { ++liveReads; });
    b.window->setBuilder(5, [&] { ++coefficientReads; });
    // With FlagCalb set, the settings answer goes on to one live-data read.
    b.window->FlagCalb = 1;
    b.window->sendByBuilder(102);
    ASSERT_TRUE(b.settle());
    EXPECT_EQ(liveReads, 1);
    // Adding FlagGetSettings stops the live-data read, and neither answer asks for the
    // coefficients.
    b.window->FlagGetSettings = 1;
    b.window->sendByBuilder(102);
    ASSERT_TRUE(b.settle());
    EXPECT_EQ(liveReads, 1);
    EXPECT_EQ(coefficientReads, 0);
}

TEST(SettingsPageSendAll, SheetRowsGoOutAndTheChainGoesOn)
{
    DeviceBench b;
    SheetStub sheet;
    settingsPageOf(*b.window).setSheetLink(&sheet);
    int coefO2Sends = 0;
    // Builder 6 counts the step that follows a successful send of all settings.
    b.window->setBuilder(6, [&] { ++coefO2Sends; });
    // Table row r is sheet row r - 1.
    sheet.setValue(Grid::Settings, 0, QStringLiteral("258"));
    sheet.setValue(Grid::Settings, 13, QStringLiteral("300"));
    sheet.setValue(Grid::Settings, 25, QStringLiteral("1"));
    settingsPageOf(*b.window).setValueText(1, QStringLiteral("999")); // the page is not used
    // With this flag set, builder 85 takes its values from the sheet and ignores the page's 999.
    b.window->FlagSendAllSettings = 1;
    const auto r = requestsOf(b, [&] { b.window->sendByBuilder(85); });
    ASSERT_EQ(commandsOf(r), QList<int>{85});
    // Sheet row 0 "258" = 0x0102 gives 02 01 at offset 0, sheet row 13 (table row 14) "300" lands
    // at 44, and sheet row 25 (O2Chem) "1" at 43.
    EXPECT_EQ(r[0].payload.mid(0, 2).toHex(), "0201");
    EXPECT_EQ(r[0].payload.mid(44, 2).toHex(), "2c01");
    EXPECT_EQ(r[0].payload.mid(43, 1).toHex(), "01");
    EXPECT_EQ(coefO2Sends, 1);

    // A bad sheet cell stops both the send and the chain: no request, one message, and builder 6
    // is not called again.
    sheet.setValue(Grid::Settings, 4, QStringLiteral("x1"));
    b.window->FlagSendAllSettings = 1;
    EXPECT_TRUE(requestsOf(b, [&] { b.window->sendByBuilder(85); }).isEmpty());
    EXPECT_EQ(b.t.prompts.messages(), QStringList{"'x1' is not a valid integer value"});
    EXPECT_EQ(coefO2Sends, 1);
}

TEST(SettingsPageButtons, AlarmTests)
{
    DeviceBench b;
    SettingsPage& page = settingsPageOf(*b.window);
    EXPECT_EQ(page.testAlarm1Button->text(), "Test Alarm (Level1)");
    EXPECT_EQ(page.testAlarm2Button->text(), "Test Alarm (Level2)");
    // Level 1 sends command 38 and level 2 sends 40, and the detector counts one test of each.
    EXPECT_EQ(commandsOf(requestsOf(b, [&] { page.testAlarm1Button->click(); })), QList<int>{38});
    EXPECT_EQ(commandsOf(requestsOf(b, [&] { page.testAlarm2Button->click(); })), QList<int>{40});
    EXPECT_EQ(b.detector.counters().alarmTests1, 1);
    EXPECT_EQ(b.detector.counters().alarmTests2, 1);
}

TEST(SettingsPageLines, Russian)
{
    // A user-mode bench whose log lines are checked in Russian.
    DeviceBench b({.manufacturing = false, .language = LanguageSetting::Russian});
    const int from = int(b.log().size());
    // Reads the settings for signalling, then writes the page's current cells back inside guarded.
    settingsPageOf(*b.window).CR95HF_GetForSignalling();
    ASSERT_TRUE(b.settle());
    b.window->guarded([&] { settingsPageOf(*b.window).CR95HF_SendForSignalling(settingsPageOf(*b.window).pageCells()); });
    ASSERT_TRUE(b.settle());
    // The window's opening took the first settings answer: this one goes on
    // to the coefficients, as in the user mode's Alarms page refresh.
    EXPECT_EQ(b.logTexts().mid(from),
              (QStringList{"Получение настроек..", "Завершено.", "Получение всех коэффициентов датчиков..",
                           "Завершено.", "Завершено.", "Отправка настроек..", "Завершено."}));
}

} // namespace
} // namespace zt::test
