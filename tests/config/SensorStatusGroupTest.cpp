#include "assembly/DeviceWindowAssembly.h"
#include "config/AlarmsPage.h"
#include "config/SensorStatusGroup.h"
#include "config/SensorUnitsGroup.h"
#include "config/SensorsPage.h"
#include "config/SheetStub.h"
#include "device/MainPage.h"
#include "monitor/MonitoringPage.h"
#include "support/DeviceBench.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace zt::test {
namespace {

using Grid = ProductionSheetLink::Grid;

SensorStatusGroup& group(DeviceBench& b) { return *sensorsPageOf(*b.window).sensorStatusGroup; }

// What the group shows, as one text: checked (X), enabled (e) per control,
// in the order O2, CO, CO radio, CО-H2S radio, H2S, CH4.
QString state(const SensorStatusGroup& g)
{
    QString out;
    for (const QAbstractButton* b : std::initializer_list<const QAbstractButton*>{
             g.o2Check, g.coCheck, g.coOnlyRadio, g.coH2SRadio, g.h2sCheck, g.ch4Check}) {
        out += b->isChecked() ? u'X' : u'-';
        out += b->isEnabled() ? u'e' : u'd';
        out += u' ';
    }
    return out.trimmed();
}

TEST(SensorStatusAnswer, FactoryGroupFollowsTheStatus)
{
    struct Case {
        const char* what;
        units::SensorStatus status;
        const char* shown;
        std::array<bool, 4> monitoring; // O2, CO, H2S, CH4
    } cases[] = {
        {"01 01 00 01", {1, 1, 0, 1}, "Xe Xe -e Xe -e Xe", {true, true, false, true}},
        {"CO only", {0, 2, 1, 0}, "-e Xe Xe -e Xd -e", {false, true, true, false}},
        {"no CO", {1, 0, 1, 1}, "Xe -e -d -d Xe Xe", {true, false, true, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DeviceBench b;
        b.detector.state.sensorStatus = c.status;
        b.window->FlagShowAllCoef = 0;
        const int from = int(b.log().size());
        EXPECT_EQ(commandsOf(requestsOf(b, [&] { group(b).getButton->click(); })), QList<int>{69});
        EXPECT_EQ(state(group(b)), QString::fromUtf8(c.shown));
        EXPECT_EQ(b.logTexts().mid(from), (QStringList{"Get from device sensors status..", "Complete."}));
        // The answer ends the Sensors page refresh.
        EXPECT_EQ(b.window->FlagShowAllCoef, 1);
        EXPECT_EQ(b.window->EndComm, 0);
        const MonitoringPage& m = monitoringPageOf(*b.window);
        EXPECT_EQ(m.sensorBoxes[MonitoringPage::GasO2]->isChecked(), c.monitoring[0]);
        EXPECT_EQ(m.sensorBoxes[MonitoringPage::GasCO]->isChecked(), c.monitoring[1]);
        EXPECT_EQ(m.sensorBoxes[MonitoringPage::GasH2S]->isChecked(), c.monitoring[2]);
        EXPECT_EQ(m.sensorBoxes[MonitoringPage::GasCH4]->isChecked(), c.monitoring[3]);
    }
}

TEST(SensorStatusAnswer, AnUnknownCOValueLeavesTheCOControls)
{
    DeviceBench b;
    b.detector.state.sensorStatus = {0, 2, 0, 0};
    group(b).getButton->click();
    ASSERT_TRUE(b.settle());
    b.detector.state.sensorStatus = {1, 7, 1, 1};
    group(b).getButton->click();
    ASSERT_TRUE(b.settle());
    EXPECT_EQ(state(group(b)), "Xe Xe Xe -e Xd Xe");
}

TEST(SensorStatusPut, WhatTheGroupSends)
{
    DeviceBench b;
    SensorStatusGroup& g = group(b);
    // Read as a CO-only sensor, then H2S ticked on the page: no H2S goes out.
    b.detector.state.sensorStatus = {1, 2, 0, 1};
    g.getButton->click();
    ASSERT_TRUE(b.settle());
    g.h2sCheck->setChecked(true);
    const int from = int(b.log().size());
    auto r = requestsOf(b, [&] { g.putButton->click(); });
    ASSERT_EQ(commandsOf(r), QList<int>{68});
    EXPECT_EQ(r[0].payload.toHex(), "01020001");
    EXPECT_EQ(b.logTexts().mid(from), (QStringList{"Set Sensors Status..", "Complete."}));
    EXPECT_EQ(b.detector.state.sensorStatus, (units::SensorStatus{1, 2, 0, 1}));

    g.coH2SRadio->click();
    r = requestsOf(b, [&] { g.putButton->click(); });
    EXPECT_EQ(r.value(0).payload.toHex(), "01010101");
    g.coCheck->click(); // cleared
    g.o2Check->setChecked(false);
    r = requestsOf(b, [&] { g.putButton->click(); });
    EXPECT_EQ(r.value(0).payload.toHex(), "00000101");
}

TEST(SensorStatusGroupClicks, RadiosAndH2S)
{
    DeviceBench b;
    SensorStatusGroup& g = group(b);
    b.detector.state.sensorStatus = {0, 0, 0, 0};
    g.getButton->click();
    ASSERT_TRUE(b.settle());
    EXPECT_EQ(state(g), "-e -e -d -d -e -e");
    g.coCheck->click();
    EXPECT_EQ(state(g), "-e Xe Xe -e -d -e");
    g.coH2SRadio->click();
    EXPECT_EQ(state(g), "-e Xe -e Xe -e -e");
    // A second click keeps the choice.
    g.coH2SRadio->click();
    EXPECT_EQ(state(g), "-e Xe -e Xe -e -e");
    g.coOnlyRadio->click();
    EXPECT_EQ(state(g), "-e Xe Xe -e -d -e");
    g.coCheck->click();
    EXPECT_EQ(state(g), "-e -e -d -d -e -e");
}

TEST(SensorStatusSendAll, SheetRows)
{
    DeviceBench b;
    SheetStub sheet;
    // The Sensors page hands its sheet on to the group.
    sensorsPageOf(*b.window).setSheetLink(&sheet);
    group(b).o2Check->setChecked(true); // the page is not used
    sheet.setValue(Grid::SensorStatus, 0, QStringLiteral("0"));
    sheet.setValue(Grid::SensorStatus, 1, QStringLiteral("2"));
    sheet.setValue(Grid::SensorStatus, 3, QStringLiteral("0"));
    b.window->FlagSendAllSettings = 1;
    // An empty row keeps its sensor active.
    auto r = requestsOf(b, [&] { b.window->sendByBuilder(68); });
    ASSERT_EQ(commandsOf(r), QList<int>{68});
    EXPECT_EQ(r[0].payload.toHex(), "00020100");

    sheet.setValue(Grid::SensorStatus, 2, QStringLiteral("one"));
    b.window->FlagSendAllSettings = 1;
    EXPECT_TRUE(requestsOf(b, [&] { b.window->sendByBuilder(68); }).isEmpty());
    EXPECT_EQ(b.t.prompts.messages(), QStringList{"'one' is not a valid integer value"});
    EXPECT_FALSE(b.window->busy());
}

TEST(SensorStatusSheet, ReadFillsTheSheetAndReadsTheDeviceInformation)
{
    DeviceBench b;
    SheetStub sheet;
    group(b).setSheetLink(&sheet);
    b.detector.state.sensorStatus = {1, 2, 0, 1};
    b.detector.state.serial = 4711;
    b.window->FlagCurrentValue = 1;
    const auto r = requestsOf(b, [&] { b.window->sendByBuilder(69); });
    EXPECT_EQ(commandsOf(r), (QList<int>{69, 46}));
    EXPECT_EQ(sheet.value(Grid::SensorStatus, 0), "1");
    EXPECT_EQ(sheet.value(Grid::SensorStatus, 1), "2");
    EXPECT_EQ(sheet.value(Grid::SensorStatus, 2), "0");
    EXPECT_EQ(sheet.value(Grid::SensorStatus, 3), "1");
    // The device information of the sheet's read is decoded.
    EXPECT_EQ(b.window->mainPage().serialBox->text(), "4711");
    // The page's group is left alone.
    EXPECT_EQ(state(group(b)), "-e -e -d -d -e -e");
}

TEST(SensorStatusGroupVisibility, ByFirmware)
{
    for (int swMin : {14, 15}) {
        SCOPED_TRACE(swMin);
        DeviceBench b({.open = false});
        b.detector.state.sw_min = std::uint8_t(swMin);
        EXPECT_TRUE(group(b).isHidden());
        b.open();
        EXPECT_EQ(group(b).isHidden(), swMin < 15);
    }
}

TEST(SensorStatusUserMode, ShowsTheControlsOfReportedSensorsThenReadsThresholds)
{
    DeviceBench b({.manufacturing = false});
    b.detector.state.sensorStatus = {1, 1, 0, 1};
    int settingsReads = 0;
    b.window->setBuilder(102, [&] { ++settingsReads; });
    QList<units::StatusByte> shown;
    // The event other groups (calibration) show their controls by.
    QObject::connect(b.window, &TMDIChild::sensorStatusDecoded, [&](const units::SensorStatus& s) {
        for (units::StatusByte sensor : {units::StatusO2, units::StatusCO, units::StatusH2S, units::StatusCH4})
            if (units::reports(s, sensor))
                shown << sensor;
    });
    AlarmsPage& alarms = alarmsPageOf(*b.window);
    SensorUnitsGroup& g = alarms.unitsGroup();
    for (int gas = 0; gas < 4; ++gas) {
        EXPECT_TRUE(g.captions[std::size_t(gas)]->isHidden());
        EXPECT_TRUE(g.boxes[std::size_t(gas)]->isHidden());
    }
    const auto r = requestsOf(b, [&] { b.window->sendByBuilder(69); });
    EXPECT_EQ(commandsOf(r), (QList<int>{69, 16}));
    EXPECT_EQ(settingsReads, 1);
    EXPECT_FALSE(alarms.grid->isRowHidden(AlarmsPage::RowO2));
    EXPECT_FALSE(alarms.grid->isRowHidden(AlarmsPage::RowCO));
    EXPECT_FALSE(alarms.grid->isRowHidden(AlarmsPage::RowCxHy));
    EXPECT_TRUE(alarms.grid->isRowHidden(AlarmsPage::RowH2S));
    EXPECT_EQ(alarms.grid->rowHeight(AlarmsPage::RowO2), alarms.grid->verticalHeader()->defaultSectionSize());
    // The O2 caption shows; its box only for an E-Chem sensor.
    EXPECT_FALSE(g.captions[SensorUnitsGroup::GasO2]->isHidden());
    EXPECT_TRUE(g.boxes[SensorUnitsGroup::GasO2]->isHidden());
    EXPECT_FALSE(g.boxes[SensorUnitsGroup::GasCO]->isHidden());
    EXPECT_TRUE(g.boxes[SensorUnitsGroup::GasH2S]->isHidden());
    EXPECT_TRUE(g.captions[SensorUnitsGroup::GasH2S]->isHidden());
    EXPECT_FALSE(g.boxes[SensorUnitsGroup::GasCxHy]->isHidden());
    EXPECT_EQ(shown, (QList<units::StatusByte>{units::StatusO2, units::StatusCO, units::StatusCH4}));
    // Controls only ever appear: a status without CO hides nothing.
    b.detector.state.sensorStatus = {0, 0, 1, 0};
    b.window->sendByBuilder(69);
    ASSERT_TRUE(b.settle());
    EXPECT_FALSE(alarms.grid->isRowHidden(AlarmsPage::RowCO));
    EXPECT_FALSE(alarms.grid->isRowHidden(AlarmsPage::RowH2S));
    EXPECT_FALSE(g.boxes[SensorUnitsGroup::GasCO]->isHidden());
}

} // namespace
} // namespace zt::test
