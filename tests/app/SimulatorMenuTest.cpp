/*
 * Checks that SimulatorMenu's actions change the simulated bench. The exposure choices and span
 * levels go to the detector's gas model, and the toggles silence the detector, lift the tag or
 * unplug the reader, with the main window following the reader. MenuBench relies on members being
 * built in declaration order.
 */
#include "app/SimulatedBench.h"
#include "app/SimulatorMenu.h"
#include "app/TMainForm.h"
#include "sim/SimDetectorFirmware.h"
#include "support/TestContext.h"

#include <QAction>
#include <QDoubleSpinBox>
#include <QMenu>

#include <gtest/gtest.h>

namespace zt::test {
namespace {

struct MenuBench {
    TestContext t;
    SimulatedBench bench{t.clock};
    // The main window takes the HID layer when it is made.
    bool hooked = [this] {
        t.writeLanguage(1);
        t.ctx.hid = &bench.controller();
        return true;
    }();
    TMainForm form{t.ctx};
    SimulatorMenu menu{bench, form, true};
};

TEST(SimulatorMenu, ChoosesWhatTheSensorsSee)
{
    MenuBench m;
    EXPECT_EQ(m.menu.menu()->title(), QStringLiteral("Simulator"));
    auto& gas = m.bench.firmware().gas;
    EXPECT_EQ(gas.exposure, sim::Exposure::CleanAir);
    m.menu.zeroGas->trigger();
    EXPECT_EQ(gas.exposure, sim::Exposure::ZeroGas);
    // Only span fields 1 and 3 are set; fields 0 and 2 keep the values shown in the expected
    // levels.
    m.menu.spanValues[1]->setValue(100.0);
    m.menu.spanValues[3]->setValue(1.1);
    m.menu.spanGas->trigger();
    EXPECT_EQ(gas.exposure, sim::Exposure::SpanGas);
    EXPECT_EQ(gas.span, (sim::GasLevels{20.9, 100.0, 25.0, 1.1}));
    m.menu.cleanAir->trigger();
    EXPECT_EQ(gas.exposure, sim::Exposure::CleanAir);
}

TEST(SimulatorMenu, InjectsTheTrainersFaults)
{
    MenuBench m;
    m.bench.controller().start();
    ASSERT_TRUE(m.t.clock.runUntil([&] { return !m.form.tagUidText().isEmpty(); }, 2000));

    m.menu.detectorSilent->setChecked(true);
    EXPECT_TRUE(m.bench.firmware().faults.ignoreRequests);
    m.menu.detectorSilent->setChecked(false);
    EXPECT_FALSE(m.bench.firmware().faults.ignoreRequests);

    m.menu.tagLifted->setChecked(true);
    EXPECT_TRUE(m.bench.tagLifted());
    m.menu.tagLifted->setChecked(false);
    EXPECT_FALSE(m.bench.tagLifted());

    m.menu.readerUnplugged->setChecked(true);
    EXPECT_TRUE(m.bench.controller().readers().empty());
    // Unplugging empties the controller and disables the tag toggle, and after 1 s the grid's
    // first row is blank.
    EXPECT_FALSE(m.menu.tagLifted->isEnabled());
    m.t.clock.advance(1000);
    EXPECT_EQ(m.form.cellText(1, 1), QString());
    m.menu.readerUnplugged->setChecked(false);
    ASSERT_EQ(m.bench.controller().readers().size(), 1u);
    // Plugging back in brings a reader with its tag in place, because the tag was not lifted
    // beforehand.
    EXPECT_FALSE(m.bench.tagLifted());
    // The main window finds it again, detector and all.
    EXPECT_TRUE(m.t.clock.runUntil([&] { return m.form.rowReader(1) != 0 && m.form.pollAnswered(); }, 5000));

    // A tag lifted before the reader went stays lifted when it comes back.
    m.menu.tagLifted->setChecked(true);
    m.menu.readerUnplugged->setChecked(true);
    m.menu.readerUnplugged->setChecked(false);
    EXPECT_TRUE(m.menu.tagLifted->isChecked());
    EXPECT_TRUE(m.bench.tagLifted());
}

} // namespace
} // namespace zt::test
