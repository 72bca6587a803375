/*
 * Drives the gas calibration flow of the device window through a CalibrationBench and checks what
 * it does. Each case sets the simulated gas exposure and channel biases, ticks gases in the zero,
 * span or reset groups, and clicks Start or Cancel. It then runs the simulated clock until the run
 * ends or reaches a chosen phase. Results are read three ways: the coefficient payloads captured
 * from detector requests, the operation log lines and their colours, and the enabled or hidden
 * state of the calibration widgets. Every TEST, and every looped case, builds its own bench, so
 * nothing carries over between them.
 */
#include "assembly/DeviceWindowAssembly.h"
#include "calibration/CalibrationBench.h"
#include "config/SensorsPage.h"
#include "config/SettingsPage.h"
#include "mipex/MipexCommand.h"
#include "nfc/MailboxExchange.h"

#include <QGroupBox>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace zt::test {
namespace {

using sim::Exposure;

// Returns the colour of one log line. QList::value gives a default-constructed LogColour for an
// out-of-range index, such as -1 from an indexOf that found nothing, so a missing line fails the
// comparison instead of crashing.
LogColour colourAt(const CalibrationBench& cb, int line) { return cb.b.window->operationLog().colours().value(line); }

// Decodes each captured coefficient payload with the O2 or the gas decoder and keeps the entry at
// index, in request order. The result is the sequence of values written to one coefficient across
// a run. Each decode result is dereferenced directly, so every payload passed in must decode.
std::vector<float> entries(const QList<QByteArray>& payloads, bool o2, int index)
{
    std::vector<float> out;
    for (const QByteArray& p : payloads)
        out.push_back(o2 ? (*coef::decodeO2(p))[std::size_t(index)] : (*coef::decodeGas(p))[std::size_t(index)]);
    return out;
}

// A zero calibration converges in both modes: the user offset (or, in the
// factory, the factory offset) that brings the reading to 0 is written, and
// the read-back check passes.
TEST(GasCalibration, ZeroCalibrationConvergesInBothModes)
{
    // offsetEntry is the coefficient whose writes are tracked: TarOfs in user mode, InitOfs in
    // factory mode. trial is the first value written and result the second.
    struct Case {
        bool manufacturing;
        int gas;
        Exposure exposure;
        int offsetEntry;
        float trial;
        float result;
    };
    // Every case expects exactly two writes of the tracked offset. The first is the starting trial
    // (40 for CO, 3 for O2) and the second is the computed value that zeroes the reading.
    const Case cases[] = {
        // CO reads 0.4 ppm in clean air: trial 40, then -0.4.
        {false, calb::GasCO, Exposure::CleanAir, coef::kTarOfs, 40.0f, -0.4f},
        // Factory: InitOfs from ((44.9 / 1 - 0) / 1.036) - 40.
        {true, calb::GasCO, Exposure::CleanAir, coef::kInitOfs, 40.0f, float(-((44.9 / 1.036) - 40))},
        // An O2 first sensor in zero gas starts at 3.
        {false, calb::GasO2, Exposure::ZeroGas, coef::kTarOfs, 3.0f, -0.1f},
        {true, calb::GasO2, Exposure::ZeroGas, coef::kInitOfs, 3.0f, float(-((3.1 / 1.0147) - 3))},
    };
    // A fresh bench per case keeps writes and log lines from one case out of the next.
    // SCOPED_TRACE labels a failure with the mode flag and gas index.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.manufacturing << " gas " << c.gas);
        CalibrationBench cb(c.manufacturing);
        cb.gas().exposure = c.exposure;
        cb.check(cb.groups.zeroChecks, {c.gas});
        cb.groups.zeroStart->click();
        // Clicking Start must lock the span group and the start button at once, while the zero
        // group stays enabled.
        EXPECT_FALSE(cb.groups.spanGroup->isEnabled());
        EXPECT_TRUE(cb.groups.zeroGroup->isEnabled());
        EXPECT_FALSE(cb.groups.zeroStart->isEnabled());
        // The checks below need a completed run, so a false result here aborts the case.
        ASSERT_TRUE(cb.runCalibration());

        // Requests are drained once and reused for both the tracked offset and the TarOfs lookup
        // below.
        const auto requests = cb.b.takeRequests();
        const int write = c.gas == calb::GasO2 ? cmd::kSendCoefO2 : cmd::kSendCoefCO;
        const auto offsets = entries(cb.payloadsOf(requests, write), c.gas == calb::GasO2, c.offsetEntry);
        ASSERT_EQ(offsets.size(), 2u);
        EXPECT_FLOAT_EQ(offsets[0], c.trial);
        EXPECT_NEAR(offsets[1], c.result, 1e-4);
        // In factory mode the user offset TarOfs is also written. Its last written value must be
        // 0, so only InitOfs carries the zero correction.
        if (c.manufacturing) {
            const auto tarOfs = entries(cb.payloadsOf(requests, write), c.gas == calb::GasO2, coef::kTarOfs);
            EXPECT_FLOAT_EQ(tarOfs.back(), 0.0f);
        }
        const QStringList lines = cb.lines();
        const QString name = c.gas == calb::GasO2 ? QStringLiteral("O2") : QStringLiteral("CO");
        EXPECT_TRUE(lines.contains(QStringLiteral("Coef %1 Ofs calculated.").arg(name)));
        EXPECT_TRUE(lines.contains(QStringLiteral("Calibration result checked.")));
        EXPECT_EQ(lines.last(), QStringLiteral("Calibration process finished."));
        // After the run the detector's last live answer must read exactly 0 for the calibrated
        // gas.
        const auto& live = cb.b.detector.lastLiveAnswer();
        EXPECT_EQ(c.gas == calb::GasO2 ? live.O2 : live.CO, 0);
        EXPECT_TRUE(cb.groups.spanGroup->isEnabled());
        EXPECT_TRUE(cb.groups.zeroStart->isEnabled());
        // The run must leave FlagCalb cleared, along with the span group and start button
        // re-enabled.
        EXPECT_EQ(cb.b.window->FlagCalb, 0);
    }
}

// Factory CO zero run, checked against the diagnostic lines logged on the way. The logged numbers
// use a comma as the decimal mark.
TEST(GasCalibration, ManufacturingLogsTheDiagnosticLines)
{
    CalibrationBench cb(true);
    cb.check(cb.groups.zeroChecks, {calb::GasCO});
    cb.groups.zeroStart->click();
    ASSERT_TRUE(cb.runCalibration());
    const QStringList lines = cb.lines();
    // The bracketed log lists follow the order O2, CO, H2S, CH4. Only CO is ticked here.
    EXPECT_TRUE(lines.contains(QStringLiteral("Gas selected[O2, CO, H2S, CH4]: [False,True,False,False]")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Entered gas values[O2, CO, H2S, CH4]: [209,0,0,224]")));
    EXPECT_TRUE(lines.contains(QStringLiteral("CO InitOfs=40")));
    EXPECT_TRUE(lines.contains(QStringLiteral("CO TarOfs and TarAmp to 0 and 1")));
    // InitAmp shows as 1,03600001335144 because the float 1.036 is printed with double precision.
    EXPECT_TRUE(lines.contains(QStringLiteral("CO: TarAmp=1; TarOfs=0; InitAmp=1,03600001335144; InitOfs=40")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Phase zero calb calc")));
    // Worked example from the lines below: the raw CO 449 becomes 449 / 10 = 44.9, divided by
    // TarAmp 1 minus TarOfs 0. That gives 44.9, then 44.9 / 1.036 = 43.3398, minus InitOfs 40
    // gives 3.3398. The offset logged for CO is its negation.
    EXPECT_TRUE(lines.contains(QStringLiteral("COCalc = 3,3397677812275 ( (C0Value / 10) / tarAmp - tarofs)")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Calculate begin")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Got values: O2=209 CO=449 H2S=2")));
    EXPECT_TRUE(lines.contains(QStringLiteral("CO Ofs=-3,3397677812275")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Data Sensors Values for compare [O2,CO,H2S] = [209,0,2];")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Gas references  for compare [O2,CO,H2S] = [209,0,0];")));
}

// A reading held at 0 raises the offset by 70 (an O2 sensor by 5) per pass
// until the reading leaves 0.
TEST(GasCalibration, OffsetRisesWhileTheReadingStaysZero)
{
    // trials lists the expected raised offsets in order. The third write, the computed one, is
    // checked only for sign.
    struct Case {
        bool manufacturing;
        int gas;
        double bias;
        std::vector<float> trials;
    };
    // A bias of -47 keeps CO at 0 with trial 40, so one raise of 70 gives 110, where the reading
    // leaves 0. O2 with bias -5 stays 0 at 3 and one raise of 5 gives 8.
    const Case cases[] = {
        {false, calb::GasCO, -47.0, {40.0f, 110.0f}},
        {true, calb::GasCO, -47.0, {40.0f, 110.0f}},
        {false, calb::GasO2, -5.0, {3.0f, 8.0f}},
        {true, calb::GasO2, -5.0, {3.0f, 8.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.manufacturing << " gas " << c.gas);
        CalibrationBench cb(c.manufacturing);
        cb.gas().exposure = Exposure::ZeroGas;
        cb.gas().channels[std::size_t(c.gas)].bias = c.bias;
        cb.check(cb.groups.zeroChecks, {c.gas});
        cb.groups.zeroStart->click();
        ASSERT_TRUE(cb.runCalibration());
        const bool o2 = c.gas == calb::GasO2;
        // User mode tracks TarOfs and factory mode InitOfs, matching where each mode puts the zero
        // correction.
        const auto offsets = entries(cb.payloadsOf(cb.b.takeRequests(), o2 ? cmd::kSendCoefO2 : cmd::kSendCoefCO), o2,
                                     c.manufacturing ? coef::kInitOfs : coef::kTarOfs);
        ASSERT_EQ(offsets.size(), 3u);
        EXPECT_FLOAT_EQ(offsets[0], c.trials[0]);
        EXPECT_FLOAT_EQ(offsets[1], c.trials[1]);
        EXPECT_GT(offsets[2], 0.0f); // the negative bias taken out
        const QString name = o2 ? QStringLiteral("O2") : QStringLiteral("CO");
        // Exactly one raise message matches the single extra trial before the computed write.
        EXPECT_EQ(cb.lines().count(QStringLiteral("Coef %1 Ofs increased.").arg(name)), 1);
        EXPECT_TRUE(cb.lines().contains(QStringLiteral("Calibration process finished.")));
    }
}

// A CO bias of -5000 keeps the reading at 0 through every raise. O2, ticked in the same run, must
// still calibrate.
TEST(GasCalibration, ASensorThatNeverLeavesZeroIsDroppedAfterTenRaises)
{
    CalibrationBench cb(false);
    cb.gas().exposure = Exposure::ZeroGas;
    cb.gas().channels[calb::GasCO].bias = -5000;
    // Snapshot of the CO set, to prove the skipped sensor is left untouched.
    const coef::GasSet before = cb.coefficients().co;
    cb.check(cb.groups.zeroChecks, {calb::GasO2, calb::GasCO});
    cb.groups.zeroStart->click();
    // The limit is far longer than the default because ten raise passes run before the sensor is
    // dropped.
    ASSERT_TRUE(cb.runCalibration(4 * 3600 * 1000));
    const QStringList lines = cb.lines();
    // Exactly ten raises, then the skip message. The raise count caps the search.
    EXPECT_EQ(lines.count(QStringLiteral("Coef CO Ofs increased.")), 10);
    EXPECT_TRUE(lines.contains(QStringLiteral("Coef CO Ofs not found: the reading stays 0. Sensor skipped.")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Coef O2 Ofs calculated.")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Calibration result checked.")));
    // The skipped sensor keeps what it had.
    EXPECT_EQ(cb.coefficients().co, before);
    // The skip line must be logged in red; indexOf finds it in the raw log texts that the colours
    // index.
    EXPECT_EQ(colourAt(cb, 
                  int(cb.b.logTexts().indexOf(QStringLiteral("Coef CO Ofs not found: the reading stays 0. Sensor skipped.")))),
              LogColour::Red);
    // The run does not end as if all went well: its last line names both.
    const QString last = QStringLiteral("Calibration process finished. Calibrated: O2. Not calibrated: CO.");
    EXPECT_EQ(lines.last(), last);
    EXPECT_EQ(colourAt(cb, int(cb.b.logTexts().lastIndexOf(last))), LogColour::Red);
    // The plain success line must be absent; only the mixed summary ends the run.
    EXPECT_FALSE(lines.contains(QStringLiteral("Calibration process finished.")));
}

// Span at 50 ppm CO whose samples average 40: gain 1.25.
TEST(GasCalibration, SpanCalibrationComputesTheGain)
{
    // The same span run in user and factory mode. Only where the gain lands differs.
    for (const bool manufacturing : {false, true}) {
        SCOPED_TRACE(manufacturing);
        CalibrationBench cb(manufacturing);
        // Offsets of 0 and gains of 1 with zero bias make the reading depend only on the gas. 50
        // ppm times sensitivity 0.8 reads 40, so the gain is 50 / 40 = 1.25.
        cb.coefficients().co = coef::GasSet{0.0f, 1.0f, 0.0f, 1.0f};
        cb.gas().channels[calb::GasCO].bias = 0;
        cb.gas().exposure = Exposure::SpanGas;
        cb.gas().span.co = 50;
        ASSERT_EQ(cb.gas().channels[calb::GasCO].sensitivity, 0.8); // reads 40 ppm
        cb.groups.spanValues[calb::GasCO]->setText(QStringLiteral("50"));
        cb.check(cb.groups.spanChecks, {calb::GasCO});
        cb.groups.spanStart->click();
        ASSERT_TRUE(cb.runCalibration());
        const auto& co = cb.coefficients().co;
        // Factory mode puts the gain in InitAmp and resets TarOfs and TarAmp to 0 and 1. User mode
        // puts it in TarAmp and leaves InitAmp at 1.
        if (manufacturing) {
            EXPECT_FLOAT_EQ(co[coef::kInitAmp], 1.25f);
            EXPECT_FLOAT_EQ(co[coef::kTarOfs], 0.0f);
            EXPECT_FLOAT_EQ(co[coef::kTarAmp], 1.0f);
        } else {
            EXPECT_FLOAT_EQ(co[coef::kTarAmp], 1.25f);
            EXPECT_FLOAT_EQ(co[coef::kInitAmp], 1.0f);
        }
        const QStringList lines = cb.lines();
        EXPECT_TRUE(lines.contains(QStringLiteral("Coef CO Amp calculated.")));
        EXPECT_TRUE(lines.contains(QStringLiteral("Calibration result checked.")));
        EXPECT_EQ(lines.last(), QStringLiteral("Calibration process finished."));
        // The live answer is in tenths, as the logged 400 / 10 = 40 shows. So 500 is the 50 ppm
        // reference read back after the new gain.
        EXPECT_EQ(cb.b.detector.lastLiveAnswer().CO, 500);
        if (manufacturing) {
            // The factory path logs the user-level value first, then the factory value derived
            // from it with offset 0 and gain 1.
            EXPECT_TRUE(lines.contains(QStringLiteral("User CO calc: (400 / 10) / 1 = 40")));
            EXPECT_TRUE(lines.contains(QStringLiteral("Manufacturing CO calc from user calc: (40 - 0) / 1")));
            EXPECT_TRUE(lines.contains(QStringLiteral("We are here!")));
        }
    }
}

// With a bias of -100 the H2S samples average 0, so no gain can be computed from them.
TEST(GasCalibration, SpanGasWhoseSamplesAverageZeroIsIgnored)
{
    CalibrationBench cb(false);
    cb.gas().channels[calb::GasH2S].bias = -100; // reads 0 whatever the gas
    cb.groups.spanValues[calb::GasH2S]->setText(QStringLiteral("25"));
    cb.check(cb.groups.spanChecks, {calb::GasH2S});
    const coef::GasSet before = cb.coefficients().h2s;
    cb.groups.spanStart->click();
    ASSERT_TRUE(cb.runCalibration());
    EXPECT_TRUE(cb.lines().contains(QStringLiteral("Both H2S sensor values are zero! Ignore sensor.")));
    // No H2S coefficient write goes out at all, and the set stays as it was.
    EXPECT_TRUE(cb.payloadsOf(cb.b.takeRequests(), cmd::kSendCoefH2S).isEmpty());
    EXPECT_EQ(cb.coefficients().h2s, before);
}

// Methane alone: the module's command goes out, no coefficient is written,
// the check runs and the procedure finishes.
TEST(GasCalibration, MethaneOnlySendsTheModuleCommand)
{
    // Methane through both the zero and the span button. Methane has no coefficient set of its
    // own; it is handled by a module command.
    for (const bool zero : {true, false}) {
        SCOPED_TRACE(zero);
        CalibrationBench cb(false);
        cb.gas().exposure = zero ? Exposure::ZeroGas : Exposure::SpanGas;
        cb.check(zero ? cb.groups.zeroChecks : cb.groups.spanChecks, {calb::GasCxHy});
        (zero ? cb.groups.zeroStart : cb.groups.spanStart)->click();
        ASSERT_TRUE(cb.runCalibration());
        const auto requests = cb.b.takeRequests();
        const QList<int> commands = commandsOf(requests);
        // The module command is the first request, ahead of any coefficient read.
        EXPECT_EQ(commands.first(), cmd::kSetCommandMIPEX);
        EXPECT_FALSE(commands.contains(cmd::kSendCoefO2) || commands.contains(cmd::kSendCoefCO) ||
                     commands.contains(cmd::kSendCoefH2S));
        // Exactly two full coefficient reads and no gas coefficient writes.
        EXPECT_EQ(commands.count(cmd::kGetAllCoef), 2);
        // The module must receive exactly one text command, which differs between zero and span.
        EXPECT_EQ(cb.gas().mipex.received,
                  QStringList{zero ? QStringLiteral("ZERO2") : QStringLiteral("CALB 0224")});
        const QStringList lines = cb.lines();
        EXPECT_TRUE(lines.contains(zero ? QStringLiteral("Zero graduation \u0421xHx.")
                                        : QStringLiteral("Graduation bu value \u0421xHx.")));
        EXPECT_TRUE(lines.contains(QStringLiteral("CxHx: OK")));
        EXPECT_EQ(lines.last(), QStringLiteral("Calibration process finished."));
        // The per-gas methane flag must be cleared when the run ends.
        EXPECT_EQ(cb.calibration().GasCalbSens[calb::GasCxHy], false);
    }
}

// A zero calibration of a gas shown in mg/m3 is run in ppm; the units are
// written before the first step and again at the end.
TEST(GasCalibration, ZeroCalibrationSwitchesMgToPpmAndBack)
{
    // The detector setting and the units widgets are both put in the mg/m3 state so they agree
    // before Start.
    CalibrationBench cb(false);
    cb.b.detector.state.settings.SensorsUnits = 0x01; // CO in mg/m3
    SensorUnitsGroup& units = alarmsPageOf(*cb.b.window).unitsGroup();
    units.SensUnits = QStringLiteral("00001");
    units.boxes[SensorUnitsGroup::GasCO]->setCurrentIndex(1);
    cb.check(cb.groups.zeroChecks, {calb::GasCO});
    cb.groups.zeroStart->click();
    // Start switches the CO box to ppm and locks the units group at once, before any exchange
    // runs.
    EXPECT_EQ(units.boxes[SensorUnitsGroup::GasCO]->currentIndex(), 0);
    EXPECT_FALSE(units.isEnabled());
    ASSERT_TRUE(cb.runCalibration());
    const auto requests = cb.b.takeRequests();
    const QList<int> commands = commandsOf(requests);
    ASSERT_GE(commands.size(), 3);
    // A unit write opens and closes the run: 0x00 puts every gas in ppm first, and the original
    // 0x01 is written back last.
    EXPECT_EQ(commands.first(), cmd::kSendSensUnits);
    EXPECT_EQ(commands.last(), cmd::kSendSensUnits);
    const auto unitWrites = cb.payloadsOf(requests, cmd::kSendSensUnits);
    ASSERT_EQ(unitWrites.size(), 2);
    EXPECT_EQ(unitWrites[0], QByteArray(1, '\x00'));
    EXPECT_EQ(unitWrites[1], QByteArray(1, '\x01'));
    EXPECT_EQ(units.boxes[SensorUnitsGroup::GasCO]->currentIndex(), 1);
    // Both the detector setting and the widgets end as they began, and the units group is usable
    // again.
    EXPECT_EQ(cb.b.detector.state.settings.SensorsUnits, 0x01);
    EXPECT_TRUE(units.isEnabled());
    EXPECT_TRUE(cb.lines().contains(QStringLiteral("Calibration result checked.")));
}

TEST(GasCalibration, ReadBackThatDiffersIsReported)
{
    CalibrationBench cb(false);
    // The detector acknowledges the CO write but keeps its old set.
    cb.b.detector.setHandler(cmd::kSendCoefCO, [](const QByteArray&) { return QByteArray(); });
    cb.check(cb.groups.zeroChecks, {calb::GasCO});
    cb.groups.zeroStart->click();
    ASSERT_TRUE(cb.runCalibration());
    const QStringList lines = cb.lines();
    EXPECT_TRUE(lines.contains(QStringLiteral("Coefs transfered with errors.")));
    EXPECT_FALSE(lines.contains(QStringLiteral("Calibration result checked.")));
    // The accuracy line marks the end of the check; what follows it is the restore.
    const int accuracy = int(lines.indexOf(QRegularExpression(QStringLiteral("The Device calibrated with accuracy of vol/ppm: O2:.*"))));
    ASSERT_GE(accuracy, 0);
    // The failed run puts back what it found (which this detector never let go of).
    EXPECT_EQ(lines.mid(accuracy + 1).filter(QStringLiteral("Send Coefficients CO..")).size(), 1);
    EXPECT_EQ(lines.last(), QStringLiteral("CO coefficients restored."));
}

TEST(GasCalibration, ResultOutsideTheLimitsEndsWithTheAccuracyLine)
{
    CalibrationBench cb(true);
    const coef::GasSet before = cb.coefficients().co;
    // Span gas stronger than the reference: the check must fail.
    cb.gas().exposure = Exposure::SpanGas;
    cb.gas().span.co = 50;
    cb.groups.spanValues[calb::GasCO]->setText(QStringLiteral("50"));
    cb.check(cb.groups.spanChecks, {calb::GasCO});
    cb.groups.spanStart->click();
    // Between sampling and the check the gas changes.
    ASSERT_TRUE(cb.b.t.clock.runUntil([&] { return cb.calibration().GasCalbPhase == GasCalibration::ReadBack; }, 600000));
    cb.gas().span.co = 60;
    ASSERT_TRUE(cb.runCalibration());
    const QStringList lines = cb.lines();
    EXPECT_TRUE(lines.contains(QStringLiteral("Difference in calibration results is too high.")));
    // The accuracy line must carry these exact figures, and the limits line sits two lines above
    // it.
    const int accuracy = int(lines.indexOf(QStringLiteral("The Device calibrated with accuracy of vol/ppm: O2:0; CO:10; H2S:20,4")));
    ASSERT_GE(accuracy, 2);
    EXPECT_TRUE(lines[accuracy - 2].endsWith(QStringLiteral(" compared abs difference with O2>1, CO>20, H2S>0")));
    // A result outside the limits is not left on the detector.
    EXPECT_EQ(lines.last(), QStringLiteral("CO coefficients restored."));
    // The failed check puts the starting CO set back on the detector.
    EXPECT_EQ(cb.coefficients().co, before);
}

TEST(GasCalibration, ZeroAccuracyLineMeasuresO2AgainstZero)
{
    CalibrationBench cb(false);
    cb.gas().exposure = Exposure::ZeroGas;
    // The 0.5 bias is sampled and removed by the zero offset.
    cb.gas().channels[calb::GasO2].bias = 0.5; // O2 of 0.5 vol% after the zero: too high
    cb.check(cb.groups.zeroChecks, {calb::GasO2});
    cb.groups.zeroStart->click();
    ASSERT_TRUE(cb.b.t.clock.runUntil([&] { return cb.calibration().GasCalbPhase == GasCalibration::ReadBack; }, 600000));
    // Raising the bias to 0.8 before the check leaves 0.8 - 0.5 = 0.3 vol% against a zero
    // reference. That is the O2 figure expected in the accuracy line.
    cb.gas().channels[calb::GasO2].bias = 0.8;
    ASSERT_TRUE(cb.runCalibration());
    const QStringList lines = cb.lines();
    EXPECT_TRUE(lines.contains(QStringLiteral("Difference in calibration results is too high.")));
    EXPECT_FALSE(lines.filter(QRegularExpression(QStringLiteral("^The Device calibrated with accuracy of vol/ppm: O2:0,3; CO:"))).isEmpty());
    EXPECT_EQ(lines.last(), QStringLiteral("O2 coefficients restored."));
}

// An exchange that gives up ends the run at once, with the units back.
TEST(GasCalibration, StepWhoseExchangeGivesUpEndsTheRun)
{
    CalibrationBench cb(false);
    // CO is shown in mg/m3, so the run begins by switching units. That switch must be undone even
    // when the run fails.
    SensorUnitsGroup& units = alarmsPageOf(*cb.b.window).unitsGroup();
    units.SensUnits = QStringLiteral("00001");
    units.boxes[SensorUnitsGroup::GasCO]->setCurrentIndex(1);
    cb.check(cb.groups.zeroChecks, {calb::GasCO});
    cb.groups.zeroStart->click();
    // Once the run is past its first step, the detector stops answering every request.
    ASSERT_TRUE(cb.b.t.clock.runUntil([&] { return cb.calibration().GasCalbPhase == GasCalibration::ZeroPrepare; }, 60000));
    cb.b.detector.faults.ignoreRequests = true;
    // The run must end on its own when the exchange gives up.
    ASSERT_TRUE(cb.b.t.clock.runUntil([&] { return !cb.calibration().running(); }, 120000));
    // The units go back to the detector too (which still does not answer).
    ASSERT_TRUE(cb.b.t.clock.runUntil([&] { return !cb.b.window->busy(); }, 120000));
    const QStringList lines = cb.lines();
    const QString stopped = QStringLiteral("Calibration process stopped: the device did not answer.");
    ASSERT_TRUE(lines.contains(stopped));
    EXPECT_TRUE(lines.contains(QStringLiteral("Device not respond!")));
    EXPECT_EQ(colourAt(cb, int(cb.b.logTexts().lastIndexOf(stopped))), LogColour::Red);
    // The CO box shows mg/m3 again, even though the detector never took the write-back.
    EXPECT_EQ(units.boxes[SensorUnitsGroup::GasCO]->currentIndex(), 1);
    EXPECT_TRUE(cb.groups.zeroStart->isEnabled());
    EXPECT_TRUE(cb.groups.spanGroup->isEnabled());
    EXPECT_TRUE(cb.groups.resetGroup->isEnabled());
    EXPECT_EQ(cb.b.window->FlagCalb, 0);
    // Nothing restarts later.
    cb.b.t.clock.advance(120000);
    EXPECT_FALSE(cb.calibration().running());
    EXPECT_FALSE(cb.lines().contains(QStringLiteral("Calibration process finished.")));
}

TEST(GasCalibration, ReferenceThatIsNotANumberStopsTheStartAndLocksNothing)
{
    CalibrationBench cb(false);
    // Only CO zero is ticked, yet the span field text is still parsed on Start and rejected.
    cb.groups.spanValues[calb::GasCO]->setText(QStringLiteral("5o"));
    cb.check(cb.groups.zeroChecks, {calb::GasCO});
    cb.groups.zeroStart->click();
    // The prompt names the bad text, and the run never starts.
    EXPECT_EQ(cb.b.t.prompts.messages(), QStringList{QStringLiteral("'5o' is not a valid floating point value")});
    EXPECT_FALSE(cb.calibration().running());
    EXPECT_TRUE(cb.groups.zeroStart->isEnabled());
    EXPECT_TRUE(cb.groups.spanStart->isEnabled());
    EXPECT_TRUE(cb.groups.resetGroup->isEnabled());
    EXPECT_TRUE(cb.groups.zeroGroup->isEnabled());
    // After a second of clock no request has gone out, so the rejection came before any exchange.
    cb.b.t.clock.advance(1000);
    EXPECT_TRUE(cb.b.takeRequests().isEmpty());
}

// "Cancel" while a step's command is on its way lets the exchange finish;
// its late answer starts no further step.
TEST(GasCalibration, CancelLetsTheRunningExchangeFinish)
{
    CalibrationBench cb(false);
    cb.check(cb.groups.zeroChecks, {calb::GasCO});
    cb.groups.zeroStart->click();
    // Stops while the coefficient read of the zero check is in flight.
    ASSERT_TRUE(cb.b.t.clock.runUntil([&] { return cb.calibration().GasCalbPhase == GasCalibration::ZeroGasCheck; }, 60000));
    ASSERT_TRUE(cb.b.window->busy()); // the coefficient read is on its way
    // Drops earlier requests so only what follows the cancel is counted.
    cb.b.takeRequests();
    // (With monitoring off the page is disabled while an exchange runs, so
    // only a monitoring user can click here.)
    cb.calibration().ZeroCalbCancelClick();
    // The run stays alive until the in-flight exchange ends.
    EXPECT_TRUE(cb.calibration().running());
    ASSERT_TRUE(cb.runCalibration(60000));
    cb.b.t.clock.advance(60000);
    // The read went on to its end; no coefficient write followed.
    EXPECT_EQ(commandsOf(cb.b.takeRequests()), QList<int>{cmd::kGetAllCoef});
    const QStringList lines = cb.lines();
    EXPECT_EQ(lines.last(), QStringLiteral("Calibration process canceled."));
    // The read's own completion line must come before the cancel line.
    EXPECT_EQ(lines[lines.size() - 2], QStringLiteral("Complete.")); // the read finished first
    EXPECT_TRUE(cb.groups.zeroCancel->isEnabled());
    EXPECT_TRUE(cb.groups.zeroStart->isEnabled());
    // Phase 0 means the run is fully reset.
    EXPECT_EQ(cb.calibration().GasCalbPhase, 0);
}

TEST(GasCalibration, CancelBetweenStepsEndsAtOnce)
{
    CalibrationBench cb(false);
    cb.check(cb.groups.spanChecks, {calb::GasO2});
    cb.groups.spanStart->click();
    // Stops at the live-data phase and settles, so no exchange is in flight when Cancel is
    // clicked.
    ASSERT_TRUE(cb.b.t.clock.runUntil([&] { return cb.calibration().GasCalbPhase == GasCalibration::PollLiveData; }, 60000));
    ASSERT_TRUE(cb.b.settle());
    cb.groups.spanCancel->click();
    // With nothing in flight, Cancel ends the run synchronously.
    EXPECT_FALSE(cb.calibration().running());
    EXPECT_EQ(cb.lines().last(), QStringLiteral("Calibration process canceled."));
    cb.b.takeRequests();
    cb.b.t.clock.advance(60000);
    // A minute of clock after the cancel sends nothing, so no timer is left armed.
    EXPECT_TRUE(cb.b.takeRequests().isEmpty());
}

TEST(GasCalibration, UserModeShowsAGasOnceTheSensorStatusReportsIt)
{
    DeviceBench::Options o;
    o.manufacturing = false;
    DeviceBench b(o);
    auto& groups = *alarmsPageOf(*b.window).findChild<CalibrationGroups*>();
    // In user mode every zero box is hidden until the sensor status has been read.
    for (int g = 0; g < calb::GasCount; ++g)
        EXPECT_TRUE(groups.zeroChecks[std::size_t(g)]->isHidden());
    // The zero entry hides H2S, while the non-zero entries show O2, CO and CxHy once the page is
    // opened and the read settles.
    b.detector.state.sensorStatus = {1, 2, 0, 1};
    b.window->setActivePage(TMDIChild::PageAlarms);
    ASSERT_TRUE(b.settle());
    for (int g : {calb::GasO2, calb::GasCO, calb::GasCxHy}) {
        EXPECT_FALSE(groups.zeroChecks[std::size_t(g)]->isHidden());
        EXPECT_FALSE(groups.spanValues[std::size_t(g)]->isHidden());
        EXPECT_FALSE(groups.spanUnits[std::size_t(g)]->isHidden());
        EXPECT_FALSE(groups.resetChecks[std::size_t(g)]->isHidden());
    }
    EXPECT_TRUE(groups.spanChecks[calb::GasH2S]->isHidden());
    EXPECT_TRUE(groups.resetChecks[calb::GasH2S]->isHidden());
    // A factory bench shows the H2S span box regardless of sensor status.
    CalibrationBench factory(true);
    EXPECT_FALSE(factory.groups.spanChecks[calb::GasH2S]->isHidden());
}

TEST(GasCalibration, RussianCaptions)
{
    DeviceBench::Options o;
    o.manufacturing = false;
    o.language = LanguageSetting::Russian;
    DeviceBench b(o);
    auto& groups = *alarmsPageOf(*b.window).findChild<CalibrationGroups*>();
    // Group titles and button captions follow the language option given to the bench.
    EXPECT_EQ(groups.resetGroup->title(), QStringLiteral("Сброс тарировки"));
    EXPECT_EQ(groups.setFactory->text(), QStringLiteral("Сбросить"));
    EXPECT_EQ(groups.zeroGroup->title(), QStringLiteral("Тарировка ноля"));
    EXPECT_EQ(groups.spanGroup->title(), QStringLiteral("Тарировка по концентрации"));
    EXPECT_EQ(groups.zeroStart->text(), QStringLiteral("Пуск"));
    EXPECT_EQ(groups.spanCancel->text(), QStringLiteral("Отмена"));
    // And the log speaks Russian.
    groups.calibration().ZeroCalbCancelClick();
    EXPECT_EQ(b.logTexts().last(), QStringLiteral("Процесс калиброки отменен."));
}

} // namespace
} // namespace zt::test
