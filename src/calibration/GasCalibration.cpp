/*
 * Runs a zero or span calibration of the O2 (or E-Chem), CO and H2S sensors and of the CxHy
 * module, as a phase machine on a single-shot timer. The start buttons check all four references,
 * open the window's calibration operation and call CalbStartCommon. That call resets the run's
 * state and, for a zero, switches mg unit boxes to ppm. Each tick waits for the exchange's
 * comCompleteFlag, then step() carries out the phase in GasCalbPhase: module command, coefficient
 * read, two live samples, offset or gain computation, writes, read-back and verification. Every
 * stop goes through stopRun, which hands the written sets to CoefficientRestore before GasCalbEnd
 * puts back the units and controls and emits the outcome.
 */
#include "calibration/GasCalibration.h"

#include "calibration/CalibrationGroups.h"
#include "config/SensorUnitsGroup.h"
#include "device/NumberText.h"
#include "device/TMDIChild.h"
#include "mipex/MipexPage.h"
#include "nfc/CommandNumbers.h"
#include "nfc/MailboxExchange.h"
#include "platform/AppContext.h"
#include "platform/Clock.h"
#include "platform/Prompts.h"
#include "protocol/Coefficients.h"
#include "protocol/SensorUnits.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>

namespace zt {
namespace {

using namespace zt::calb;

// Per-gas texts, O2, CO, H2S.
struct GasTexts {
    const char* name;
    const char* offsetText;   // mfg
    const char* userReset;    // mfg
    const char* dump;         // mfg
    const char* sample;       // mfg, before the value
    const char* sampleFormula; // mfg, after the value
    const char* average;      // mfg
    const char* offsetValue;  // mfg
};
// Indexed by gas in the order O2, CO, H2S. Outside manufacturing mode only name is ever logged.
constexpr GasTexts kGas[kChemGases] = {
    {"O2", "O2 InitOfs=", "O2 TarOfs and TarAmp to 0 and 1", "O2: TarAmp=", "O2Calc = ",
     " ( (02Value / 10) / tarAmp - tarofs)", "O2 GasAVG = ", "O2 Ofs="},
    {"CO", "CO InitOfs=", "CO TarOfs and TarAmp to 0 and 1", "CO: TarAmp=", "COCalc = ",
     " ( (C0Value / 10) / tarAmp - tarofs)", "CO GasAVG = ", "CO Ofs="},
    {"H2S", "H2S InitOfs=", "H2S TarOfs and TarAmp to 0 and 1", "H2S: TarAmp=", "H2SCalc = ",
     " ( (H2SValue / 10) / tarAmp - tarofs)", "H2S GasAVG = ", "H2S Ofs="},
};

// Bits of GasCalbSwitchPPM, by gas.
constexpr int kSwitchBit[kChemGases] = {4, 1, 2};
// Maps each chemical gas to its unit combo box, in which item 1 is mg and item 0 is ppm.
constexpr int kUnitBox[kChemGases] = {SensorUnitsGroup::GasO2, SensorUnitsGroup::GasCO, SensorUnitsGroup::GasH2S};
constexpr int kMgItem = 1;
constexpr int kPpmItem = 0;

QString s(const char* text) { return QString::fromUtf8(text); }

QString boolText(bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); }

// Pads the list with empty texts so the entry exists: a list of 2 written at entry 3 grows to 4,
// with entry 2 left empty.
void setEntry(QStringList& list, int entry, const QString& text)
{
    while (list.size() <= entry)
        list.append(QString());
    list[entry] = text;
}

// References are kept scaled, CxHy by 100 and the other gases by 10; outcome() divides by the same
// factor.
int referenceScale(int gas) { return gas == GasCxHy ? 100 : 10; }

} // namespace

GasCalibration::GasCalibration(TMDIChild& window, CalibrationGroups& groups)
    : w(window), m_groups(groups), m_timer(window.context().clock->createTimer()), m_restorer(window)
{
    // Registered so that finished() can carry a CalibrationOutcome across queued connections.
    qRegisterMetaType<CalibrationOutcome>();
    m_timer->setSingleShot(true);
    // Single-shot; GasCalbTimerTimer re-arms it with m_interval, which each phase sets to the wait
    // before the next phase.
    m_timer->onTimeout = [this] { w.asOperation([this] { GasCalbTimerTimer(); }); };

    QObject::connect(groups.spanStart, &QPushButton::clicked, this, [this] { btnCalbStartClick(); });
    QObject::connect(groups.zeroStart, &QPushButton::clicked, this, [this] { ZeroCalbStartClick(); });
    QObject::connect(groups.spanCancel, &QPushButton::clicked, this, [this] { btnCalbCancelClick(); });
    QObject::connect(groups.zeroCancel, &QPushButton::clicked, this, [this] { ZeroCalbCancelClick(); });

    w.addGiveUpHandler([this] { onGiveUp(); });
    // Closing the form halts both the phase timer and any restore in progress, without emitting an
    // outcome.
    w.addFormCloseHandler([this] {
        m_timer->stop();
        m_restorer.stop();
    });
}

GasCalibration::~GasCalibration() = default;

std::int64_t GasCalibration::nowMs() const { return std::int64_t(w.context().clock->elapsedMs()); }

bool GasCalibration::eChem() const { return w.eChemMode(); }

void GasCalibration::log(const QString& english, const QString& russian)
{
    w.ProgramLog(LogColour::Black, english, russian);
}

void GasCalibration::mfg(const QString& text)
{
    if (w.manufacturing())
        w.ProgramLog(LogColour::Black, text, text);
}

QString GasCalibration::num(double value) const { return floatToStr(value, w.decimalSeparator()); }

// Returns the run's working copy rather than the window's. RemCoef starts as the sets read before
// any write and holds the entries about to be written.
QStringList& GasCalibration::texts(int gas) { return RemCoef[std::size_t(gas)]; }

// Parses InitOfs, InitAmp, TarOfs and TarAmp of the working copy. A ConversionError here
// propagates out of step(), and GasCalbTimerTimer turns it into a stop.
calb::Coefs GasCalibration::coefs(int gas)
{
    const QStringList& t = texts(gas);
    const QChar sep = w.decimalSeparator();
    return {strToFloat(t.value(coef::kInitOfs), sep), strToFloat(t.value(coef::kInitAmp), sep),
            strToFloat(t.value(coef::kTarOfs), sep), strToFloat(t.value(coef::kTarAmp), sep)};
}

// Raw live values from the last data poll. Every use divides them by 10 before showing or storing
// them.
calb::Readings GasCalibration::readings() const
{
    const auto& live = w.GetDataSensorsS;
    return {live.O2, live.CO, live.H2S};
}

// CxHy is not included because its flag is cleared as soon as the module command goes out.
bool GasCalibration::anyChemSelected() const
{
    return GasCalbSens[GasO2] || GasCalbSens[GasCO] || GasCalbSens[GasH2S];
}

// --- Start, cancel, end ---------------------------------------------------

void GasCalibration::btnCalbStartClick() { start(false); }

void GasCalibration::ZeroCalbStartClick() { start(true); }

void GasCalibration::start(bool zero)
{
    // A second click while a run is active does nothing.
    if (running())
        return;
    w.guarded([this, zero] {
        const auto& checks = zero ? m_groups.zeroChecks : m_groups.spanChecks;
        std::array<bool, GasCount> selection{};
        for (int g = 0; g < GasCount; ++g)
            selection[std::size_t(g)] = checks[std::size_t(g)]->isChecked();

        // Both kinds read the references; a text that is not a number, or a
        // reference no test gas can have, stops the start here with every
        // group still usable.
        const QChar sep = w.decimalSeparator();
        calb::References refs{};
        // The reference of every gas is checked, selected or not, so an empty or negative field
        // blocks any start, zero or span.
        for (int g = 0; g < GasCount; ++g) {
            const QString text = m_groups.spanValues[std::size_t(g)]->text().trimmed();
            const QString name = gasName(g, eChem());
            const ReferenceFault fault = referenceFault(text, sep);
            // An empty reference is stored as 0 only to fill the array; the empty case is rejected
            // just below.
            refs[std::size_t(g)] = fault == ReferenceFault::Empty ? 0 : referenceValue(text, referenceScale(g), sep);
            QString en, ru;
            if (fault == ReferenceFault::Empty) {
                en = QStringLiteral("The reference of %1 is empty: type the concentration of the test gas.").arg(name);
                ru = QStringLiteral("Не задано значение %1: введите концентрацию поверочного газа.").arg(name);
            } else if (fault == ReferenceFault::Negative) {
                en = QStringLiteral("The reference of %1 is negative (%2): type the concentration of the test gas.")
                         .arg(name, text);
                ru = QStringLiteral("Значение %1 отрицательное (%2): введите концентрацию поверочного газа.")
                         .arg(name, text);
            } else if (!zero && selection[std::size_t(g)] && refs[std::size_t(g)] == 0) {
                en = QStringLiteral("The reference of %1 is 0: a span calibration needs the concentration of the "
                                    "test gas.")
                         .arg(name);
                ru = QStringLiteral("Значение %1 равно 0: для калибровки по концентрации нужна концентрация "
                                    "поверочного газа.")
                         .arg(name);
            }
            // The first faulty reference is logged in red and returns before beginOperation, so
            // nothing is disabled or sent.
            if (!en.isEmpty()) {
                w.ProgramLog(LogColour::Red, en, ru);
                return;
            }
        }

        QPushButton* cancel = zero ? m_groups.zeroCancel : m_groups.spanCancel;
        // If the window refuses the operation, the start ends here with every button untouched.
        if (!w.beginOperation(OperationKind::Calibration, {cancel}))
            return;
        (zero ? m_groups.zeroStart : m_groups.spanStart)->setEnabled(false);
        m_groups.switchCalbGrp(zero ? CalibrationGroups::BitZero : CalibrationGroups::BitSpan);

        // These are the trial offsets for the first zero write. O2 in vol% has its own trial
        // value, while E-Chem uses the common one; span runs start from gain 1.
        GasCalbInitOfs = {eChem() ? kTrialOffset : kTrialOffsetO2, kTrialOffset, kTrialOffset};
        GasCalbInitAmp = {1.0, 1.0, 1.0};
        GasCalbSensFinished = {};
        w.asOperation([&] { CalbStartCommon(selection, zero, refs); });
    });
}

void GasCalibration::CalbStartCommon(const std::array<bool, GasCount>& selection, bool zero,
                                     const calb::References& references)
{
    // Every field the phases read is reset here, so nothing from a previous run's sensors, samples
    // or read-back carries into this one.
    GasCalbSwitchPPM = 0;
    GasCalbSens = selection;
    m_selected = selection;
    m_checked = {selection[GasO2], selection[GasCO], selection[GasH2S]};
    GasCalbAction = zero;
    GasCalbActionCH4Zero = zero;
    GasCalbRefVal = references;
    GasCalbValCount = 0;
    m_raises = {};
    m_restore = {};
    m_written = {};
    m_original = {};
    RemCoef = {};
    RemCoef_Chk = {};
    m_haveOriginal = false;
    m_zeroGasChecked = false;
    m_cancelPending = false;
    m_stopped = false;
    m_methaneSent = false;
    m_end = End::Stopped;
    m_dropped = {};
    m_asFound.fill(NAN);
    m_asLeft.fill(NAN);
    m_matched = {};
    m_methaneMatched = false;
    m_haveReadBack = false;
    // MethaneCommand is always the first phase, whether or not CxHy is selected.
    GasCalbPhase = MethaneCommand;

    if (zero) {
        // Zero is found in ppm; the units go back at the end.
        auto& boxes = m_groups.units().boxes;
        for (int g = 0; g < kChemGases; ++g) {
            // O2 in vol% is left alone, while as E-Chem it is switched like CO and H2S.
            if (!selection[std::size_t(g)] || (g == GasO2 && !eChem()))
                continue;
            QComboBox* box = boxes[std::size_t(kUnitBox[g])];
            if (box->currentIndex() == kMgItem) {
                box->setCurrentIndex(kPpmItem);
                // The bits record which boxes GasCalbEnd turns back to mg; CO and H2S both
                // switched give 1|2 = 3.
                GasCalbSwitchPPM |= kSwitchBit[g];
            }
        }
    }
    MailboxExchange& ex = w.exchange();
    // With a units write in flight, the first tick waits for it. Otherwise the flag is set
    // complete so MethaneCommand runs on the first tick.
    if (GasCalbSwitchPPM != 0) {
        ex.comCompleteFlag = 0;
        GasCalbUpdUnits();
    } else {
        ex.comCompleteFlag = 1;
    }
    m_waitSince = nowMs();
    m_interval = kStepMs;
    m_timer->start(m_interval);
}

void GasCalibration::GasCalbUpdUnits()
{
    SensorUnitsGroup& units = m_groups.units();
    // Reads every box, CxHy included, as 1 for mg and 0 otherwise, and sends the edited units
    // text. It runs at start and again when the boxes are turned back.
    auto item = [&units](int gas) { return units.boxes[std::size_t(gas)]->currentIndex() == kMgItem ? 1 : 0; };
    units::UnitChoice choice;
    choice.o2 = item(SensorUnitsGroup::GasO2);
    choice.co = item(SensorUnitsGroup::GasCO);
    choice.h2s = item(SensorUnitsGroup::GasH2S);
    choice.cxhy = item(SensorUnitsGroup::GasCxHy);
    units.SensUnits = units::editUnitsText(units.SensUnits, eChem(), choice);
    units.CR95HF_SendSensUnits();
    units.updateCalibrationCaptions();
}

void GasCalibration::btnCalbCancelClick() { cancel(); }

void GasCalibration::ZeroCalbCancelClick() { cancel(); }

void GasCalibration::cancel()
{
    const QString english = QStringLiteral("Calibration process canceled.");
    const QString russian = QStringLiteral("Процесс калиброки отменен.");
    // With no run active this only writes the cancel line.
    if (!running()) {
        log(english, russian);
        return;
    }
    // Already stopping: the restore ends the run.
    if (GasCalbPhase == Restoring)
        return;
    // A command on its way is let finish; the next tick stops the run.
    if (w.exchange().comCompleteFlag != 1 && w.busy()) {
        m_cancelPending = true;
        return;
    }
    // With no command pending, the run stops now and any written sets are restored.
    w.asOperation([&] { stopRun(End::Cancelled, LogColour::Black, english, russian); });
}

void GasCalibration::stopRun(End end, LogColour colour, const QString& english, const QString& russian)
{
    m_timer->stop();
    m_end = end;
    // CheckFailed passes no text because accuracyLine has already logged.
    if (!english.isEmpty())
        w.ProgramLog(colour, english, russian);
    // The warning appears when the module command went out and CxHy was not dropped for a bad
    // reply. The restore below covers only O2, CO and H2S.
    if (m_methaneSent && m_selected[GasCxHy] && m_dropped[GasCxHy].isEmpty())
        w.ProgramLog(LogColour::Red,
                     QStringLiteral("CxHy keeps the module's new calibration: the program cannot put it back."),
                     QStringLiteral("CxHy сохраняет новую калибровку модуля: программа не может её вернуть."));
    restoreOrEnd();
}

void GasCalibration::restoreOrEnd()
{
    const bool anyWritten = m_written[GasO2] || m_written[GasCO] || m_written[GasH2S];
    // If nothing was written, or the originals were never read, there is nothing to put back, so
    // the run ends as restored.
    if (!anyWritten || !m_haveOriginal) {
        GasCalbEnd(true);
        return;
    }
    // While the phase is Restoring, ticks, cancel and give-up leave the run to the restorer until
    // its done callback runs.
    GasCalbPhase = Restoring;
    m_restorer.start(m_original, m_written, [this](bool restored) {
        // A successful restore means the read-back equalled the originals, so the written gases
        // count as matched in the outcome.
        if (restored) {
            m_haveReadBack = true;
            for (int g = 0; g < kChemGases; ++g)
                if (m_written[std::size_t(g)])
                    m_matched[std::size_t(g)] = true;
        }
        GasCalbEnd(restored);
    });
}

void GasCalibration::GasCalbEnd(bool restored)
{
    m_timer->stop();
    m_restorer.stop();
    // Read before the phase becomes Idle. When it is false, the controls are still reset but no
    // finished signal is sent.
    const bool wasRunning = running();
    GasCalbPhase = Idle;
    w.FlagCalb = 0;
    m_cancelPending = false;
    m_stopped = false;
    // Boxes switched to ppm at the start go back to mg, and the units are written again.
    if (GasCalbSwitchPPM != 0) {
        auto& boxes = m_groups.units().boxes;
        for (int g = 0; g < kChemGases; ++g)
            if ((GasCalbSwitchPPM & kSwitchBit[g]) != 0)
                boxes[std::size_t(kUnitBox[g])]->setCurrentIndex(kMgItem);
        w.asOperation([this] { GasCalbUpdUnits(); });
        GasCalbSwitchPPM = 0;
    }
    m_groups.switchCalbGrp(CalibrationGroups::AllGroups);
    w.endOperation(OperationKind::Calibration);
    m_groups.spanStart->setEnabled(true);
    m_groups.zeroStart->setEnabled(true);
    m_groups.spanCancel->setEnabled(true);
    m_groups.zeroCancel->setEnabled(true);
    if (!wasRunning)
        return;
    CalibrationOutcome result = outcome();
    // A failed restore never leaves a Passed result standing.
    if (!restored && result.result == CalibrationOutcome::Result::Passed)
        result.result = CalibrationOutcome::Result::Failed;
    emit finished(result);
}

void GasCalibration::onGiveUp()
{
    // The command of the running step will never complete.
    if (running() && GasCalbPhase != Restoring && w.exchange().comCompleteFlag != 1) {
        // m_stopped makes the immediate tick stop the run as unanswered instead of waiting for
        // kStepTimeoutMs.
        m_stopped = true;
        m_timer->start(0);
    }
}

void GasCalibration::drop(int gas, const QString& why)
{
    // A non-empty reason marks the gas as not calibrated in the log and the outcome; chemical
    // gases also leave the final limit check.
    m_dropped[std::size_t(gas)] = why;
    GasCalbSens[std::size_t(gas)] = false;
    if (gas < kChemGases)
        m_checked[std::size_t(gas)] = false;
}

void GasCalibration::onModuleReply(const QString& reply)
{
    // Any reply starting with OK counts as accepted; anything else drops CxHy.
    m_methaneMatched = reply.startsWith(QStringLiteral("OK"));
    if (!m_methaneMatched) {
        drop(GasCxHy, QStringLiteral("the module answered \"%1\"").arg(reply));
        w.ProgramLog(LogColour::Red, QStringLiteral("CxHy: the module did not take the calibration."),
                     QStringLiteral("CxHy: модуль не принял калибровку."));
    }
}

// --- Steps ----------------------------------------------------------------

void GasCalibration::GasCalbTimerTimer()
{
    // While Restoring, the restorer owns the exchange and these ticks do nothing.
    if (!running() || GasCalbPhase == Restoring)
        return;
    MailboxExchange& ex = w.exchange();
    // The deadline counts from the start of the current step, and give-up skips it.
    if (m_stopped || (ex.comCompleteFlag != 1 && nowMs() - m_waitSince > kStepTimeoutMs)) {
        stopRun(End::Stopped, LogColour::Red, QStringLiteral("Calibration process stopped: the device did not answer."),
                QStringLiteral("Процесс калибровки остановлен: прибор не ответил."));
        return;
    }
    if (ex.comCompleteFlag != 1) {
        m_timer->start(m_interval);
        return;
    }
    // The flag is cleared before step(), so the next tick waits for whatever this step sends,
    // unless the step calls stepDone.
    ex.comCompleteFlag = 0;
    // A cancel that arrived while a command was in flight takes effect only once that command
    // completes.
    if (m_cancelPending) {
        stopRun(End::Cancelled, LogColour::Black, QStringLiteral("Calibration process canceled."),
                QStringLiteral("Процесс калиброки отменен."));
        return;
    }
    m_waitSince = nowMs();
    try {
        step();
    } catch (const ConversionError& e) {
        stopRun(End::Stopped, LogColour::Red, QStringLiteral("Calibration process stopped: ") + e.englishMessage(),
                QStringLiteral("Процесс калибровки остановлен: ") + e.russianMessage());
        return;
    }
    // A step that ended the run or handed it to the restorer must not re-arm the timer.
    if (running() && GasCalbPhase != Restoring)
        m_timer->start(m_interval);
}

// For steps that send nothing: the next tick finds the exchange complete and runs the next phase
// after m_interval.
void GasCalibration::stepDone() { w.exchange().comCompleteFlag = 1; }

void GasCalibration::readAllCoefficients()
{
    // The read belongs to the calibration: in the user mode it must not go
    // on to the vibration level, whose exchange the next step would cut
    // short. The coefficient decoder clears the mark.
    w.FlagCalb = 1;
    w.sendByBuilder(cmd::kGetAllCoef);
}

void GasCalibration::step()
{
    const bool zero = GasCalbAction;
    switch (GasCalbPhase) {
    case MethaneCommand: {
        m_interval = kStepMs;
        if (w.manufacturing()) {
            QStringList sel, refs;
            for (int g = 0; g < GasCount; ++g) {
                sel << boolText(GasCalbSens[std::size_t(g)]);
                refs << QString::number(GasCalbRefVal[std::size_t(g)]);
            }
            mfg(QStringLiteral("Gas selected[O2, CO, H2S, CH4]: [") + sel.join(QLatin1Char(',')) + QLatin1Char(']'));
            mfg(QStringLiteral("Entered gas values[O2, CO, H2S, CH4]: [") + refs.join(QLatin1Char(',')) +
                QLatin1Char(']'));
        }
        GasCalbPhase = ReadCoefficients;
        // The module command is sent at most once per run. CxHy leaves GasCalbSens here, so later
        // phases deal only with the chemical sensors.
        if (GasCalbSens[GasCxHy]) {
            GasCalbSens[GasCxHy] = false;
            m_methaneSent = true;
            MipexPage::of(w).sendCalibrationCommand(GasCalbActionCH4Zero, GasCalbRefVal[GasCxHy],
                                                    [this](const QString& reply) { onModuleReply(reply); });
        } else {
            stepDone();
        }
        break;
    }
    case ReadCoefficients:
        m_interval = kStepMs;
        // A zero run checks the gas and searches for offsets; a span run waits and samples first.
        GasCalbPhase = zero ? ZeroGasCheck : SpanSettle;
        readAllCoefficients();
        break;
    case ZeroGasCheck:
        // What the detector holds now is what a run that does not finish
        // puts back.
        m_original = windowTexts(w);
        // RemCoef is the working copy that is written later; m_original stays untouched for the
        // restore.
        RemCoef = m_original;
        m_haveOriginal = true;
        m_interval = kStepMs;
        GasCalbPhase = ZeroPrepare;
        // The readings as found, before any offset is written.
        if (anyChemSelected())
            pollLiveData();
        else
            stepDone();
        break;
    case ZeroPrepare:
        GasCalbValCount = 0;
        m_interval = kStepMs;
        // The zero gas check runs once, on the readings polled in ZeroGasCheck, and not again on
        // later rounds.
        if (!m_zeroGasChecked) {
            m_zeroGasChecked = true;
            checkZeroGas();
        }
        prepareOffsets();
        // This is empty when no chemical sensor was selected, or when the only one was dropped by
        // the zero gas check.
        if (!anyChemSelected()) {
            GasCalbPhase = ReadBack;
        } else {
            log(QStringLiteral("Coefs Ofs prepeared."), QStringLiteral("Коэфф Ofs подготовлены."));
            GasCalbPhase = WriteO2;
        }
        stepDone();
        break;
    case SpanSettle:
        // Span runs never pass through ZeroGasCheck, so this is where they keep the sets as found.
        if (!m_haveOriginal) {
            m_original = windowTexts(w);
            RemCoef = m_original;
            m_haveOriginal = true;
        }
        // The settle wait is the interval before PollLiveData takes the first sample.
        m_interval = kSettleMs;
        log(QStringLiteral("Wait 25 seconds for value stabilization."),
            QStringLiteral("Ожидание 25 секунд для стабилизации значений сенсора."));
        GasCalbPhase = PollLiveData;
        stepDone();
        break;
    case WriteO2:
        // The next phase is set before writeGas, because a failed send inside it moves the run to
        // Restoring, which must not be overwritten.
        GasCalbPhase = WriteCO;
        writeGas(GasO2);
        break;
    case WriteCO:
        GasCalbPhase = WriteH2S;
        writeGas(GasCO);
        break;
    case WriteH2S:
        GasCalbPhase = PollLiveData;
        writeGas(GasH2S);
        if (!running() || GasCalbPhase == Restoring)
            break;
        // Sensors still selected after the writes have no final value yet (a first trial or a
        // raised offset), so they are sampled again after the settle wait.
        if (anyChemSelected()) {
            log(QStringLiteral("Wait 25 seconds for value stabilization."),
                QStringLiteral("Ожидание 25 секунд для стабилизации значений сенсора."));
            m_interval = kSettleMs;
        } else {
            m_interval = kStepMs;
            GasCalbPhase = ReadBack;
        }
        break;
    case PollLiveData:
        m_interval = kStepMs;
        GasCalbPhase = zero ? ZeroSample : SpanSample;
        pollLiveData();
        break;
    case ZeroSample:
    case SpanSample:
        // Each visit takes one sample. sample() sets the phase back to PollLiveData or, on the
        // second sample, to the prepare phase.
        sample();
        stepDone();
        break;
    case SpanPrepare:
        GasCalbValCount = 0;
        m_interval = kStepMs;
        prepareGains();
        if (!anyChemSelected()) {
            GasCalbPhase = ReadBack;
        } else {
            log(QStringLiteral("Coefs Amp prepeared."), QStringLiteral("Коэфф Amp подготовлены."));
            GasCalbPhase = WriteO2;
        }
        stepDone();
        break;
    case ReadBack:
        m_interval = kCheckMs;
        // A snapshot of what was written, for verify() to compare with the read-back.
        RemCoef_Chk = RemCoef;
        GasCalbPhase = PollAfterReadBack;
        readAllCoefficients();
        break;
    case PollAfterReadBack:
        m_interval = kCheckMs;
        GasCalbPhase = Verify;
        // The live readings after the read-back supply the as-left values that verify() checks.
        pollLiveData();
        break;
    case Verify:
        verify();
        m_interval = kStepMs;
        stepDone();
        break;
    case Finished:
        finishedLine();
        GasCalbEnd(true);
        break;
    case CheckFailed:
        // The accuracy reached is logged, then stopRun restores the written sets, so a failed
        // check tries to leave the originals on the detector.
        accuracyLine();
        stopRun(End::CheckFailed, LogColour::Red, {}, {});
        break;
    default:
        // A step this machine does not have: nothing would ever end it.
        stopRun(End::Stopped, LogColour::Red, QStringLiteral("Calibration process stopped."),
                QStringLiteral("Процесс калибровки остановлен."));
        break;
    }
}

void GasCalibration::checkZeroGas()
{
    const calb::Readings r = readings();
    for (int g = 0; g < kChemGases; ++g)
        if (GasCalbSens[std::size_t(g)])
            m_asFound[std::size_t(g)] = r[std::size_t(g)] / 10.0;
    if (!GasCalbSens[GasO2])
        return;
    // An offset found in air would make the first sensor read 0 where it
    // should read 20.9 vol%, and the zero check could not tell.
    const bool chem = eChem();
    if (r[GasO2] <= (chem ? kZeroGasLimitEChem : kZeroGasLimitO2))
        return;
    const QString value = num(r[GasO2] / 10.0);
    if (chem) {
        w.ProgramLog(LogColour::Red,
                     QStringLiteral("E-Chem reads %1 ppm: zero calibration needs zero gas.").arg(value),
                     QStringLiteral("E-Chem показывает %1 ppm: для калибровки нуля нужен нулевой газ.").arg(value));
        drop(GasO2, QStringLiteral("reads %1 ppm before the zero").arg(value));
    } else {
        w.ProgramLog(LogColour::Red,
                     QStringLiteral("O2 reads %1 % vol: zero calibration needs zero gas (nitrogen).").arg(value),
                     QStringLiteral("O2 показывает %1 % об.: для калибровки нуля нужен нулевой газ (азот).")
                         .arg(value));
        drop(GasO2, QStringLiteral("reads %1 % vol before the zero").arg(value));
    }
}

void GasCalibration::prepareOffsets()
{
    for (int g = 0; g < kChemGases; ++g) {
        if (!GasCalbSens[std::size_t(g)])
            continue;
        QStringList& t = texts(g);
        // A sensor given up on in evaluateZero gets its four entries as found back in the working
        // copy.
        if (m_restore[std::size_t(g)]) {
            for (int e : {coef::kInitOfs, coef::kInitAmp, coef::kTarOfs, coef::kTarAmp})
                setEntry(t, e, m_original[std::size_t(g)].value(e));
            continue;
        }
        const QString offset = num(GasCalbInitOfs[std::size_t(g)]);
        // User mode carries the offset in TarOfs and leaves the factory entries alone;
        // manufacturing mode puts it in InitOfs.
        if (!w.manufacturing()) {
            setEntry(t, coef::kTarOfs, offset);
            continue;
        }
        setEntry(t, coef::kInitOfs, offset);
        mfg(s(kGas[g].offsetText) + offset);
        // Only once the offset is final does manufacturing mode also reset the user pair
        // TarOfs/TarAmp to 0 and 1.
        if (GasCalbSensFinished[std::size_t(g)]) {
            setEntry(t, coef::kTarOfs, QStringLiteral("0"));
            setEntry(t, coef::kTarAmp, QStringLiteral("1"));
            mfg(s(kGas[g].userReset));
        }
    }
}

void GasCalibration::prepareGains()
{
    for (int g = 0; g < kChemGases; ++g) {
        if (!GasCalbSens[std::size_t(g)])
            continue;
        QStringList& t = texts(g);
        const QString gain = num(GasCalbInitAmp[std::size_t(g)]);
        // User mode sets only TarAmp to the gain; manufacturing mode sets InitAmp and resets the
        // user pair to 0 and 1.
        if (!w.manufacturing()) {
            setEntry(t, coef::kTarAmp, gain);
            continue;
        }
        setEntry(t, coef::kInitAmp, gain);
        setEntry(t, coef::kTarOfs, QStringLiteral("0"));
        setEntry(t, coef::kTarAmp, QStringLiteral("1"));
    }
}

void GasCalibration::writeGas(int gas)
{
    // An unselected gas sends nothing, so the exchange is marked complete for the next write
    // phase.
    if (!GasCalbSens[std::size_t(gas)]) {
        stepDone();
        return;
    }
    if (w.manufacturing()) {
        const QStringList& t = texts(gas);
        mfg(s(kGas[gas].dump) + t.value(coef::kTarAmp) + QStringLiteral("; TarOfs=") + t.value(coef::kTarOfs) +
            QStringLiteral("; InitAmp=") + t.value(coef::kInitAmp) + QStringLiteral("; InitOfs=") +
            t.value(coef::kInitOfs));
    }
    // The write may reach the detector even if its answer never comes.
    m_written[std::size_t(gas)] = true;
    if (!sendSet(w, gas, texts(gas))) {
        stopRun(End::Stopped, LogColour::Red, QStringLiteral("Calibration process stopped: a request was not sent."),
                QStringLiteral("Процесс калибровки остановлен: запрос не отправлен."));
        return;
    }
    // After the last write of a finished sensor it leaves the selection, so later rounds neither
    // sample nor write it.
    if (GasCalbSensFinished[std::size_t(gas)])
        GasCalbSens[std::size_t(gas)] = false;
}

void GasCalibration::pollLiveData()
{
    // The calibration's own sample: live polling pauses and cannot take
    // the exchange away from it.
    w.StopGetData();
    w.sendByBuilder(cmd::kGetDataSensors);
}

void GasCalibration::sample()
{
    // Guards against a third sample in one round; the prepare phases and an offset raise reset the
    // count to 0.
    if (GasCalbValCount >= 2)
        return;
    ++GasCalbValCount;
    const bool zero = GasCalbAction;
    const bool factory = w.manufacturing();
    const calb::Readings r = readings();
    const auto& live = w.GetDataSensorsS;
    std::array<double, kChemGases> samples{};
    for (int g = 0; g < kChemGases; ++g) {
        if (!GasCalbSens[std::size_t(g)])
            continue;
        // A span's first sample is taken on the coefficients as found.
        if (std::isnan(m_asFound[std::size_t(g)]))
            m_asFound[std::size_t(g)] = r[std::size_t(g)] / 10.0;
        // The sample uses the working copy's coefficients, which are those last written for this
        // sensor, or the sets as found before any write.
        const calb::Coefs c = coefs(g);
        samples[std::size_t(g)] = zero ? zeroSample(r[std::size_t(g)], c, factory)
                                       : spanSample(r[std::size_t(g)], c, factory);
        // Stored at index 0 or 1; evaluateZero and evaluateSpan average the pair.
        GasCalbVals[std::size_t(g)][std::size_t(GasCalbValCount - 1)] = samples[std::size_t(g)];
    }
    GasCalbPhase = PollLiveData;
    // The next sample follows after the settle interval, unless this was the second sample, which
    // switches to kEvaluateMs below.
    m_interval = kSettleMs;

    if (factory) {
        QString userCO;
        if (!zero && GasCalbSens[GasCO]) {
            // The user-mode CO figure is only logged for comparison; the calibration uses the
            // factory sample computed above.
            userCO = num(spanSample(r[GasCO], coefs(GasCO), false));
            mfg(QStringLiteral("User CO calc: (") + QString::number(r[GasCO]) + QStringLiteral(" / 10) / ") +
                texts(GasCO).value(coef::kTarAmp) + QStringLiteral(" = ") + userCO);
        }
        mfg(zero ? QStringLiteral("Phase zero calb calc") : QStringLiteral("Phase calb calc"));
        mfg(QStringLiteral("Got values: O2=%1 CO=%2 H2S=%3").arg(live.O2).arg(live.CO).arg(live.H2S));
        mfg(QStringLiteral("Got ADC values: O2=%1 CO=%2 H2S=%3").arg(live.O2Volt).arg(live.COVolt).arg(live.H2SVolt));
        for (int g = 0; g < kChemGases; ++g) {
            if (!GasCalbSens[std::size_t(g)])
                continue;
            if (!zero && g == GasCO)
                mfg(QStringLiteral("Manufacturing CO calc from user calc: (") + userCO + QStringLiteral(" - ") +
                    texts(GasCO).value(coef::kTarOfs) + QStringLiteral(") / ") + texts(GasCO).value(coef::kInitAmp));
            mfg(s(kGas[g].sample) + num(samples[std::size_t(g)]) + s(kGas[g].sampleFormula));
        }
    }

    if (GasCalbValCount == 2) {
        if (zero)
            evaluateZero();
        else
            evaluateSpan();
        m_interval = kEvaluateMs;
    } else {
        log(QStringLiteral("Wait 25 seconds for next sensor value"),
            QStringLiteral("Ожидаю 25 секунд следующего значения сенсора"));
    }
}

void GasCalibration::evaluateZero()
{
    log(QStringLiteral("Calculate begin"), QStringLiteral("Calculate begin"));
    const calb::Readings r = readings();
    for (int g = 0; g < kChemGases; ++g) {
        if (!GasCalbSens[std::size_t(g)] || m_restore[std::size_t(g)])
            continue;
        const QString name = s(kGas[g].name);
        // For example, samples 3.0 and 4.0 give a = 3.5 and, with a nonzero live reading, InitOfs
        // = -3.5.
        const double a = (GasCalbVals[std::size_t(g)][0] + GasCalbVals[std::size_t(g)][1]) / 2;
        mfg(s(kGas[g].average) + num(a));
        // The test uses the current live reading, not the average. A reading of exactly 0 makes
        // the offset unmeasurable, so the trial is raised and resampled up to kMaxOffsetRaises
        // times.
        if (r[std::size_t(g)] != 0) {
            GasCalbInitOfs[std::size_t(g)] = -a;
            mfg(s(kGas[g].offsetValue) + num(-a));
            GasCalbSensFinished[std::size_t(g)] = true;
            log(QStringLiteral("Coef %1 Ofs calculated.").arg(name), QStringLiteral("Коэфф %1 Ofs вычислен.").arg(name));
        } else if (m_raises[std::size_t(g)] >= kMaxOffsetRaises) {
            // No offset lifts this reading off zero: the sensor gets its
            // coefficients as found back (written once more, then checked
            // with the others), and the others go on.
            m_restore[std::size_t(g)] = true;
            GasCalbSensFinished[std::size_t(g)] = true;
            m_dropped[std::size_t(g)] = QStringLiteral("the reading stays 0");
            m_checked[std::size_t(g)] = false;
            w.ProgramLog(LogColour::Red,
                         QStringLiteral("Coef %1 Ofs not found: the reading stays 0. Sensor skipped.").arg(name),
                         QStringLiteral("Коэфф %1 Ofs не найден: показания остаются нулевыми. Датчик пропущен.")
                             .arg(name));
        } else {
            // O2 in vol% rises by its own step; E-Chem, CO and H2S use the common one.
            GasCalbInitOfs[std::size_t(g)] += (g == GasO2 && !eChem()) ? kOffsetRaiseO2 : kOffsetRaise;
            ++m_raises[std::size_t(g)];
            GasCalbValCount = 0;
            log(QStringLiteral("Coef %1 Ofs increased.").arg(name), QStringLiteral("Коэфф %1 Ofs увеличен.").arg(name));
        }
    }
    // Every round returns to ZeroPrepare, which writes final offsets and raised trials alike.
    GasCalbPhase = ZeroPrepare;
}

void GasCalibration::evaluateSpan()
{
    mfg(QStringLiteral("We are here!"));
    for (int g = 0; g < kChemGases; ++g) {
        if (!GasCalbSens[std::size_t(g)])
            continue;
        const QString name = s(kGas[g].name);
        const double a = (GasCalbVals[std::size_t(g)][0] + GasCalbVals[std::size_t(g)][1]) / 2;
        mfg(s(kGas[g].average) + num(a));
        // The gain maps the average onto the reference: a reference of 500 (scaled by 10) and an
        // average of 48 give (500 / 10) / 48 ≈ 1.042.
        if (a != 0) {
            GasCalbInitAmp[std::size_t(g)] = (GasCalbRefVal[std::size_t(g)] / 10.0) / a;
            GasCalbSensFinished[std::size_t(g)] = true;
            log(QStringLiteral("Coef %1 Amp calculated.").arg(name), QStringLiteral("Коэфф %1 Amp вычислен.").arg(name));
        } else {
            w.ProgramLog(LogColour::Red, QStringLiteral("Both %1 sensor values are zero! Ignore sensor.").arg(name),
                         QStringLiteral("Оба значения сенсора %1 нулевые! Игнорируем.").arg(name));
            drop(g, QStringLiteral("both samples are 0"));
        }
    }
    GasCalbPhase = SpanPrepare;
}

void GasCalibration::verify()
{
    // Finished is the default; the checks below switch the phase to CheckFailed.
    GasCalbPhase = Finished;
    const calb::Readings r = readings();
    const auto& refs = GasCalbRefVal;
    for (int g = 0; g < kChemGases; ++g)
        m_asLeft[std::size_t(g)] = r[std::size_t(g)] / 10.0;
    mfg(QStringLiteral("Data Sensors Values for compare [O2,CO,H2S] = [%1,%2,%3];").arg(r[0]).arg(r[1]).arg(r[2]));
    mfg(QStringLiteral("Gas references  for compare [O2,CO,H2S] = [%1,%2,%3];").arg(refs[0]).arg(refs[1]).arg(refs[2]));

    const QChar sep = w.decimalSeparator();
    const CoefTexts read = windowTexts(w);
    m_haveReadBack = true;
    bool same = true;
    for (int g = 0; g < kChemGases; ++g) {
        // All three sets are compared with what was written, not only the written gases, so an
        // unwritten set must still read back as it was.
        const int last = (g == GasO2 ? coef::kO2Count : coef::kGasCount) - 1;
        // A read-back with fewer entries than a full set counts as a mismatch.
        m_matched[std::size_t(g)] = read[std::size_t(g)].size() > last &&
                                    compareStringArray(read[std::size_t(g)], RemCoef_Chk[std::size_t(g)], last, sep);
        same = same && m_matched[std::size_t(g)];
    }
    if (!same) {
        w.ProgramLog(LogColour::Red, QStringLiteral("Coefs transfered with errors."),
                     QStringLiteral("Записаны неверные коэффециенты."));
        GasCalbPhase = CheckFailed;
        return;
    }
    const bool zero = GasCalbAction;
    // Only gases still in m_checked are tested against the limits; dropped and skipped sensors are
    // not.
    const bool failed = zero ? zeroCheckFails(m_checked, r) : spanCheckFails(m_checked, r, refs);
    if (failed) {
        const QString last = QStringLiteral("Last sensors values: O2=%1, CO=%2, H2S=%3").arg(r[0]).arg(r[1]).arg(r[2]);
        if (zero)
            mfg(last + QStringLiteral(" compared with value O2>2, CO>40, H2S>40"));
        else
            mfg(last + QStringLiteral(" compared abs difference with O2>1, CO>%1, H2S>%2")
                           .arg(coSpanLimit(refs[GasCO]))
                           .arg(h2sSpanLimit(refs[GasH2S])));
        w.ProgramLog(LogColour::Red, QStringLiteral("Difference in calibration results is too high."),
                     QStringLiteral("Отклонения в результатах калибровки выше нормы."));
        GasCalbPhase = CheckFailed;
        return;
    }
    // Only this path ends a run as Checked. The next tick logs the final line and ends without a
    // restore.
    m_end = End::Checked;
    log(QStringLiteral("Calibration result checked."), QStringLiteral("Результаты калибровки проверены."));
}

void GasCalibration::accuracyLine()
{
    const auto acc = calb::accuracy(GasCalbAction, readings(), GasCalbRefVal);
    const QString values = QStringLiteral("O2:") + num(acc[GasO2]) + QStringLiteral("; CO:") + num(acc[GasCO]) +
                           QStringLiteral("; H2S:") + num(acc[GasH2S]);
    log(QStringLiteral("The Device calibrated with accuracy of vol/ppm: ") + values,
        QStringLiteral("Прибор откалиброван с точностью в vol/ppm: ") + values);
}

void GasCalibration::finishedLine()
{
    QStringList done, notDone;
    for (int g = 0; g < GasCount; ++g) {
        if (!m_selected[std::size_t(g)])
            continue;
        (m_dropped[std::size_t(g)].isEmpty() ? done : notDone) << gasName(g, eChem());
    }
    if (notDone.isEmpty()) {
        w.ProgramLog(LogColour::Green, QStringLiteral("Calibration process finished."),
                     QStringLiteral("Процесс калиброки завершен."));
        return;
    }
    const QString en = done.isEmpty() ? QStringLiteral("none") : done.join(QStringLiteral(", "));
    const QString ru = done.isEmpty() ? QStringLiteral("нет") : done.join(QStringLiteral(", "));
    const QString left = notDone.join(QStringLiteral(", "));
    w.ProgramLog(LogColour::Red,
                 QStringLiteral("Calibration process finished. Calibrated: %1. Not calibrated: %2.").arg(en, left),
                 QStringLiteral("Процесс калиброки завершен. Откалиброваны: %1. Не откалиброваны: %2.").arg(ru, left));
}

CalibrationOutcome GasCalibration::outcome() const
{
    CalibrationOutcome out;
    out.kind = GasCalbAction ? CalibrationOutcome::Kind::Zero : CalibrationOutcome::Kind::Span;
    bool anyDropped = false;
    const QChar sep = w.decimalSeparator();
    const CoefTexts read = windowTexts(w);
    for (int g = 0; g < GasCount; ++g) {
        if (!m_selected[std::size_t(g)])
            continue;
        CalibrationOutcome::Sensor sensor;
        sensor.gas = gasName(g, eChem());
        sensor.units = m_groups.spanUnits[std::size_t(g)]->text();
        // Span runs only report the reference, in display units: CO 500 / 10 = 50, and CxHy is
        // divided by 100.
        if (!GasCalbAction)
            sensor.reference = GasCalbRefVal[std::size_t(g)] / double(referenceScale(g));
        sensor.dropped = m_dropped[std::size_t(g)];
        anyDropped = anyDropped || !sensor.dropped.isEmpty();
        if (g < kChemGases) {
            sensor.asFound = m_asFound[std::size_t(g)];
            sensor.asLeft = m_asLeft[std::size_t(g)];
            if (m_haveOriginal)
                sensor.before = firstFour(m_original[std::size_t(g)], sep);
            // After-values come from the window's sets as last read, and only if a read-back or a
            // successful restore happened.
            if (m_haveReadBack)
                sensor.after = firstFour(read[std::size_t(g)], sep);
            sensor.readBackMatched = m_matched[std::size_t(g)];
        } else {
            // The module keeps its calibration to itself: its reply is the
            // only word on it.
            sensor.readBackMatched = m_methaneMatched;
        }
        out.sensors.push_back(sensor);
    }
    switch (m_end) {
    case End::Checked:
        // A checked run with any dropped sensor is still Failed. Cancellations keep their own
        // result, and every other end is Failed.
        out.result = anyDropped ? CalibrationOutcome::Result::Failed : CalibrationOutcome::Result::Passed;
        break;
    case End::Cancelled: out.result = CalibrationOutcome::Result::Cancelled; break;
    default: out.result = CalibrationOutcome::Result::Failed; break;
    }
    return out;
}

} // namespace zt
