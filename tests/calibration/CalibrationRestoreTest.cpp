#include "assembly/DeviceWindowAssembly.h"
#include "calibration/CalibrationBench.h"
#include "calibration/CalibrationOutcome.h"
#include "config/CoefficientText.h"
#include "config/SensorsPage.h"
#include "device/NumberText.h"
#include "mipex/MipexCommand.h"
#include "mipex/MipexPage.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

// What a calibration leaves on a detector when it does not finish: every
// check here reads the simulated detector's own memory.

namespace zt::test {
namespace {

using sim::Exposure;

LogColour colourOf(const CalibrationBench& cb, const QString& line)
{
    const auto& texts = cb.b.logTexts();
    return cb.b.window->operationLog().colours().value(int(texts.lastIndexOf(line)));
}

// "CO: InitOfs=…; InitAmp=…; TarOfs=…; TarAmp=…" from the detector's set.
template <std::size_t N>
QString handEntries(const char* gas, const std::array<float, N>& set)
{
    return QString::fromUtf8(gas) + QStringLiteral(": InitOfs=%1; InitAmp=%2; TarOfs=%3; TarAmp=%4")
                                         .arg(singleToText(set[coef::kInitOfs], u','),
                                              singleToText(set[coef::kInitAmp], u','),
                                              singleToText(set[coef::kTarOfs], u','),
                                              singleToText(set[coef::kTarAmp], u','));
}

// A CO zero run up to its 25 s settle: the trial offset is on the detector.
void runToSettle(CalibrationBench& cb)
{
    cb.check(cb.groups.zeroChecks, {calb::GasCO});
    cb.groups.zeroStart->click();
    ASSERT_TRUE(cb.b.t.clock.runUntil(
        [&] { return cb.calibration().GasCalbPhase == GasCalibration::PollLiveData && !cb.b.window->busy(); },
        120000));
}

float trialEntry(CalibrationBench& cb, bool manufacturing)
{
    return cb.coefficients().co[std::size_t(manufacturing ? coef::kInitOfs : coef::kTarOfs)];
}

// Cancel during the settle, or while the trial write is on its way: the
// coefficients found at the start go back on the detector, are read back,
// and the window shows them.
TEST(CalibrationRestore, CancelPutsBackTheCoefficientsFound)
{
    struct Case {
        const char* name;
        bool manufacturing;
        LanguageSetting language;
        bool whileWriting;
        const char* canceled;
        const char* restored;
    };
    const Case cases[] = {
        {"user, settle", false, LanguageSetting::English, false, "Calibration process canceled.",
         "CO coefficients restored."},
        {"factory, settle", true, LanguageSetting::English, false, "Calibration process canceled.",
         "CO coefficients restored."},
        {"factory, write on its way", true, LanguageSetting::English, true, "Calibration process canceled.",
         "CO coefficients restored."},
        {"user, Russian", false, LanguageSetting::Russian, false, "Процесс калиброки отменен.",
         "Коэффициенты CO восстановлены."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CalibrationBench cb(c.manufacturing, c.language);
        QSignalSpy spy(&cb.calibration(), &GasCalibration::finished);
        const coef::GasSet before = cb.coefficients().co;
        if (c.whileWriting) {
            cb.check(cb.groups.zeroChecks, {calb::GasCO});
            cb.groups.zeroStart->click();
            ASSERT_TRUE(cb.b.t.clock.runUntil(
                [&] { return cb.calibration().GasCalbPhase == GasCalibration::WriteH2S && cb.b.window->busy(); },
                120000));
        } else {
            runToSettle(cb);
            // The fault this guards against: the trial offset sits on the detector.
            ASSERT_FLOAT_EQ(trialEntry(cb, c.manufacturing), 40.0f);
        }
        ASSERT_TRUE(cb.groups.zeroCancel->isEnabled());
        QTest::mouseClick(cb.groups.zeroCancel, Qt::LeftButton);
        ASSERT_TRUE(cb.runCalibration(120000));

        EXPECT_EQ(cb.coefficients().co, before);
        const QStringList lines = cb.lines();
        EXPECT_TRUE(lines.contains(QString::fromUtf8(c.canceled)));
        EXPECT_EQ(lines.last(), QString::fromUtf8(c.restored));
        // The window holds what the detector holds (the Sensors page's texts).
        EXPECT_EQ(cb.b.window->RemCoefCO.value(coef::kTarOfs), singleToText(before[coef::kTarOfs], u','));
        EXPECT_EQ(cb.b.window->RemCoefCO.value(coef::kInitOfs), singleToText(before[coef::kInitOfs], u','));
        if (c.manufacturing) {
            EXPECT_EQ(sensorsPageOf(*cb.b.window).coBoxes[coef::kInitOfs]->text(),
                      singleToText(before[coef::kInitOfs], u','));
        }
        EXPECT_FALSE(cb.b.window->operationRunning());
        EXPECT_TRUE(cb.groups.zeroStart->isEnabled());

        ASSERT_EQ(spy.size(), 1);
        const auto outcome = spy.at(0).at(0).value<CalibrationOutcome>();
        EXPECT_EQ(outcome.kind, CalibrationOutcome::Kind::Zero);
        EXPECT_EQ(outcome.result, CalibrationOutcome::Result::Cancelled);
        ASSERT_EQ(outcome.sensors.size(), 1u);
        EXPECT_EQ(outcome.sensors[0].gas, QStringLiteral("CO"));
        EXPECT_TRUE(outcome.sensors[0].readBackMatched);
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(float(outcome.sensors[0].before[std::size_t(i)]), before[std::size_t(i)]);
            EXPECT_FLOAT_EQ(float(outcome.sensors[0].after[std::size_t(i)]), before[std::size_t(i)]);
        }
    }
}

// With the run stopped at the settle the detector reads clean air as it did
// before the run, not 40 ppm under.
TEST(CalibrationRestore, CancelledDetectorReadsCleanAirAsBefore)
{
    CalibrationBench cb(false);
    cb.b.window->sendByBuilder(cmd::kGetDataSensors);
    ASSERT_TRUE(cb.b.settle());
    const int cleanAir = cb.b.detector.lastLiveAnswer().CO;
    runToSettle(cb);
    cb.groups.zeroCancel->click();
    ASSERT_TRUE(cb.runCalibration(120000));
    cb.b.window->sendByBuilder(cmd::kGetDataSensors);
    ASSERT_TRUE(cb.b.settle());
    EXPECT_EQ(cb.b.detector.lastLiveAnswer().CO, cleanAir);
    EXPECT_LE(cleanAir, 4); // below half a ppm
}

// Cancel is the one control left to the user, through every step.
TEST(CalibrationRestore, CancelStaysEnabledWhileTheRunLocksTheRest)
{
    for (const bool zero : {true, false}) {
        SCOPED_TRACE(zero);
        CalibrationBench cb(true);
        cb.gas().exposure = zero ? Exposure::CleanAir : Exposure::SpanGas;
        cb.groups.spanValues[calb::GasCO]->setText(QStringLiteral("50"));
        QPushButton* cancel = zero ? cb.groups.zeroCancel : cb.groups.spanCancel;
        cb.check(zero ? cb.groups.zeroChecks : cb.groups.spanChecks, {calb::GasCO});
        (zero ? cb.groups.zeroStart : cb.groups.spanStart)->click();
        int busyChecks = 0;
        int idleChecks = 0;
        const bool ended = cb.b.t.clock.runUntil(
            [&] {
                if (!cb.calibration().running())
                    return true;
                EXPECT_TRUE(cancel->isEnabled());
                EXPECT_FALSE(cb.groups.zeroStart->isEnabled());
                EXPECT_FALSE(cb.groups.setFactory->isEnabled());
                (cb.b.window->busy() ? busyChecks : idleChecks)++;
                return false;
            },
            30 * 60 * 1000);
        ASSERT_TRUE(ended);
        EXPECT_GT(busyChecks, 0);
        EXPECT_GT(idleChecks, 0);
        EXPECT_TRUE(cb.lines().contains(QStringLiteral("Calibration result checked.")));
    }
}

// The tag lifted during the settle: the poll gives up, the run stops and
// tries to put back what it wrote. With the tag back the detector gets its
// coefficients back; without it, a red line says what to write by hand.
TEST(CalibrationRestore, GiveUpMidRunRestoresOrSaysWhatIsLeft)
{
    for (const bool tagReturns : {true, false}) {
        SCOPED_TRACE(tagReturns);
        CalibrationBench cb(true);
        QSignalSpy spy(&cb.calibration(), &GasCalibration::finished);
        const coef::GasSet before = cb.coefficients().co;
        runToSettle(cb);
        ASSERT_FLOAT_EQ(trialEntry(cb, true), 40.0f);
        cb.b.reader->setTag(nullptr);
        const QString stopped = QStringLiteral("Calibration process stopped: the device did not answer.");
        ASSERT_TRUE(cb.b.t.clock.runUntil([&] { return cb.lines().contains(stopped); }, 120000));
        if (tagReturns)
            cb.b.reader->setTag(&cb.b.tag, &cb.b.detector);
        ASSERT_TRUE(cb.runCalibration(300000));
        EXPECT_EQ(colourOf(cb, stopped), LogColour::Red);
        const QStringList lines = cb.lines();
        if (tagReturns) {
            EXPECT_EQ(cb.coefficients().co, before);
            EXPECT_EQ(lines.last(), QStringLiteral("CO coefficients restored."));
        } else {
            // What is left on the detector, and what belongs there.
            EXPECT_FLOAT_EQ(cb.coefficients().co[coef::kInitOfs], 40.0f);
            const QString left = QStringLiteral("Coefficients not restored (the device did not answer). "
                                                "Write them back by hand: ") +
                                 handEntries("CO", before) + QLatin1Char('.');
            EXPECT_EQ(lines.last(), left);
            EXPECT_EQ(colourOf(cb, left), LogColour::Red);
        }
        // The window is usable again.
        EXPECT_FALSE(cb.b.window->operationRunning());
        EXPECT_TRUE(cb.groups.zeroStart->isEnabled());
        EXPECT_TRUE(cb.groups.spanGroup->isEnabled());
        ASSERT_EQ(spy.size(), 1);
        const auto outcome = spy.at(0).at(0).value<CalibrationOutcome>();
        EXPECT_EQ(outcome.result, CalibrationOutcome::Result::Failed);
        EXPECT_EQ(outcome.sensors.at(0).readBackMatched, tagReturns);
    }
}

// The MIPEX console and the Sensors page during a run: refused, and the
// calibration's own methane command and reply stay its own.
TEST(CalibrationRestore, ConsoleAndPageWritesDuringARunAreRefused)
{
    CalibrationBench cb(true);
    const coef::GasSet before = cb.coefficients().co;
    MipexPage& mipex = MipexPage::of(*cb.b.window);
    SensorsPage& sensors = sensorsPageOf(*cb.b.window);
    mipex.commandEdit->setText(QStringLiteral("DATAE2"));
    sensors.coBoxes[coef::kTarOfs]->setText(QStringLiteral("7"));
    cb.check(cb.groups.zeroChecks, {calb::GasCO, calb::GasCxHy});
    cb.groups.zeroStart->click();
    ASSERT_TRUE(cb.b.t.clock.runUntil(
        [&] { return cb.calibration().GasCalbPhase == GasCalibration::PollLiveData && !cb.b.window->busy(); },
        120000));
    cb.b.takeRequests();
    EXPECT_FALSE(mipex.sendButton->isEnabled());
    EXPECT_FALSE(sensors.putCOButton->isEnabled());
    // Reached some other way (a shortcut, a queued click) they still send nothing.
    mipex.Button18Click();
    sensors.CR95HF_SendCoefCO();
    cb.b.t.clock.advance(1000);
    EXPECT_TRUE(cb.b.takeRequests().isEmpty());
    const QStringList red = redLinesOf(*cb.b.window);
    EXPECT_TRUE(red.contains(QStringLiteral(
        "Calibration is running: wait for it to end or stop it, then try again.")));
    EXPECT_EQ(cb.gas().mipex.received, QStringList{QStringLiteral("ZERO2")});
    // The calibration's reply is read as the command it sent, not as the
    // console's "DATAE2".
    EXPECT_TRUE(cb.lines().contains(QStringLiteral("CxHx: OK")));
    EXPECT_EQ(mipex.answerEdit->text(), QString());

    cb.groups.zeroCancel->click();
    ASSERT_TRUE(cb.runCalibration(120000));
    EXPECT_EQ(cb.coefficients().co, before);

    // Afterwards the console is the console again.
    const auto requests = requestsOf(cb.b, [&] { mipex.sendButton->click(); });
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].payload, mipex::encodeCommand(QStringLiteral("DATAE2")));
    EXPECT_TRUE(mipex.answerEdit->text().startsWith(QStringLiteral(" 01 ")));
    EXPECT_EQ(cb.b.logTexts().last(), QStringLiteral("Send Command MIPEX (online).."));
}

// A zero run in clean air: O2 reads far from zero, so it is stopped before
// anything is written; the others are calibrated; the last line says which.
TEST(CalibrationRestore, ZeroInCleanAirStopsO2AndCalibratesTheOthers)
{
    CalibrationBench cb(false);
    const coef::O2Set o2Before = cb.coefficients().o2;
    const coef::GasSet coBefore = cb.coefficients().co;
    QSignalSpy spy(&cb.calibration(), &GasCalibration::finished);
    cb.check(cb.groups.zeroChecks, {calb::GasO2, calb::GasCO, calb::GasH2S});
    cb.groups.zeroStart->click();
    ASSERT_TRUE(cb.runCalibration());
    const auto requests = cb.b.takeRequests();
    EXPECT_TRUE(cb.payloadsOf(requests, cmd::kSendCoefO2).isEmpty());
    EXPECT_EQ(cb.coefficients().o2, o2Before);
    EXPECT_NE(cb.coefficients().co[coef::kTarOfs], coBefore[coef::kTarOfs]);

    const int o2 = cb.b.detector.lastLiveAnswer().O2;
    ASSERT_GT(o2, 200);
    const QString refused = QStringLiteral("O2 reads %1 % vol: zero calibration needs zero gas (nitrogen).")
                                .arg(floatToStr(o2 / 10.0, u','));
    const QStringList lines = cb.lines();
    EXPECT_TRUE(lines.contains(refused));
    EXPECT_EQ(colourOf(cb, refused), LogColour::Red);
    EXPECT_TRUE(lines.contains(QStringLiteral("Coef CO Ofs calculated.")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Coef H2S Ofs calculated.")));
    const QString last = QStringLiteral("Calibration process finished. Calibrated: CO, H2S. Not calibrated: O2.");
    EXPECT_EQ(lines.last(), last);
    EXPECT_EQ(colourOf(cb, last), LogColour::Red);

    ASSERT_EQ(spy.size(), 1);
    const auto outcome = spy.at(0).at(0).value<CalibrationOutcome>();
    EXPECT_EQ(outcome.result, CalibrationOutcome::Result::Failed);
    ASSERT_EQ(outcome.sensors.size(), 3u);
    EXPECT_FALSE(outcome.sensors[0].dropped.isEmpty());
    EXPECT_DOUBLE_EQ(outcome.sensors[0].asFound, o2 / 10.0);
    EXPECT_TRUE(outcome.sensors[1].dropped.isEmpty());
}

// A run that passes reports what it found and what it left.
TEST(CalibrationRestore, PassingRunReportsItsOutcome)
{
    CalibrationBench cb(false);
    cb.gas().exposure = Exposure::SpanGas;
    cb.gas().span.co = 50;
    cb.groups.spanValues[calb::GasCO]->setText(QStringLiteral("50"));
    cb.groups.spanValues[calb::GasCxHy]->setText(QStringLiteral("2.24"));
    const coef::GasSet before = cb.coefficients().co;
    QSignalSpy spy(&cb.calibration(), &GasCalibration::finished);
    cb.check(cb.groups.spanChecks, {calb::GasCO, calb::GasCxHy});
    cb.groups.spanStart->click();
    ASSERT_TRUE(cb.runCalibration());
    const QString finished = QStringLiteral("Calibration process finished.");
    EXPECT_EQ(cb.lines().last(), finished);
    EXPECT_EQ(colourOf(cb, finished), LogColour::Green);

    ASSERT_EQ(spy.size(), 1);
    const auto outcome = spy.at(0).at(0).value<CalibrationOutcome>();
    EXPECT_EQ(outcome.kind, CalibrationOutcome::Kind::Span);
    EXPECT_EQ(outcome.result, CalibrationOutcome::Result::Passed);
    ASSERT_EQ(outcome.sensors.size(), 2u);
    const auto& co = outcome.sensors[0];
    EXPECT_EQ(co.gas, QStringLiteral("CO"));
    EXPECT_EQ(co.units, QStringLiteral("ppm"));
    EXPECT_DOUBLE_EQ(co.reference, 50.0);
    EXPECT_TRUE(co.readBackMatched);
    EXPECT_TRUE(co.dropped.isEmpty());
    EXPECT_LT(co.asFound, 50.0); // the fresh detector under-reads span gas
    EXPECT_DOUBLE_EQ(co.asLeft, cb.b.detector.lastLiveAnswer().CO / 10.0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(float(co.before[std::size_t(i)]), before[std::size_t(i)]);
        EXPECT_FLOAT_EQ(float(co.after[std::size_t(i)]), cb.coefficients().co[std::size_t(i)]);
    }
    EXPECT_EQ(outcome.sensors[1].gas, QStringLiteral("CxHy"));
    EXPECT_DOUBLE_EQ(outcome.sensors[1].reference, 2.24);
    EXPECT_TRUE(outcome.sensors[1].readBackMatched);
}

// The methane reference goes to the module with the hundredths typed, in
// either separator; a reference no test gas has is refused before anything
// is sent.
TEST(CalibrationRestore, MethaneReferenceKeepsItsHundredthsAndBadOnesAreRefused)
{
    struct Case {
        const char* typed;
        const char* command; // nullptr: refused with this line
        const char* refusal;
    };
    const Case cases[] = {
        {"2,30", "CALB 0230", nullptr},
        {"1,15", "CALB 0115", nullptr},
        {"0,29", "CALB 0029", nullptr},
        {"2.30", "CALB 0230", nullptr},
        {"-5", nullptr, "The reference of CxHy is negative (-5): type the concentration of the test gas."},
        {"", nullptr, "The reference of CxHy is empty: type the concentration of the test gas."},
        {"  ", nullptr, "The reference of CxHy is empty: type the concentration of the test gas."},
        {"0", nullptr, "The reference of CxHy is 0: a span calibration needs the concentration of the test gas."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        CalibrationBench cb(false);
        cb.gas().exposure = Exposure::SpanGas;
        cb.groups.spanValues[calb::GasCxHy]->setText(QString::fromUtf8(c.typed));
        cb.check(cb.groups.spanChecks, {calb::GasCxHy});
        cb.groups.spanStart->click();
        if (c.command) {
            ASSERT_TRUE(cb.runCalibration());
            EXPECT_EQ(cb.gas().mipex.received, QStringList{QString::fromUtf8(c.command)});
            continue;
        }
        EXPECT_FALSE(cb.calibration().running());
        EXPECT_FALSE(cb.b.window->operationRunning());
        EXPECT_EQ(cb.lines().last(), QString::fromUtf8(c.refusal));
        EXPECT_EQ(colourOf(cb, QString::fromUtf8(c.refusal)), LogColour::Red);
        EXPECT_TRUE(cb.groups.spanStart->isEnabled());
        cb.b.t.clock.advance(5000);
        EXPECT_TRUE(cb.b.takeRequests().isEmpty());
    }
}

// Reference and threshold defaults follow the system's separator, and a
// reference typed with the other one means the same.
TEST(CalibrationRestore, AlarmsPageNumbersFollowTheSystemSeparator)
{
    for (const QChar sep : {QChar(','), QChar('.')}) {
        SCOPED_TRACE(QString(sep).toStdString());
        CalibrationBench cb(false, LanguageSetting::English, sep);
        EXPECT_EQ(cb.groups.spanValues[calb::GasO2]->text(), QStringLiteral("20") + sep + QStringLiteral("9"));
        EXPECT_EQ(cb.groups.spanValues[calb::GasCxHy]->text(), QStringLiteral("2") + sep + QStringLiteral("24"));
        AlarmsPage& alarms = alarmsPageOf(*cb.b.window);
        alarms.setDefaults();
        EXPECT_EQ(alarms.cellText(alarms::O2Alarm1), QStringLiteral("19") + sep + QStringLiteral("5"));
        for (const char* typed : {"50.5", "50,5"}) {
            cb.groups.spanValues[calb::GasCO]->setText(QString::fromUtf8(typed));
            cb.b.takeRequests();
            cb.check(cb.groups.spanChecks, {});
            cb.groups.spanStart->click();
            ASSERT_TRUE(cb.runCalibration());
            EXPECT_EQ(cb.calibration().GasCalbRefVal[calb::GasCO], 505);
        }
    }
}

// A reset that gives up after one sensor's write puts that sensor back; a
// detector that stays away gets the list of what to write by hand.
TEST(CalibrationRestore, ResetThatDoesNotFinishPutsBackWhatItWrote)
{
    for (const bool detectorReturns : {true, false}) {
        SCOPED_TRACE(detectorReturns);
        CalibrationBench cb(false);
        cb.coefficients().o2[coef::kTarOfs] = 0.5f;
        cb.coefficients().o2[coef::kTarAmp] = 1.2f;
        cb.coefficients().co[coef::kTarOfs] = 2.5f;
        cb.coefficients().co[coef::kTarAmp] = 1.3f;
        const coef::O2Set o2Before = cb.coefficients().o2;
        const coef::GasSet coBefore = cb.coefficients().co;
        QSignalSpy spy(&cb.reset(), &CalibrationReset::finished);
        cb.check(cb.groups.resetChecks, {calb::GasO2, calb::GasCO});
        cb.groups.setFactory->click();
        // The O2 write has done its work; the CO write is what gets lost.
        ASSERT_TRUE(cb.b.t.clock.runUntil(
            [&] { return cb.reset().resetInitCoefFlag == 2 && !cb.b.window->busy(); }, 30000));
        ASSERT_FLOAT_EQ(cb.coefficients().o2[coef::kTarAmp], 1.0f);
        cb.b.detector.faults.ignoreRequests = true;
        const QString stopped = QStringLiteral("Sensors factory reset stopped: the device did not answer.");
        ASSERT_TRUE(cb.b.t.clock.runUntil([&] { return cb.lines().contains(stopped); }, 120000));
        if (detectorReturns)
            cb.b.detector.faults.ignoreRequests = false;
        ASSERT_TRUE(cb.runReset(300000));
        const QStringList lines = cb.lines();
        EXPECT_FALSE(lines.contains(QStringLiteral("Sensors factory reset complete.")));
        if (detectorReturns) {
            EXPECT_EQ(cb.coefficients().o2, o2Before);
            EXPECT_EQ(cb.coefficients().co, coBefore);
            EXPECT_EQ(lines.last(), QStringLiteral("O2, CO coefficients restored."));
        } else {
            EXPECT_EQ(lines.last(), QStringLiteral("Coefficients not restored (the device did not answer). "
                                                   "Write them back by hand: ") +
                                        handEntries("O2", o2Before) + QStringLiteral(". ") +
                                        handEntries("CO", coBefore) + QLatin1Char('.'));
        }
        EXPECT_FALSE(cb.b.window->operationRunning());
        EXPECT_TRUE(cb.groups.setFactory->isEnabled());
        ASSERT_EQ(spy.size(), 1);
        const auto outcome = spy.at(0).at(0).value<CalibrationOutcome>();
        EXPECT_EQ(outcome.kind, CalibrationOutcome::Kind::Reset);
        EXPECT_EQ(outcome.result, CalibrationOutcome::Result::Failed);
        ASSERT_EQ(outcome.sensors.size(), 2u);
        EXPECT_FLOAT_EQ(float(outcome.sensors[1].before[coef::kTarAmp]), 1.3f);
    }
}

} // namespace
} // namespace zt::test
