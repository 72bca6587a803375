/*
 * Drives the sensors factory reset through the Alarms page's calibration groups on a noiseless
 * simulated detector. Each test ticks the checkboxes, clicks the reset button and runs the
 * simulated clock until the reset ends. It then checks the requests the detector received, the
 * coefficients it now holds, the log lines and which controls are enabled.
 */
#include "calibration/CalibrationBench.h"

#include <gtest/gtest.h>

namespace zt::test {
namespace {

TEST(CalibrationReset, NothingCheckedReadsAndWritesNothing)
{
    CalibrationBench cb(false);
    cb.check(cb.groups.resetChecks, {});
    // While the reset runs, its own button and the zero group are disabled, but the reset group
    // stays enabled.
    cb.groups.setFactory->click();
    EXPECT_FALSE(cb.groups.setFactory->isEnabled());
    EXPECT_FALSE(cb.groups.zeroGroup->isEnabled());
    EXPECT_TRUE(cb.groups.resetGroup->isEnabled());
    // The read completes; five ticks later the reset is over.
    ASSERT_TRUE(cb.b.t.clock.runUntil([&] { return cb.reset().resetInitCoefFlag == 1 && !cb.b.window->busy(); },
                                      10000));
    // Taken after the coefficient read, so the measured span covers only the timed steps.
    const std::int64_t readDone = cb.b.t.clock.nowMs();
    ASSERT_TRUE(cb.runReset());
    // Allows one millisecond beyond the five steps.
    EXPECT_LE(cb.b.t.clock.nowMs() - readDone, 5 * CalibrationReset::kStepMs + 1);
    EXPECT_EQ(commandsOf(cb.b.takeRequests()), QList<int>{cmd::kGetAllCoef});
    EXPECT_EQ(cb.lines().last(), QStringLiteral("Sensors factory reset complete."));
    EXPECT_TRUE(cb.groups.setFactory->isEnabled());
    EXPECT_TRUE(cb.groups.zeroGroup->isEnabled());
    // The window's calibration flag is cleared once the reset ends.
    EXPECT_EQ(cb.b.window->FlagCalb, 0);
}

// User mode puts the user offset and gain back; the factory also its own.
TEST(CalibrationReset, ResettingCOWritesNeutralCoefficients)
{
    for (const bool manufacturing : {false, true}) {
        SCOPED_TRACE(manufacturing);
        CalibrationBench cb(manufacturing);
        auto& co = cb.coefficients().co;
        co[coef::kTarOfs] = 2.5f;
        co[coef::kTarAmp] = 1.3f;
        // An entry the reset must leave alone, so the test can tell a rewrite of the whole set
        // from a write of only the reset entries.
        co[5] = -170.0f;
        cb.check(cb.groups.resetChecks, {calb::GasCO});
        cb.groups.setFactory->click();
        ASSERT_TRUE(cb.runReset());
        const auto requests = cb.b.takeRequests();
        // The write is claimed only on the read-back that follows it.
        EXPECT_EQ(commandsOf(requests), (QList<int>{cmd::kGetAllCoef, cmd::kSendCoefCO, cmd::kGetAllCoef}));
        const auto sent = *coef::decodeGas(cb.payloadsOf(requests, cmd::kSendCoefCO).first());
        EXPECT_FLOAT_EQ(sent[coef::kTarOfs], 0.0f);
        EXPECT_FLOAT_EQ(sent[coef::kTarAmp], 1.0f);
        // Factory mode also resets the initial offset and gain to 0 and 1. In user mode those
        // entries are expected at -3.0 and 1.036.
        EXPECT_FLOAT_EQ(sent[coef::kInitOfs], manufacturing ? 0.0f : -3.0f);
        EXPECT_FLOAT_EQ(sent[coef::kInitAmp], manufacturing ? 1.0f : 1.036f);
        EXPECT_FLOAT_EQ(sent[5], -170.0f); // everything else as read
        // The detector now holds exactly the set that was sent.
        EXPECT_EQ(co, sent);
        EXPECT_EQ(cb.lines().last(), QStringLiteral("Sensors factory reset complete."));
        EXPECT_EQ(cb.b.window->operationLog().colours().last(), LogColour::Green);
    }
}

TEST(CalibrationReset, MethaneAloneGetsOnlyTheZeroCommand)
{
    CalibrationBench cb(false);
    cb.check(cb.groups.resetChecks, {calb::GasCxHy});
    cb.groups.setFactory->click();
    ASSERT_TRUE(cb.runReset());
    const auto requests = cb.b.takeRequests();
    // Methane gets one module command after the coefficient read, with no coefficient write and no
    // read-back.
    EXPECT_EQ(commandsOf(requests), (QList<int>{cmd::kGetAllCoef, cmd::kSetCommandMIPEX}));
    EXPECT_EQ(cb.payloadsOf(requests, cmd::kSetCommandMIPEX).first(), QByteArray::fromHex("065A45524F320D"));
    const QStringList lines = cb.lines();
    EXPECT_TRUE(lines.contains(QStringLiteral("Zero graduation \u0421xHx.")));
    EXPECT_TRUE(lines.contains(QStringLiteral("CxHx: OK")));
    EXPECT_EQ(lines.last(), QStringLiteral("Sensors factory reset complete."));
}

TEST(CalibrationReset, AStepWhoseExchangeGivesUpEndsTheReset)
{
    CalibrationBench cb(false);
    // O2 and CO are checked so that the reset can have written one sensor before the detector
    // stops answering.
    cb.check(cb.groups.resetChecks, {calb::GasO2, calb::GasCO});
    cb.groups.setFactory->click();
    ASSERT_TRUE(cb.b.t.clock.runUntil([&] { return cb.reset().resetInitCoefFlag == 1 && !cb.b.window->busy(); },
                                      10000));
    // From here on the detector ignores every request, so the next exchange gives up.
    cb.b.detector.faults.ignoreRequests = true;
    ASSERT_TRUE(cb.b.t.clock.runUntil([&] { return !cb.reset().running(); }, 120000));
    const QString stopped = QStringLiteral("Sensors factory reset stopped: the device did not answer.");
    ASSERT_TRUE(cb.lines().contains(stopped));
    EXPECT_EQ(cb.b.window->operationLog().colours().value(int(cb.b.logTexts().lastIndexOf(stopped))), LogColour::Red);
    // The O2 write may have reached the detector: the reset tries to put it back.
    EXPECT_TRUE(cb.lines().last().startsWith(QStringLiteral("Coefficients not restored (the device did not answer).")));
    // Even after a failure, the buttons come back and the calibration flag is cleared.
    EXPECT_TRUE(cb.groups.setFactory->isEnabled());
    EXPECT_TRUE(cb.groups.spanGroup->isEnabled());
    EXPECT_EQ(cb.b.window->FlagCalb, 0);
}

} // namespace
} // namespace zt::test
