#include "app/SimulatedBench.h"
#include "app/TMainForm.h"
#include "assembly/DeviceWindowAssembly.h"
#include "config/AlarmsPage.h"
#include "config/SensorUnitsGroup.h"
#include "device/TMDIChild.h"
#include "sim/SimDetectorFirmware.h"
#include "support/TestContext.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace zt::test {
namespace {

// "/simulate" in the user mode: the detector's status reports an E-Chem
// sensor in the O2 place, a CO sensor and methane, but no H2S. The window
// offers exactly those, and its Alarms page reads through to the vibration
// level.
class UserModeBench : public ::testing::Test {
protected:
    void SetUp() override
    {
        t.writeLanguage(1);
        t.ctx.manufacturing = false;
        t.ctx.hid = &bench.controller();
        detector = dynamic_cast<sim::SimDetectorFirmware*>(&bench.detector());
        ASSERT_NE(detector, nullptr);
        detector->state.sensorStatus = {1, 1, 0, 1};
        detector->state.settings.O2Chem = 1;
        detector->state.settings.SensorsUnits = 0x15; // E-Chem; CO in mg/m3, methane in %LEL
        detector->state.vibrationLevel = 3;
        form = std::make_unique<TMainForm>(t.ctx);
        bench.controller().start();
        ASSERT_TRUE(t.clock.runUntil([&] { return !form->tagUidText().isEmpty(); }, 2000));
        form->StringGrid1SelectCell(1, 1);
        ASSERT_EQ(form->deviceWindows().size(), 1);
        w = form->deviceWindows().first();
        ASSERT_TRUE(t.clock.runUntil([&] { return w->windowTitle().contains(QStringLiteral("; ID: ")); }, 5000));
        ASSERT_TRUE(idle());
    }

    void TearDown() override
    {
        if (w)
            w->close();
    }

    bool idle()
    {
        return t.clock.runUntil([&] { return !w->busy() && bench.controller().pendingReplies() == 0; }, 20000);
    }

    // Shows a page and returns the commands its refresh sent.
    QList<int> show(int page)
    {
        const int from = int(detector->requests().size());
        w->setActivePage(page);
        EXPECT_TRUE(idle());
        QList<int> out;
        for (const auto& r : detector->requests().mid(from))
            out << r.command;
        return out;
    }

    TestContext t;
    SimulatedBench bench{t.clock};
    sim::SimDetectorFirmware* detector = nullptr;
    std::unique_ptr<TMainForm> form;
    TMDIChild* w = nullptr;
};

TEST_F(UserModeBench, OffersExactlyTheReportedSensors)
{
    AlarmsPage& alarms = alarmsPageOf(*w);
    SensorUnitsGroup& units = alarms.unitsGroup();
    for (int row = AlarmsPage::RowCxHy; row <= AlarmsPage::RowH2S; ++row)
        EXPECT_TRUE(alarms.grid->isRowHidden(row)) << row;
    for (int gas = 0; gas < SensorUnitsGroup::GasCount; ++gas) {
        EXPECT_TRUE(units.captions[std::size_t(gas)]->isHidden()) << gas;
        EXPECT_TRUE(units.boxes[std::size_t(gas)]->isHidden()) << gas;
    }

    // Status, thresholds, settings, coefficients, vibration level: the
    // window's opening took the first settings answer, which goes on to the
    // radio settings.
    EXPECT_EQ(show(TMDIChild::PageAlarms), (QList<int>{69, 16, 102, 5, 81}));

    struct Expected {
        int row;
        SensorUnitsGroup::Gas gas;
        bool shown;
    } expected[] = {
        {AlarmsPage::RowO2, SensorUnitsGroup::GasO2, true},
        {AlarmsPage::RowCO, SensorUnitsGroup::GasCO, true},
        {AlarmsPage::RowH2S, SensorUnitsGroup::GasH2S, false},
        {AlarmsPage::RowCxHy, SensorUnitsGroup::GasCxHy, true},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.row);
        EXPECT_EQ(alarms.grid->isRowHidden(e.row), !e.shown);
        EXPECT_EQ(units.captions[std::size_t(e.gas)]->isHidden(), !e.shown);
        // An E-Chem sensor gets its unit box as well.
        EXPECT_EQ(units.boxes[std::size_t(e.gas)]->isHidden(), !e.shown);
    }
    EXPECT_EQ(units.captions[SensorUnitsGroup::GasO2]->text(), "CHEM");
    EXPECT_EQ(units.boxes[SensorUnitsGroup::GasCO]->currentText(), "mg/m3");
    EXPECT_EQ(units.boxes[SensorUnitsGroup::GasCxHy]->currentText(), "LEL");
    EXPECT_EQ(alarms.cellText(alarms::O2Alarm1), "19,5");
    EXPECT_FALSE(alarms.alarmLevelGroup->isHidden());
}

TEST_F(UserModeBench, AlarmsPageChainRunsToTheVibrationLevel)
{
    AlarmsPage& alarms = alarmsPageOf(*w);
    // The window opened as the Main page's show does: its settings answer
    // was the first one.
    EXPECT_EQ(show(TMDIChild::PageAlarms), (QList<int>{69, 16, 102, 5, 81}));
    EXPECT_EQ(alarms.levelBox->currentText(), "3");
    // The Main page's refresh takes the first settings answer again, and
    // it goes on to the radio settings.
    EXPECT_EQ(show(TMDIChild::PageMain), (QList<int>{46, 102, 52}));
    const int from = int(w->operationLog().lines().size());
    EXPECT_EQ(show(TMDIChild::PageAlarms), (QList<int>{69, 16, 102, 5, 81}));
    EXPECT_EQ(alarms.levelBox->currentText(), "3");
    QStringList texts;
    for (const QString& line : w->operationLog().lines().mid(from))
        texts << line.section(QStringLiteral(" -- "), 1);
    EXPECT_EQ(texts, (QStringList{"Get from device sensors status..", "Complete.", "Get Alarms..", "Complete.",
                                  "Get settings (energy consumption)..", "Complete.",
                                  "Read all coefficients (it will take up to 5 seconds)..", "Complete.",
                                  "Complete."}));
    // The remembered coefficients came with it.
    EXPECT_EQ(w->RemCoefCO.size(), 14);
    EXPECT_EQ(w->EndComm, 0);
    EXPECT_TRUE(t.prompts.asked.isEmpty());
}

} // namespace
} // namespace zt::test
