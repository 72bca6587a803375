#pragma once

#include "calibration/CalibrationMath.h"
#include "calibration/CalibrationOutcome.h"
#include "calibration/CoefficientRestore.h"
#include "platform/LogColour.h"

#include <QObject>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>

namespace zt {

class CalibrationGroups;
class TMDIChild;
class Timer;

// Zero and span calibration of the detector's gas sensors. O2 (or E-Chem),
// CO and H2S are calibrated here: the offset or gain is changed and written,
// the readings are sampled twice 25 s apart once they have settled, the new
// coefficient is computed and written, and the result is read back and
// checked. The methane module calibrates itself on a command.
//
// A numbered step machine on one timer (GasCalbTimer): a step runs only
// once the exchange of the previous step's command has completed
// (comCompleteFlag); a step that sends nothing lets the next one run at the
// next tick. The run is the window's long operation: nothing else sends
// while it runs, and its state (phase, working coefficient texts, the sets
// read at its start) is its own. A run that ends without a checked result
// puts back the coefficients it found.
class GasCalibration : public QObject {
    Q_OBJECT
public:
    static constexpr int kStepMs = 100;
    static constexpr int kSettleMs = 25000;
    static constexpr int kEvaluateMs = 20;
    static constexpr int kCheckMs = 1000;
    // A step whose command has not completed after this long ends the
    // calibration (the exchange gives up well before).
    static constexpr int kStepTimeoutMs = 60000;
    // Offset passes of a gas whose reading stays 0 before it is dropped.
    static constexpr int kMaxOffsetRaises = 10;
    static constexpr double kTrialOffset = 40.0;
    static constexpr double kTrialOffsetO2 = 3.0;
    static constexpr double kOffsetRaise = 70.0;
    static constexpr double kOffsetRaiseO2 = 5.0;
    // Above this reading (tenths) before a zero the first sensor does not
    // see zero gas: 1 vol% for O2, 10 units for an E-Chem sensor.
    static constexpr int kZeroGasLimitO2 = 10;
    static constexpr int kZeroGasLimitEChem = 100;

    // Steps (GasCalbPhase).
    enum Phase {
        Idle = 0,
        ZeroPrepare = 2,
        ZeroSample = 3,
        Finished = 4,
        MethaneCommand = 6,
        ReadCoefficients = 7,
        ZeroGasCheck = 8,
        SpanPrepare = 22,
        SpanSample = 33,
        ReadBack = 41,
        CheckFailed = 43,
        Verify = 42,
        SpanSettle = 220,
        WriteO2 = 221,
        WriteCO = 222,
        WriteH2S = 223,
        PollLiveData = 224,
        PollAfterReadBack = 411,
        Restoring = 500,
    };

    GasCalibration(TMDIChild& window, CalibrationGroups& groups);
    ~GasCalibration() override;
    GasCalibration(const GasCalibration&) = delete;
    GasCalibration& operator=(const GasCalibration&) = delete;

    // "Start" of "Calibration" and of "Zero Calibration".
    void btnCalbStartClick();
    void ZeroCalbStartClick();
    // "Cancel" of either group.
    void btnCalbCancelClick();
    void ZeroCalbCancelClick();

    void CalbStartCommon(const std::array<bool, calb::GasCount>& selection, bool zero,
                         const calb::References& references);
    void GasCalbTimerTimer();
    // Writes the display units of the boxes and refreshes the unit captions.
    void GasCalbUpdUnits();

    [[nodiscard]] Timer& GasCalbTimer() const { return *m_timer; }
    [[nodiscard]] bool running() const { return GasCalbPhase != Idle; }

    // Calibration state.
    int GasCalbPhase = Idle;
    int GasCalbValCount = 0;
    calb::References GasCalbRefVal{};
    std::array<bool, calb::GasCount> GasCalbSens{};
    std::array<bool, calb::kChemGases> GasCalbSensFinished{};
    bool GasCalbAction = false;       // true: zero calibration
    bool GasCalbActionCH4Zero = false; // the methane command: true "ZERO2"
    std::array<double, calb::kChemGases> GasCalbInitOfs{};
    std::array<double, calb::kChemGases> GasCalbInitAmp{};
    int GasCalbSwitchPPM = 0; // bit 1 CO, bit 2 H2S, bit 4 first sensor
    std::array<std::array<double, 2>, calb::kChemGases> GasCalbVals{};
    // The run's working coefficient texts (what it writes) and their copies
    // made before the final read-back.
    calb::CoefTexts RemCoef;
    calb::CoefTexts RemCoef_Chk;

signals:
    // Once per run, at its very end (after any restore).
    void finished(const CalibrationOutcome& outcome);

private:
    enum class End { Checked, CheckFailed, Cancelled, Stopped };

    void start(bool zero);
    void cancel();
    void step();
    void stepDone();
    // The run stops short: the cause is logged, then what it wrote is put back.
    void stopRun(End end, LogColour colour, const QString& english, const QString& russian);
    void restoreOrEnd();
    // The one place where a run ends.
    void GasCalbEnd(bool restoredOrNothingLeft);
    void prepareOffsets();
    void prepareGains();
    void writeGas(int gas);
    void pollLiveData();
    void readAllCoefficients();
    void checkZeroGas();
    void sample();
    void evaluateZero();
    void evaluateSpan();
    void verify();
    void accuracyLine();
    void finishedLine();
    void onGiveUp();
    void onModuleReply(const QString& reply);
    void drop(int gas, const QString& why);

    void log(const QString& english, const QString& russian);
    // Diagnostic lines of manufacturing mode (English only).
    void mfg(const QString& text);
    [[nodiscard]] QStringList& texts(int gas);
    [[nodiscard]] calb::Coefs coefs(int gas);
    [[nodiscard]] calb::Readings readings() const;
    [[nodiscard]] QString num(double value) const;
    [[nodiscard]] bool anyChemSelected() const;
    [[nodiscard]] bool eChem() const;
    [[nodiscard]] std::int64_t nowMs() const;
    [[nodiscard]] CalibrationOutcome outcome() const;

    TMDIChild& w;
    CalibrationGroups& m_groups;
    std::unique_ptr<Timer> m_timer;
    CoefficientRestore m_restorer;
    int m_interval = kStepMs;
    std::int64_t m_waitSince = 0;
    bool m_cancelPending = false;
    bool m_stopped = false;
    End m_end = End::Stopped;
    // The gases checked when the run started, and those still checked by
    // the verification (a dropped gas is not).
    std::array<bool, calb::GasCount> m_selected{};
    calb::Checked m_checked{};
    std::array<int, calb::kChemGases> m_raises{};
    // A dropped gas gets its coefficients as read at the start back.
    std::array<bool, calb::kChemGases> m_restore{};
    // The sets as read at the start, and the gases a write went out for.
    calb::CoefTexts m_original;
    bool m_haveOriginal = false;
    calb::GasFlags m_written{};
    bool m_zeroGasChecked = false;
    std::array<QString, calb::GasCount> m_dropped;
    std::array<double, calb::kChemGases> m_asFound{};
    std::array<double, calb::kChemGases> m_asLeft{};
    std::array<bool, calb::kChemGases> m_matched{};
    bool m_methaneSent = false;
    bool m_methaneMatched = false;
    bool m_haveReadBack = false;
};

} // namespace zt
