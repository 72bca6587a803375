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
constexpr int kUnitBox[kChemGases] = {SensorUnitsGroup::GasO2, SensorUnitsGroup::GasCO, SensorUnitsGroup::GasH2S};
constexpr int kMgItem = 1;
constexpr int kPpmItem = 0;

QString s(const char* text) { return QString::fromUtf8(text); }

QString boolText(bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); }

void setEntry(QStringList& list, int entry, const QString& text)
{
    while (list.size() <= entry)
        list.append(QString());
    list[entry] = text;
}

} // namespace

GasCalibration::GasCalibration(TMDIChild& window, CalibrationGroups& groups)
    : w(window), m_groups(groups), m_timer(window.context().clock->createTimer())
{
    m_timer->setSingleShot(true);
    m_timer->onTimeout = [this] { GasCalbTimerTimer(); };

    QObject::connect(groups.spanStart, &QPushButton::clicked, &groups, [this] { btnCalbStartClick(); });
    QObject::connect(groups.zeroStart, &QPushButton::clicked, &groups, [this] { ZeroCalbStartClick(); });
    QObject::connect(groups.spanCancel, &QPushButton::clicked, &groups, [this] { btnCalbCancelClick(); });
    QObject::connect(groups.zeroCancel, &QPushButton::clicked, &groups, [this] { ZeroCalbCancelClick(); });

    MipexPage& mipex = MipexPage::of(w);
    mipex.setCalibrationSource([this] {
        return MipexPage::CalibrationRequest{GasCalbActionCH4Zero, GasCalbRefVal[GasCxHy]};
    });
    mipex.setCalibrationSentHandler([this] { GasCalbSens[GasCxHy] = false; });
    w.addGiveUpHandler([this] { onGiveUp(); });
    w.addFormCloseHandler([this] { m_timer->stop(); });
}

GasCalibration::~GasCalibration() = default;

bool GasCalibration::running() const { return w.GasCalbPhase != Idle; }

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

QStringList& GasCalibration::texts(int gas) const
{
    return gas == GasO2 ? w.RemCoefO2 : gas == GasCO ? w.RemCoefCO : w.RemCoefH2S;
}

calb::Coefs GasCalibration::coefs(int gas) const
{
    const QStringList& t = texts(gas);
    const QChar sep = w.decimalSeparator();
    return {strToFloat(t.value(coef::kInitOfs), sep), strToFloat(t.value(coef::kInitAmp), sep),
            strToFloat(t.value(coef::kTarOfs), sep), strToFloat(t.value(coef::kTarAmp), sep)};
}

calb::Readings GasCalibration::readings() const
{
    const auto& live = w.GetDataSensorsS;
    return {live.O2, live.CO, live.H2S};
}

bool GasCalibration::anyChemSelected() const
{
    return GasCalbSens[GasO2] || GasCalbSens[GasCO] || GasCalbSens[GasH2S];
}

// --- Start, cancel, end ---------------------------------------------------

void GasCalibration::btnCalbStartClick() { start(false); }

void GasCalibration::ZeroCalbStartClick() { start(true); }

void GasCalibration::start(bool zero)
{
    w.guarded([this, zero] {
        // Both kinds read the references; a text that is not a number stops
        // the start here, with every group still usable.
        const QChar sep = w.decimalSeparator();
        calb::References refs{};
        for (int g = 0; g < GasCount; ++g)
            refs[std::size_t(g)] =
                referenceValue(m_groups.spanValues[std::size_t(g)]->text(), g == GasCxHy ? 100 : 10, sep);

        (zero ? m_groups.zeroStart : m_groups.spanStart)->setEnabled(false);
        m_groups.switchCalbGrp(zero ? CalibrationGroups::BitZero : CalibrationGroups::BitSpan);
        const auto& checks = zero ? m_groups.zeroChecks : m_groups.spanChecks;
        std::array<bool, GasCount> selection{};
        for (int g = 0; g < GasCount; ++g)
            selection[std::size_t(g)] = checks[std::size_t(g)]->isChecked();

        GasCalbInitOfs = {eChem() ? kTrialOffset : kTrialOffsetO2, kTrialOffset, kTrialOffset};
        GasCalbInitAmp = {1.0, 1.0, 1.0};
        GasCalbSensFinished = {};
        CalbStartCommon(selection, zero, refs);
    });
}

void GasCalibration::CalbStartCommon(const std::array<bool, GasCount>& selection, bool zero,
                                     const calb::References& references)
{
    GasCalbSwitchPPM = 0;
    GasCalbSens = selection;
    m_checked = {selection[GasO2], selection[GasCO], selection[GasH2S]};
    GasCalbAction = zero;
    GasCalbActionCH4Zero = zero;
    GasCalbRefVal = references;
    GasCalbValCount = 0;
    m_raises = {};
    m_restore = {};
    m_haveOriginal = false;
    m_cancelPending = false;
    m_stopped = false;
    w.GasCalbPhase = MethaneCommand;

    if (zero) {
        // Zero is found in ppm; the units go back at the end.
        auto& boxes = m_groups.units().boxes;
        for (int g = 0; g < kChemGases; ++g) {
            if (!selection[std::size_t(g)] || (g == GasO2 && !eChem()))
                continue;
            QComboBox* box = boxes[std::size_t(kUnitBox[g])];
            if (box->currentIndex() == kMgItem) {
                box->setCurrentIndex(kPpmItem);
                GasCalbSwitchPPM |= kSwitchBit[g];
            }
        }
    }
    MailboxExchange& ex = w.exchange();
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
    // A command on its way is let finish; the next tick ends the run.
    if (running() && w.exchange().comCompleteFlag != 1 && w.busy()) {
        m_cancelPending = true;
        m_groups.spanCancel->setEnabled(false);
        m_groups.zeroCancel->setEnabled(false);
        return;
    }
    GasCalbEnd();
    log(QStringLiteral("Calibration process canceled."), QStringLiteral("Процесс калиброки отменен."));
}

void GasCalibration::GasCalbEnd()
{
    m_timer->stop();
    w.GasCalbPhase = Idle;
    w.FlagCalb = 0;
    m_cancelPending = false;
    m_stopped = false;
    if (GasCalbSwitchPPM != 0) {
        auto& boxes = m_groups.units().boxes;
        for (int g = 0; g < kChemGases; ++g)
            if ((GasCalbSwitchPPM & kSwitchBit[g]) != 0)
                boxes[std::size_t(kUnitBox[g])]->setCurrentIndex(kMgItem);
        GasCalbUpdUnits();
        GasCalbSwitchPPM = 0;
    }
    m_groups.switchCalbGrp(CalibrationGroups::AllGroups);
    m_groups.spanStart->setEnabled(true);
    m_groups.zeroStart->setEnabled(true);
    m_groups.spanCancel->setEnabled(true);
    m_groups.zeroCancel->setEnabled(true);
}

void GasCalibration::onGiveUp()
{
    // The command of the running step will never complete.
    if (running() && w.exchange().comCompleteFlag != 1) {
        m_stopped = true;
        m_timer->start(0);
    }
}

void GasCalibration::endStopped()
{
    GasCalbEnd();
    w.ProgramLog(LogColour::Red, QStringLiteral("Calibration process stopped: the device did not answer."),
                 QStringLiteral("Процесс калибровки остановлен: прибор не ответил."));
}

// --- Steps ----------------------------------------------------------------

void GasCalibration::GasCalbTimerTimer()
{
    if (!running())
        return;
    MailboxExchange& ex = w.exchange();
    if (m_stopped || (ex.comCompleteFlag != 1 && nowMs() - m_waitSince > kStepTimeoutMs)) {
        endStopped();
        return;
    }
    if (ex.comCompleteFlag != 1) {
        m_timer->start(m_interval);
        return;
    }
    ex.comCompleteFlag = 0;
    if (m_cancelPending) {
        GasCalbEnd();
        log(QStringLiteral("Calibration process canceled."), QStringLiteral("Процесс калиброки отменен."));
        return;
    }
    m_waitSince = nowMs();
    try {
        step();
    } catch (const ConversionError& e) {
        endStopped();
        w.context().prompts->message(e.message(!w.logEnglish()), QString(), Prompts::Icon::Error);
        return;
    }
    if (running())
        m_timer->start(m_interval);
}

void GasCalibration::stepDone() { w.exchange().comCompleteFlag = 1; }

void GasCalibration::step()
{
    const bool zero = GasCalbAction;
    switch (w.GasCalbPhase) {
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
        w.GasCalbPhase = ReadCoefficients;
        if (GasCalbSens[GasCxHy]) {
            w.FlagCalb = 1;
            GasCalbSens[GasCxHy] = false;
            MipexPage::of(w).CR95HF_SetCommandMIPEX();
        } else {
            stepDone();
        }
        break;
    }
    case ReadCoefficients:
        m_interval = kStepMs;
        w.GasCalbPhase = zero ? ZeroPrepare : SpanSettle;
        // The read belongs to the calibration: in the user mode it must not
        // go on to the vibration level, whose exchange the next step would
        // cut short.
        w.FlagCalb = 1;
        w.sendByBuilder(cmd::kGetAllCoef);
        break;
    case ZeroPrepare:
        GasCalbValCount = 0;
        m_interval = kStepMs;
        prepareOffsets();
        if (!anyChemSelected()) {
            w.GasCalbPhase = ReadBack;
        } else {
            log(QStringLiteral("Coefs Ofs prepeared."), QStringLiteral("Коэфф Ofs подготовлены."));
            w.GasCalbPhase = WriteO2;
        }
        stepDone();
        break;
    case SpanSettle:
        if (!m_haveOriginal) {
            m_original = {w.RemCoefO2, w.RemCoefCO, w.RemCoefH2S};
            m_haveOriginal = true;
        }
        m_interval = kSettleMs;
        log(QStringLiteral("Wait 25 seconds for value stabilization."),
            QStringLiteral("Ожидание 25 секунд для стабилизации значений сенсора."));
        w.GasCalbPhase = PollLiveData;
        stepDone();
        break;
    case WriteO2:
        w.GasCalbPhase = WriteCO;
        writeGas(GasO2);
        break;
    case WriteCO:
        w.GasCalbPhase = WriteH2S;
        writeGas(GasCO);
        break;
    case WriteH2S:
        writeGas(GasH2S);
        if (anyChemSelected()) {
            log(QStringLiteral("Wait 25 seconds for value stabilization."),
                QStringLiteral("Ожидание 25 секунд для стабилизации значений сенсора."));
            m_interval = kSettleMs;
            w.GasCalbPhase = PollLiveData;
        } else {
            m_interval = kStepMs;
            w.GasCalbPhase = ReadBack;
        }
        break;
    case PollLiveData:
        m_interval = kStepMs;
        w.GasCalbPhase = zero ? ZeroSample : SpanSample;
        pollLiveData();
        break;
    case ZeroSample:
    case SpanSample:
        sample();
        stepDone();
        break;
    case SpanPrepare:
        GasCalbValCount = 0;
        m_interval = kStepMs;
        prepareGains();
        if (!anyChemSelected()) {
            w.GasCalbPhase = ReadBack;
        } else {
            log(QStringLiteral("Coefs Amp prepeared."), QStringLiteral("Коэфф Amp подготовлены."));
            w.GasCalbPhase = WriteO2;
        }
        stepDone();
        break;
    case ReadBack:
        m_interval = kCheckMs;
        w.FlagCalb = 1;
        RemCoefO2_Chk = w.RemCoefO2;
        RemCoefCO_Chk = w.RemCoefCO;
        RemCoefH2S_Chk = w.RemCoefH2S;
        w.GasCalbPhase = PollAfterReadBack;
        w.sendByBuilder(cmd::kGetAllCoef);
        break;
    case PollAfterReadBack:
        m_interval = kCheckMs;
        w.GasCalbPhase = Verify;
        pollLiveData();
        break;
    case Verify:
        verify();
        m_interval = kStepMs;
        stepDone();
        break;
    case Finished:
        GasCalbEnd();
        log(QStringLiteral("Calibration process finished."), QStringLiteral("Процесс калиброки завершен."));
        break;
    case CheckFailed:
        GasCalbEnd();
        accuracyLine();
        break;
    default:
        // A step this machine does not have: nothing would ever end it.
        endStopped();
        break;
    }
}

void GasCalibration::prepareOffsets()
{
    if (!m_haveOriginal) {
        m_original = {w.RemCoefO2, w.RemCoefCO, w.RemCoefH2S};
        m_haveOriginal = true;
    }
    for (int g = 0; g < kChemGases; ++g) {
        if (!GasCalbSens[std::size_t(g)])
            continue;
        QStringList& t = texts(g);
        if (m_restore[std::size_t(g)]) {
            for (int e : {coef::kInitOfs, coef::kInitAmp, coef::kTarOfs, coef::kTarAmp})
                setEntry(t, e, m_original[std::size_t(g)].value(e));
            continue;
        }
        const QString offset = num(GasCalbInitOfs[std::size_t(g)]);
        if (!w.manufacturing()) {
            setEntry(t, coef::kTarOfs, offset);
            continue;
        }
        setEntry(t, coef::kInitOfs, offset);
        mfg(s(kGas[g].offsetText) + offset);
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
    w.FlagCalb = 1;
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
    switch (gas) {
    case GasO2: w.sendByBuilder(cmd::kSendCoefO2); break;
    case GasCO: w.sendByBuilder(cmd::kSendCoefCO); break;
    default: w.sendByBuilder(cmd::kSendCoefH2S); break;
    }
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
        const calb::Coefs c = coefs(g);
        samples[std::size_t(g)] = zero ? zeroSample(r[std::size_t(g)], c, factory)
                                       : spanSample(r[std::size_t(g)], c, factory);
        GasCalbVals[std::size_t(g)][std::size_t(GasCalbValCount - 1)] = samples[std::size_t(g)];
    }
    w.GasCalbPhase = PollLiveData;
    m_interval = kSettleMs;

    if (factory) {
        QString userCO;
        if (!zero && GasCalbSens[GasCO]) {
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
        const double a = (GasCalbVals[std::size_t(g)][0] + GasCalbVals[std::size_t(g)][1]) / 2;
        mfg(s(kGas[g].average) + num(a));
        if (r[std::size_t(g)] != 0) {
            GasCalbInitOfs[std::size_t(g)] = -a;
            mfg(s(kGas[g].offsetValue) + num(-a));
            GasCalbSensFinished[std::size_t(g)] = true;
            log(QStringLiteral("Coef %1 Ofs calculated.").arg(name), QStringLiteral("Коэфф %1 Ofs вычислен.").arg(name));
        } else if (m_raises[std::size_t(g)] >= kMaxOffsetRaises) {
            // No offset lifts this reading off zero: the sensor is left as it
            // was found, and the others go on.
            m_restore[std::size_t(g)] = true;
            GasCalbSensFinished[std::size_t(g)] = true;
            w.ProgramLog(LogColour::Red,
                         QStringLiteral("Coef %1 Ofs not found: the reading stays 0. Sensor skipped.").arg(name),
                         QStringLiteral("Коэфф %1 Ofs не найден: показания остаются нулевыми. Датчик пропущен.")
                             .arg(name));
        } else {
            GasCalbInitOfs[std::size_t(g)] += (g == GasO2 && !eChem()) ? kOffsetRaiseO2 : kOffsetRaise;
            ++m_raises[std::size_t(g)];
            GasCalbValCount = 0;
            log(QStringLiteral("Coef %1 Ofs increased.").arg(name), QStringLiteral("Коэфф %1 Ofs увеличен.").arg(name));
        }
    }
    w.GasCalbPhase = ZeroPrepare;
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
        if (a != 0) {
            GasCalbInitAmp[std::size_t(g)] = (GasCalbRefVal[std::size_t(g)] / 10.0) / a;
            GasCalbSensFinished[std::size_t(g)] = true;
            log(QStringLiteral("Coef %1 Amp calculated.").arg(name), QStringLiteral("Коэфф %1 Amp вычислен.").arg(name));
        } else {
            log(QStringLiteral("Both %1 sensor values are zero! Ignore sensor.").arg(name),
                QStringLiteral("Оба значения сенсора %1 нулевые! Игнорируем.").arg(name));
            GasCalbSens[std::size_t(g)] = false;
        }
    }
    w.GasCalbPhase = SpanPrepare;
}

void GasCalibration::verify()
{
    w.GasCalbPhase = Finished;
    const calb::Readings r = readings();
    const auto& refs = GasCalbRefVal;
    mfg(QStringLiteral("Data Sensors Values for compare [O2,CO,H2S] = [%1,%2,%3];").arg(r[0]).arg(r[1]).arg(r[2]));
    mfg(QStringLiteral("Gas references  for compare [O2,CO,H2S] = [%1,%2,%3];").arg(refs[0]).arg(refs[1]).arg(refs[2]));

    const QChar sep = w.decimalSeparator();
    const bool same = compareStringArray(w.RemCoefO2, RemCoefO2_Chk, coef::kO2Count - 1, sep) &&
                      compareStringArray(w.RemCoefCO, RemCoefCO_Chk, coef::kGasCount - 1, sep) &&
                      compareStringArray(w.RemCoefH2S, RemCoefH2S_Chk, coef::kGasCount - 1, sep);
    if (!same) {
        log(QStringLiteral("Coefs transfered with errors."), QStringLiteral("Записаны неверные коэффециенты."));
        w.GasCalbPhase = CheckFailed;
        return;
    }
    const bool zero = GasCalbAction;
    const bool failed = zero ? zeroCheckFails(m_checked, r) : spanCheckFails(m_checked, r, refs);
    if (failed) {
        const QString last = QStringLiteral("Last sensors values: O2=%1, CO=%2, H2S=%3").arg(r[0]).arg(r[1]).arg(r[2]);
        if (zero)
            mfg(last + QStringLiteral(" compared with value O2>2, CO>40, H2S>40"));
        else
            mfg(last + QStringLiteral(" compared abs difference with O2>1, CO>%1, H2S>%2")
                           .arg(coSpanLimit(refs[GasCO]))
                           .arg(h2sSpanLimit(refs[GasH2S])));
        log(QStringLiteral("Difference in calibration results is too high."),
            QStringLiteral("Отклонения в результатах калибровки выше нормы."));
        w.GasCalbPhase = CheckFailed;
        return;
    }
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

} // namespace zt
