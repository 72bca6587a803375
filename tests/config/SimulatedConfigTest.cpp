#include "app/SimulatedBench.h"
#include "app/TMainForm.h"
#include "assembly/DeviceWindowAssembly.h"
#include "config/AlarmsPage.h"
#include "config/SensorsPage.h"
#include "device/TMDIChild.h"
#include "support/TestContext.h"

#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace zt::test {
namespace {

// "/simulate /manufacturing": the pages fill from the simulated detector,
// and what they write reads back the same.
TEST(SimulatedFactoryBench, SensorsAndAlarmsPagesRoundTrip)
{
    TestContext t;
    t.writeLanguage(1);
    t.ctx.manufacturing = true;
    SimulatedBench bench(t.clock);
    t.ctx.hid = &bench.controller();
    TMainForm form(t.ctx);
    bench.controller().start();
    ASSERT_TRUE(t.clock.runUntil([&] { return !form.tagUidText().isEmpty(); }, 2000));
    form.StringGrid1SelectCell(1, 1);
    ASSERT_EQ(form.deviceWindows().size(), 1);
    TMDIChild* w = form.deviceWindows().first();
    ASSERT_TRUE(t.clock.runUntil([&] { return w->windowTitle().contains(QStringLiteral("; ID: ")); }, 5000));
    auto idle = [&] { return t.clock.runUntil([&] { return !w->busy(); }, 20000); };

    SensorsPage& sensors = sensorsPageOf(*w);
    w->setActivePage(TMDIChild::PageSensors);
    ASSERT_TRUE(idle());
    EXPECT_EQ(sensors.o2Boxes[1]->text(), "1,01470005512238");
    EXPECT_EQ(sensors.coBoxes[5]->text(), "-180");

    sensors.o2Boxes[1]->setText(QStringLiteral("1,0233"));
    sensors.h2sBoxes[6]->setText(QStringLiteral("0,2"));
    sensors.putO2Button->click();
    ASSERT_TRUE(idle());
    sensors.putH2SButton->click();
    ASSERT_TRUE(idle());
    sensors.o2Boxes[1]->clear();
    sensors.h2sBoxes[6]->clear();
    sensors.getAllButton->click();
    ASSERT_TRUE(idle());
    EXPECT_EQ(sensors.o2Boxes[1]->text(), "1,02330005168915");
    EXPECT_EQ(sensors.h2sBoxes[6]->text(), "0,200000002980232");

    AlarmsPage& alarms = alarmsPageOf(*w);
    w->setActivePage(TMDIChild::PageAlarms);
    ASSERT_TRUE(idle());
    EXPECT_EQ(alarms.cellText(alarms::O2Alarm1), "19,5");
    alarms.setCellText(alarms::COAlarm2, QStringLiteral("35,5"));
    alarms.putButton->click();
    ASSERT_TRUE(idle());
    alarms.setCellText(alarms::COAlarm2, QString());
    alarms.getButton->click();
    ASSERT_TRUE(idle());
    EXPECT_EQ(alarms.cellText(alarms::COAlarm2), "35,5");
    EXPECT_TRUE(t.prompts.asked.isEmpty());
    w->close();
}

} // namespace
} // namespace zt::test
