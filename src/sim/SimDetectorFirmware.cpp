#include "sim/SimDetectorFirmware.h"

#include "nfc/CommandNumbers.h"
#include "platform/Clock.h"
#include "protocol/DeviceInfo.h"
#include "protocol/LittleEndian.h"

namespace zt::sim {
namespace {

// Command numbers this firmware answers.
using namespace zt::cmd;

using le::u16;
using le::u32;
using le::u8;

} // namespace

SimDetectorFirmware::SimDetectorFirmware(Clock& clock)
    : m_clock(clock), m_bootloader(clock, [this]() -> SimDataLog& { return dataLog(); })
{
    installHandlers();
    m_bootloader.onNewFirmware = [this](const firmware::Version& v) {
        state.sw_maj = std::uint8_t(v.major);
        state.sw_min = std::uint8_t(v.minor);
    };
}

std::uint32_t SimDetectorFirmware::deviceTime() const
{
    // A 32-bit counter: it wraps like the detector's.
    return static_cast<std::uint32_t>(devinfo::clockSeconds(m_clock.now()) + m_clockOffset);
}

QByteArray SimDetectorFirmware::deviceInfoAnswer() const
{
    QByteArray out;
    for (auto b : state.cpuId)
        le::append8(out, b);
    le::append32(out, state.serial);
    if (state.legacyLayout) {
        le::append32(out, static_cast<std::uint32_t>(state.battery));
    } else {
        le::append8(out, devinfo::kLayoutMarker0);
        le::append8(out, devinfo::kLayoutMarker1);
        out.append(6, '\0'); // rest of the marker word and a reserved word
    }
    le::append8(out, state.sw_min);
    le::append8(out, state.sw_maj);
    le::append8(out, state.hw_min);
    le::append8(out, state.hw_maj);
    le::append32(out, deviceTime());
    le::append8(out, state.InfBeep);
    le::append8(out, state.InfVibr);
    le::append8(out, state.InfAlarm);
    le::append8(out, 0);
    le::append32(out, state.LastSetTime);
    le::append8(out, state.DSTFlag);
    le::append8(out, state.LogTimeOut);
    return out;
}

bool SimDetectorFirmware::payloadHas(const QByteArray& payload, int needed)
{
    if (payload.size() >= needed)
        return true;
    ++m_counters.malformedRequests;
    return false;
}

QByteArray SimDetectorFirmware::liveDataAnswer()
{
    m_lastLive = state.liveMoves ? movedReadings(state.live, m_clock.elapsedMs()) : state.live;
    if (state.liveMoves)
        gas.measure(m_lastLive, state.coefficients, state.settings, m_clock.elapsedMs());
    return encodeLiveReadings(m_lastLive);
}

void SimDetectorFirmware::installHandlers()
{
    setHandler(kGetDataSensors, [this](const QByteArray&) { return liveDataAnswer(); });
    setHandler(kGetInfDevice, [this](const QByteArray&) { return deviceInfoAnswer(); });
    setHandler(kSetTime, [this](const QByteArray& p) {
        if (payloadHas(p, 5)) {
            const std::uint32_t t = u32(p, 0);
            m_clockOffset = std::int64_t(t) - devinfo::clockSeconds(m_clock.now());
            state.LastSetTime = t;
            state.DSTFlag = u8(p, 4);
        }
        return QByteArray();
    });
    setHandler(kSetSerialNumber, [this](const QByteArray& p) {
        if (payloadHas(p, 4))
            state.serial = u32(p, 0);
        return QByteArray();
    });
    setHandler(kRebootDev, [this](const QByteArray& p) {
        const bool guarded = p.size() >= 2 && u16(p, 0) == devinfo::kRebootGuard;
        ++(guarded ? m_counters.reboots : m_counters.rejectedReboots);
        return QByteArray();
    });
    setHandler(kModeDev, [this](const QByteArray& p) {
        if (payloadHas(p, 1))
            state.deviceMode = u8(p, 0);
        return QByteArray();
    });
    setHandler(kBlink, [this](const QByteArray&) {
        ++m_counters.blinks;
        return QByteArray();
    });
    setHandler(kOneBeep, [this](const QByteArray&) {
        ++m_counters.beeps;
        return QByteArray();
    });
    setHandler(kReplButt, [this](const QByteArray&) {
        ++m_counters.batteryReplacements;
        return QByteArray();
    });
    setHandler(kNFCPowerDown, [this](const QByteArray& p) {
        if (payloadHas(p, 1))
            state.nfcPowerSaveOff = u8(p, 0);
        return QByteArray();
    });
    // Signalling locks: 1 switches that kind of signal off.
    auto lockHandler = [this](std::uint8_t State::*field) {
        return [this, field](const QByteArray& p) {
            if (payloadHas(p, 1))
                state.*field = u8(p, 0);
            return QByteArray();
        };
    };
    setHandler(kSwitchBeep, lockHandler(&State::InfBeep));
    setHandler(kSwitchVibr, lockHandler(&State::InfVibr));
    setHandler(kUnlockSignalling, lockHandler(&State::InfAlarm));
    setHandler(kSetLogTimeOut, [this](const QByteArray& p) {
        if (payloadHas(p, 1))
            state.LogTimeOut = u8(p, 0);
        return QByteArray();
    });
    installConfigHandlers();
    installSettingsHandlers();
    setHandler(kSetCommandMIPEX, [this](const QByteArray& p) {
        return gas.mipex.answer(p, gas.levels(state.settings.O2Chem != 0).ch4);
    });
    installRadioHandlers(*this, state.radio, [this] { ++m_counters.malformedRequests; });
    installStatisticsHandlers(*this, state.statistics, [this] { return m_clock.elapsedMs(); });
    installLogHandlers();
}

void SimDetectorFirmware::beforeRead(SimTag& tag, int firstBlock)
{
    const bool wasRunning = m_bootloader.running();
    m_bootloader.beforeRead(tag, firstBlock);
    if (wasRunning)
        return;
    // The answer to an erase waits until the flash is erased.
    if (m_clock.elapsedMs() < m_eraseDoneAtMs)
        return;
    SimDetector::beforeRead(tag, firstBlock);
}

void SimDetectorFirmware::blockWritten(SimTag& tag, int block, const QByteArray& data)
{
    SimDetector::blockWritten(tag, block, data);
    m_bootloader.blockWritten(tag, block, data);
}

void SimDetectorFirmware::fieldOff(SimTag& tag)
{
    m_bootloader.fieldOff();
    SimDetector::fieldOff(tag);
}

coef::CoefficientImage factoryCoefficients()
{
    coef::CoefficientImage c;
    c.o2[coef::kInitAmp] = 1.0147f;
    c.o2[coef::kTarAmp] = 1.0f;
    c.o2[5] = -1.3f;     // CoefD0
    c.o2[6] = 0.0129f;   // CoefD1
    c.o2[7] = -7.8e-7f;  // CoefD2
    c.co[coef::kInitOfs] = -3.0f;
    c.co[coef::kInitAmp] = 1.036f;
    c.co[coef::kTarAmp] = 1.0f;
    c.co[5] = -180.0f;
    c.co[6] = 0.358f;
    c.h2s[coef::kInitAmp] = 0.92f;
    c.h2s[coef::kTarAmp] = 1.0f;
    c.h2s[5] = -85.1f;
    c.h2s[6] = 0.1674f;
    c.accel = {1.5f, 2.0f, 2.0f, 1.0f};
    c.ch4.threshold = 500;
    c.ch4.k = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    return c;
}

void SimDetectorFirmware::installConfigHandlers()
{

    setHandler(kGetAllCoef, [this](const QByteArray&) { return coef::encodeImage(state.coefficients); });
    // A write shorter than its set changes nothing.
    auto store = [this](auto decode, auto& target) {
        return [this, decode, &target](const QByteArray& p) {
            if (const auto v = decode(p))
                target = *v;
            else
                ++m_counters.malformedRequests;
            return QByteArray();
        };
    };
    setHandler(kSendCoefO2, store(&coef::decodeO2, state.coefficients.o2));
    setHandler(kSendCoefCO, store(&coef::decodeGas, state.coefficients.co));
    setHandler(kSendCoefH2S, store(&coef::decodeGas, state.coefficients.h2s));
    setHandler(kSendSensAccel, store(&coef::decodeAccel, state.coefficients.accel));
    setHandler(kSendCH4Coef, store(&coef::decodeCH4, state.coefficients.ch4));
    setHandler(kGetAlarmSignaling, [this](const QByteArray&) { return alarms::encodeThresholds(state.thresholds); });
    setHandler(kSendAlarmSignaling, store(&alarms::decodeThresholds, state.thresholds));
    setHandler(kTestAlarm1, [this](const QByteArray&) {
        ++m_counters.alarmTests1;
        return QByteArray();
    });
    setHandler(kTestAlarm2, [this](const QByteArray&) {
        ++m_counters.alarmTests2;
        return QByteArray();
    });
    setHandler(kSetRegVibro, store(&alarms::decodeVibrationLevel, state.vibrationLevel));
    setHandler(kGetRegVibro,
               [this](const QByteArray&) { return alarms::encodeVibrationLevel(state.vibrationLevel); });

    setHandler(kSendGasRange, store(&ranges::decodeGasRanges, state.gasRanges));
    setHandler(kGetGasRange, [this](const QByteArray&) { return ranges::encodeGasRanges(state.gasRanges); });
    setHandler(kSetSensVRange, store(&ranges::decodeVoltRanges, state.voltRanges));
    setHandler(kGetSensVRange, [this](const QByteArray&) { return ranges::encodeVoltRanges(state.voltRanges); });
}

settings::SettingsRecord factorySettings()
{
    settings::SettingsRecord r;
    r.LED_Alarm_PWM = 500;
    r.Vibro_PWM = 700;
    r.Led_Alarm_Time = 200;
    r.Led_AlarmSlow_Time = 1000;
    r.Alarm_BeepOff_TimeOut = 30;
    r.Alarm_TimeOut = 300;
    r.LedRedSCR_PWM = 100;
    r.LedGreenSCR_PWM = 100;
    r.LedSCR_Time = 50;
    r.Vref_WarmUp_Time = 20;
    r.LPS_WarmUP_Time = 10;
    r.CoefH2SppmToMg = 142;
    r.CoefCOppmToMg = 116;
    r.CoefCHEMppmToMg = 300;
    r.NFCTimeOutDetectSeconds = 5;
    r.NFCTimeOutWaitMinutes = 2;
    r.Flash_Write_Time = 15;
    r.Task_Latency = 10;
    r.StopTime = 500;
    r.BattLow = 33;
    r.Log_State = 1;
    r.Pressure_State = 1;
    r.Life_Time_Week = 104;
    r.Life_Time_Prescaller = 100000;
    r.CoefVolToLEL = 227;
    r.LogTimeOut = 15;
    r.LogAlarmTimeOut = 5;
    r.SensorsUnits = 0;
    r.O2Chem = 0;
    return r;
}

bool SimDetectorFirmware::legacySettings() const
{
    return state.sw_maj < 1 || (state.sw_maj == 1 && state.sw_min <= 26);
}

void SimDetectorFirmware::installSettingsHandlers()
{

    auto layout = [this] { return legacySettings() ? settings::Layout::Legacy : settings::Layout::Current; };
    setHandler(kGetForSignalling,
               [this, layout](const QByteArray&) { return settings::encodeAnswer(layout(), state.settings); });
    setHandler(kSendForSignalling, [this, layout](const QByteArray& p) {
        // A table without its end byte is not taken.
        const bool whole = p.size() >= settings::kRequestSize &&
                           static_cast<std::uint8_t>(p[settings::kEndOffset]) == settings::kEndByte;
        if (!whole || !settings::decodeAnswer(layout(), p, state.settings))
            ++m_counters.malformedRequests;
        return QByteArray();
    });
    setHandler(kSendSensUnits, [this](const QByteArray& p) {
        // A legacy detector keeps its units in its coefficients.
        if (payloadHas(p, 1) && !legacySettings())
            state.settings.SensorsUnits = u8(p, 0);
        return QByteArray();
    });
    setHandler(kGetSensStatus, [this](const QByteArray&) { return units::encodeStatus(state.sensorStatus); });
    setHandler(kSetSensStatus, [this](const QByteArray& p) {
        if (const auto s = units::decodeStatus(p))
            state.sensorStatus = *s;
        else
            ++m_counters.malformedRequests;
        return QByteArray();
    });
}

} // namespace zt::sim
