/*
 * Tests for the production sheet page. Each one drives the page through a simulated detector bench
 * and checks four things: the command numbers the detector receives, the grid contents, the
 * window's flags and any prompts shown. The chain tests pin the order of reads for Get All and of
 * writes for Send All, and how the settings box and the detector's `sw_min` change that order. The
 * copy test moves one detector's configuration onto a second detector placed on the reader. The
 * Send All tests check that one bad cell stops the write before any request goes out.
 */
#include "assembly/DeviceWindowAssembly.h"
#include "config/SensorsPage.h"
#include "config/AlarmsPage.h"
#include "production/ProductionPage.h"
#include "support/DeviceBench.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace zt::test {
namespace {

using Grid = ProductionSheetLink::Grid;

ProductionPage& sheetOf(DeviceBench& b)
{
    // Looks the page up by its slot and casts it; every test relies on that slot holding a
    // ProductionPage.
    return *qobject_cast<ProductionPage*>(b.window->page(TMDIChild::PageProduction));
}

// Every value of every grid, by grid.
QList<QStringList> gridValues(ProductionPage& page)
{
    // One list per grid, indexed like the grids, so `out[g]` from two reads can be compared grid
    // by grid.
    QList<QStringList> out;
    // The loop runs to kGridCount, so the device info grid is included as well.
    for (int g = 0; g < ProductionPage::kGridCount; ++g) {
        // Column 0 holds the row names and column 1 the values; only the values are kept.
        QStringList values;
        for (int r = 0; r < page.grid(g)->rowCount(); ++r)
            values << page.grid(g)->item(r, 1)->text();
        out << values;
    }
    return out;
}

QList<int> commandsOfClick(DeviceBench& b, QPushButton* button)
{
    // Records only the requests caused by this one click and keeps just their command numbers, in
    // the order they were sent.
    return commandsOf(requestsOf(b, [&] { button->click(); }));
}

DeviceBench& showSheet(DeviceBench& b)
{
    // Showing the page can itself start exchanges, so the test waits for them to settle.
    b.window->setActivePage(TMDIChild::PageProduction);
    // `EXPECT_TRUE` reports a failure but lets the test go on.
    EXPECT_TRUE(b.settle());
    // Drops whatever showing the page sent, so the next recorded click starts from an empty
    // request list.
    b.takeRequests();
    return b;
}

TEST(ProductionChains, GetAllAndSendAllRunToTheirEnd)
{
    // Each case gives the full command sequence expected from Get All and from Send All.
    struct Case {
        const char* what;
        bool settingsTicked;
        int swMin;
        QList<int> getAll;
        QList<int> sendAll;
    } cases[] = {
        {"box clear", false, 85, {5, 44, 50, 16, 52, 69, 46}, {6, 7, 8, 17, 43, 54, 49, 45, 68}},
        {"box ticked", true, 85, {102, 5, 44, 50, 16, 52, 69, 46}, {85, 6, 7, 8, 17, 43, 54, 49, 45, 68}},
        {"no sensor status", false, 14, {5, 44, 50, 16, 52}, {6, 7, 8, 17, 43, 54, 49, 45}},
    };
    // Ticking the settings box puts 102 in front of the read and 85 in front of the write. An
    // `sw_min` below 15, as in the 14 case, drops 69 and 46 from the read and 68 from the write.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The bench starts closed so that `sw_min` is set in the firmware before the window opens
        // against it.
        DeviceBench b({.open = false});
        b.detector.state.sw_min = std::uint8_t(c.swMin);
        b.open();
        ProductionPage& page = sheetOf(showSheet(b));
        if (c.settingsTicked)
            page.settingsBox->click();
        // `NotSendSettings` mirrors the box the other way round: 0 when ticked, 1 when clear.
        EXPECT_EQ(b.window->NotSendSettings, c.settingsTicked ? 0 : 1);
        EXPECT_EQ(commandsOfClick(b, page.getAllButton), c.getAll);
        // The flag is back to 0 once the read chain reaches its end.
        EXPECT_EQ(b.window->FlagCurrentValue, 0);
        // The write ends by reading every group back.
        EXPECT_EQ(commandsOfClick(b, page.sendAllButton), c.sendAll + c.getAll);
        // Likewise `FlagSendAllSettings` returns to 0 when the write chain completes.
        EXPECT_EQ(b.window->FlagSendAllSettings, 0);
        EXPECT_TRUE(b.t.prompts.asked.isEmpty());
        // The status grid is there for detectors that keep a status.
        EXPECT_EQ(page.grid(int(Grid::SensorStatus))->isHidden(), c.swMin < 15);
        EXPECT_EQ(page.gridLabel(int(Grid::SensorStatus))->isHidden(), c.swMin < 15);
        // A later read of one group on its own page is no step of a chain.
        EXPECT_EQ(commandsOfClick(b, alarmsPageOf(*b.window).getButton), QList<int>{16});
    }
}

// Reads the bench's default detector with the box ticked and checks sample cells of every grid.
TEST(ProductionChains, GetAllFillsEveryGridAndNamesTheDetector)
{
    DeviceBench b;
    ProductionPage& page = sheetOf(showSheet(b));
    page.settingsBox->click();
    requestsOf(b, [&] { page.getAllButton->click(); });
    EXPECT_EQ(page.grid(int(Grid::Settings))->item(0, 0)->text(), "LED_Alarm_PWM");
    EXPECT_EQ(page.value(Grid::Settings, 0), "500");
    EXPECT_EQ(page.value(Grid::Settings, 25), "0");
    // Expected numbers use a comma as the decimal separator and keep the float's full printed
    // digits.
    EXPECT_EQ(page.value(Grid::CoefO2, 1), "1,01470005512238");
    EXPECT_EQ(page.value(Grid::CoefCO, 5), "-180");
    EXPECT_EQ(page.value(Grid::Accelerator, 0), "1,5");
    EXPECT_EQ(page.value(Grid::GasRange, 0), "0,05");  // CxHy min
    EXPECT_EQ(page.value(Grid::GasRange, 1), "20,5");  // O2 lower bound
    EXPECT_EQ(page.value(Grid::VoltRange, 5), "3700");
    EXPECT_EQ(page.value(Grid::Alarms, 1), "19,5");
    // Radio rows in order. The address row is the number shown in decimal, not as hex.
    const QStringList radio{"867700000", "6", "125", "9", "4/5", QString::number(0x26011BDA), "60"};
    for (int r = 0; r < radio.size(); ++r)
        EXPECT_EQ(page.value(Grid::Radio, r), radio[r]) << r;
    EXPECT_EQ(page.grid(int(Grid::SensorStatus))->item(3, 0)->text(), "CxHy");
    EXPECT_EQ(page.value(Grid::SensorStatus, 3), "1");
    QTableWidget* info = page.grid(ProductionPage::kDeviceInfoGrid);
    EXPECT_EQ(info->item(0, 1)->text(), "On");
    EXPECT_EQ(info->item(3, 1)->text(), "1.85");
    EXPECT_EQ(info->item(5, 1)->text(), "35002E000C51343733383931");
    // The device info grid is filled even though it stays hidden.
    EXPECT_TRUE(info->isHidden());
}

// Clearing the box after a read empties both the name and value columns of the settings grid, and
// `NotSendSettings` goes back to 1.
TEST(ProductionChains, ClearingTheBoxBlanksTheSettingsGrid)
{
    DeviceBench b;
    ProductionPage& page = sheetOf(showSheet(b));
    page.settingsBox->click();
    requestsOf(b, [&] { page.getAllButton->click(); });
    ASSERT_EQ(page.value(Grid::Settings, 0), "500");
    page.settingsBox->click();
    QTableWidget* grid = page.grid(int(Grid::Settings));
    for (int r = 0; r < grid->rowCount(); ++r) {
        EXPECT_TRUE(grid->item(r, 0)->text().isEmpty()) << r;
        EXPECT_TRUE(grid->item(r, 1)->text().isEmpty()) << r;
    }
    EXPECT_EQ(b.window->NotSendSettings, 1);
    // Shown again with the box clear, the grid stays blank.
    b.window->setActivePage(TMDIChild::PageMain);
    ASSERT_TRUE(b.settle());
    showSheet(b);
    EXPECT_TRUE(grid->item(0, 0)->text().isEmpty());
}

TEST(ProductionCopy, AReferenceDetectorIntoAnotherOne)
{
    DeviceBench b;
    ProductionPage& page = sheetOf(showSheet(b));
    page.settingsBox->click();
    // Snapshot of the first detector's state, taken before anything is sent, for comparison after
    // the copy.
    const auto reference = b.detector.state;
    requestsOf(b, [&] { page.getAllButton->click(); });
    const QList<QStringList> read = gridValues(page);

    // The next detector on the reader is configured otherwise in every group.
    sim::SimTag tag2;
    // The second firmware shares the bench clock; every group below differs from the reference.
    sim::SimDetectorFirmware second(b.t.clock);
    auto& s = second.state;
    s.serial = 5678;
    s.coefficients.o2[1] = 0.5f;
    s.coefficients.co[4] = 12.25f;
    s.coefficients.h2s[0] = -7.0f;
    s.coefficients.accel = {3.0f, 3.0f, 3.0f, 3.0f};
    s.thresholds = {500, 180, 300, 150, 1500, 240, 600, 250};
    s.gasRanges = {200, 220, 0, 3000, 0, 1000, 0, 5000};
    s.voltRanges = {1, 2, 3, 4, 5, 6};
    s.settings.LED_Alarm_PWM = 999;
    s.settings.Life_Time_Prescaller = -5;
    s.settings.O2Chem = 1;
    s.settings.SensorsUnits = 0x13;
    s.radio.settings.freq1 = 869000000;
    s.radio.settings.period = 3600;
    s.radio.settings.bandwidth = 2;
    s.sensorStatus = {0, 2, 0, 1};
    // From here on the reader talks to the second detector, not the bench's own one.
    b.reader->setTag(&tag2, &second);

    requestsOf(b, [&] { page.sendAllButton->click(); });
    EXPECT_TRUE(b.takeRequests().isEmpty()); // the reference is off the reader
    // The box is ticked, so the sequence is the full write starting at 85, then the full read-back
    // starting at 102.
    EXPECT_EQ(commandsOf(second.requests()),
              (QList<int>{85, 6, 7, 8, 17, 43, 54, 49, 45, 68, 102, 5, 44, 50, 16, 52, 69, 46}));
    EXPECT_TRUE(b.t.prompts.asked.isEmpty());
    EXPECT_EQ(s.coefficients.o2, reference.coefficients.o2);
    EXPECT_EQ(s.coefficients.co, reference.coefficients.co);
    EXPECT_EQ(s.coefficients.h2s, reference.coefficients.h2s);
    EXPECT_EQ(s.coefficients.accel, reference.coefficients.accel);
    EXPECT_EQ(s.thresholds, reference.thresholds);
    EXPECT_EQ(s.gasRanges, reference.gasRanges);
    EXPECT_EQ(s.voltRanges, reference.voltRanges);
    // Settings are compared as their encoded answer bytes in the current layout rather than field
    // by field.
    EXPECT_EQ(settings::encodeAnswer(settings::Layout::Current, s.settings),
              settings::encodeAnswer(settings::Layout::Current, reference.settings));
    EXPECT_EQ(s.sensorStatus, reference.sensorStatus);
    // The sheet carries channel 1; the others go out switched off.
    radio::RadioSettings radio = reference.radio.settings;
    // Only channel 1 is copied, so channels 2 and 3 are expected zeroed in frequency, spreading
    // factor and power.
    radio.sf2 = radio.sf3 = radio.power2 = radio.power3 = 0;
    radio.freq2 = radio.freq3 = 0;
    EXPECT_EQ(s.radio.settings, radio);

    // Read back, the second detector fills the sheet with the same values;
    // only who it is differs.
    requestsOf(b, [&] { page.getAllButton->click(); });
    const QList<QStringList> readBack = gridValues(page);
    // Every grid before the device info grid must match the first read; the info grid, which
    // identifies the detector, may differ.
    for (int g = 0; g < ProductionPage::kDeviceInfoGrid; ++g)
        EXPECT_EQ(readBack[g], read[g]) << g;
}

// Each case puts one bad cell into an otherwise valid sheet and expects Send All to send nothing
// and show exactly one message.
TEST(ProductionSendAll, ACellThatCannotGoOutStopsItBeforeAnythingIsSent)
{
    struct Case {
        Grid grid;
        int row;
        const char* text;
        const char* message;
    } cases[] = {
        {Grid::Settings, 3, "12a", "Nothing was sent: \"Settings\", row \"Led_AlarmSlow_Time\": '12a' is not a valid "
                                   "integer value"},
        {Grid::CoefCO, 4, "abc", "Nothing was sent: \"Coef CO\", row \"dT\": 'abc' is not a valid floating point value"},
        {Grid::Accelerator, 3, "", "Nothing was sent: \"Sensor Accelerator\", row \"K_CH4\": '' is not a valid "
                                   "floating point value"},
        // 700 × 100 would wrap in the 16-bit field.
        {Grid::Alarms, 4, "700", "Nothing was sent: \"Alarms\", row \"CH4(L2)\": '700' does not fit the detector's "
                                 "field"},
        {Grid::Alarms, 1, "-0,1", "Nothing was sent: \"Alarms\", row \"O2(L1)\": '-0,1' does not fit the detector's "
                                  "field"},
        {Grid::GasRange, 6, "6553,6", "Nothing was sent: \"Gas Range\", row \"CO(max)\": '6553,6' does not fit the "
                                      "detector's field"},
        {Grid::VoltRange, 0, "x", "Nothing was sent: \"Volt Range\", row \"O2(min)\": 'x' is not a valid floating "
                                  "point value"},
        {Grid::Radio, 2, "300", "Nothing was sent: \"Radio\", row \"Bandwidth\": '300' is not a valid integer value"},
        {Grid::Radio, 6, "65536", "Nothing was sent: \"Radio\", row \"Period\": '65536' is not a valid integer value"},
        // Beyond what the Radio page's boxes hold: never sent cut down.
        {Grid::Radio, 0, "930000000", "Nothing was sent: \"Radio\", row \"Freq\": '930000000' is not a valid integer "
                                      "value"},
        {Grid::Radio, 1, "20", "Nothing was sent: \"Radio\", row \"PWR\": '20' is not a valid integer value"},
        // Quoted as typed, never as the scaled product ("1E17").
        {Grid::Alarms, 0, "1E15", "Nothing was sent: \"Alarms\", row \"CH4(L1)\": '1E15' does not fit the detector's "
                                  "field"},
        {Grid::SensorStatus, 1, "CO", "Nothing was sent: \"Sensors Status\", row \"CO\": 'CO' is not a valid integer "
                                      "value"},
    };
    // Each case gets a fresh bench so messages and requests from one case cannot reach the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        DeviceBench b;
        ProductionPage& page = sheetOf(showSheet(b));
        page.settingsBox->click();
        requestsOf(b, [&] { page.getAllButton->click(); });
        // A second bad cell further on: only the first is named.
        page.setValue(Grid::SensorStatus, 3, QStringLiteral("?"));
        page.setValue(c.grid, c.row, QString::fromUtf8(c.text));
        // Validation runs over all sent grids before the first request, so the request list is
        // empty.
        EXPECT_TRUE(requestsOf(b, [&] { page.sendAllButton->click(); }).isEmpty());
        EXPECT_EQ(b.t.prompts.messages(), QStringList{QString::fromUtf8(c.message)});
        // A stopped Send All leaves its flag cleared.
        EXPECT_EQ(b.window->FlagSendAllSettings, 0);
    }
}

// With the box clear and `sw_min` 14, bad text in the settings and status grids is never checked.
TEST(ProductionSendAll, GroupsThatAreNotSentAreNotChecked)
{
    DeviceBench b({.open = false});
    b.detector.state.sw_min = 14;
    b.open();
    ProductionPage& page = sheetOf(showSheet(b));
    requestsOf(b, [&] { page.getAllButton->click(); });
    // The box is clear and the detector keeps no status.
    page.setValue(Grid::Settings, 0, QStringLiteral("x"));
    page.setValue(Grid::SensorStatus, 0, QStringLiteral("x"));
    // The expected sequence is the plain write and read without settings or status commands, with
    // no message shown.
    EXPECT_EQ(commandsOfClick(b, page.sendAllButton), (QList<int>{6, 7, 8, 17, 43, 54, 49, 45, 5, 44, 50, 16, 52}));
    EXPECT_TRUE(b.t.prompts.asked.isEmpty());
}

TEST(ProductionChains, AChainWhoseExchangeGivesUpIsOver)
{
    struct Case {
        const char* what;
        bool sendAll;
    } cases[] = {{"get all", false}, {"send all", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DeviceBench b;
        ProductionPage& page = sheetOf(showSheet(b));
        requestsOf(b, [&] { page.getAllButton->click(); });
        // The detector now ignores every request, so the chain's exchange gives up.
        b.detector.faults.ignoreRequests = true;
        const int from = int(b.log().size());
        requestsOf(b, [&] { (c.sendAll ? page.sendAllButton : page.getAllButton)->click(); });
        // Only log lines written after this click are searched for the stop notice.
        EXPECT_TRUE(linesSince(b, from).contains(QStringLiteral("Stop read.")));
        // Both flags are cleared even though the chain stopped part-way.
        EXPECT_EQ(b.window->FlagCurrentValue, 0);
        EXPECT_EQ(b.window->FlagSendAllSettings, 0);
        // With the detector answering again, single-group buttons on the Sensors page must send
        // only their own commands.
        b.detector.faults.ignoreRequests = false;
        // The same groups by hand are sent alone.
        SensorsPage& sensors = sensorsPageOf(*b.window);
        sensors.defaultO2Button->click();
        EXPECT_EQ(commandsOfClick(b, sensors.putO2Button), QList<int>{6});
        // The Sensors page read covers 5, 44, 50 and 69 and does not run on into the rest of a
        // chain.
        EXPECT_EQ(commandsOfClick(b, sensors.getAllButton), (QList<int>{5, 44, 50, 69}));
        EXPECT_TRUE(b.t.prompts.asked.isEmpty());
    }
}

TEST(ProductionPageButtons, GoSleepSendsTransportModeQuietly)
{
    DeviceBench b;
    ProductionPage& page = sheetOf(showSheet(b));
    const int from = int(b.log().size());
    // Go Sleep sends one command, 36, with a single payload byte 2; the detector's mode becomes 2.
    const auto r = requestsOf(b, [&] { page.goSleepButton->click(); });
    ASSERT_EQ(commandsOf(r), QList<int>{36});
    EXPECT_EQ(r[0].payload, QByteArray::fromHex("02"));
    EXPECT_EQ(b.detector.state.deviceMode, 2);
    // The only log line is "Complete.", with no prompt shown.
    EXPECT_EQ(linesSince(b, from), QStringList{"Complete."});
}

TEST(ProductionPageButtons, TheRadioGridFollowsTheRadioPage)
{
    DeviceBench b;
    ProductionPage& page = sheetOf(b);
    // The Radio page is hidden before the sheet is shown, which hides the sheet's radio grid and
    // its label.
    b.window->setPageVisible(TMDIChild::PageRadio, false);
    showSheet(b);
    EXPECT_TRUE(page.grid(int(Grid::Radio))->isHidden());
    EXPECT_TRUE(page.gridLabel(int(Grid::Radio))->isHidden());
    requestsOf(b, [&] { page.getAllButton->click(); });
    // Without the Radio page the write goes from the voltage ranges to the status.
    EXPECT_EQ(commandsOfClick(b, page.sendAllButton),
              (QList<int>{6, 7, 8, 17, 43, 54, 49, 68, 5, 44, 50, 16, 52, 69, 46}));
    EXPECT_EQ(b.window->FlagSendAllSettings, 0);
}

} // namespace
} // namespace zt::test
