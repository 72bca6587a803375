#pragma once

#include "calibration/CalibrationOutcome.h"
#include "calibration/CoefficientRestore.h"
#include "platform/LogColour.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>

namespace zt {

class CalibrationGroups;
class TMDIChild;
class Timer;

// "Calibration reset": the chosen sensors get their neutral coefficients
// back (user offset 0 and gain 1; in manufacturing mode the factory offset
// and gain too), and the methane module its zero command. All coefficients
// are read first, so only these four entries of each chosen sensor change;
// they are read back at the end, and a reset that does not finish puts the
// sets it found back. Steps on CalbResetTimer, each waiting for the
// previous command's exchange (comCompleteFlag); the reset is the window's
// long operation while it runs.
class CalibrationReset : public QObject {
    Q_OBJECT
public:
    static constexpr int kStepMs = 100;
    // A step whose command has not completed after this long ends the reset.
    static constexpr int kStepTimeoutMs = 60000;
    static constexpr int kLastStep = 5;

    CalibrationReset(TMDIChild& window, CalibrationGroups& groups);
    ~CalibrationReset() override;
    CalibrationReset(const CalibrationReset&) = delete;
    CalibrationReset& operator=(const CalibrationReset&) = delete;

    // "SetFactory".
    void btnSensorsFactorySetClick();
    void CalbResetTimerTimer();

    [[nodiscard]] Timer& CalbResetTimer() const { return *m_timer; }
    [[nodiscard]] bool running() const { return m_running; }

    // The next step, 0 to 6.
    int resetInitCoefFlag = 0;

signals:
    // Once per reset, at its very end (after any restore).
    void finished(const CalibrationOutcome& outcome);

private:
    void resetGas(int gas);
    void readBack();
    void check();
    void stop(const QString& english, const QString& russian);
    // The one place where a reset ends: the groups back, one line in the log.
    void end(bool passed, LogColour colour, const QString& english, const QString& russian);
    void onGiveUp();
    [[nodiscard]] std::int64_t nowMs() const;

    TMDIChild& w;
    CalibrationGroups& m_groups;
    std::unique_ptr<Timer> m_timer;
    CoefficientRestore m_restorer;
    bool m_running = false;
    bool m_stopped = false;
    std::int64_t m_waitSince = 0;
    std::array<bool, 4> m_chosen{};
    calb::CoefTexts m_original;
    calb::CoefTexts m_target;
    bool m_haveOriginal = false;
    calb::GasFlags m_written{};
    calb::GasFlags m_matched{};
    bool m_readBack = false;
    bool m_methaneMatched = false;
};

} // namespace zt
