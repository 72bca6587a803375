#pragma once

#include "platform/LogColour.h"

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
// are read first, so only these four entries of each chosen sensor change.
// Steps 0 to 5 on CalbResetTimer, each waiting for the previous command's
// exchange (comCompleteFlag).
class CalibrationReset {
public:
    static constexpr int kStepMs = 100;
    // A step whose command has not completed after this long ends the reset.
    static constexpr int kStepTimeoutMs = 60000;
    static constexpr int kLastStep = 5;

    CalibrationReset(TMDIChild& window, CalibrationGroups& groups);
    ~CalibrationReset();
    CalibrationReset(const CalibrationReset&) = delete;
    CalibrationReset& operator=(const CalibrationReset&) = delete;

    // "SetFactory".
    void btnSensorsFactorySetClick();
    void CalbResetTimerTimer();

    [[nodiscard]] Timer& CalbResetTimer() const { return *m_timer; }
    [[nodiscard]] bool running() const { return m_running; }

    // The next step, 0 to 5.
    int resetInitCoefFlag = 0;

private:
    void resetGas(int gas);
    void finish();
    void endStopped();
    // Whichever way the reset ends: the groups back, one line in the log.
    void end(LogColour colour, const QString& english, const QString& russian);
    void onGiveUp();
    [[nodiscard]] std::int64_t nowMs() const;

    TMDIChild& w;
    CalibrationGroups& m_groups;
    std::unique_ptr<Timer> m_timer;
    bool m_running = false;
    bool m_stopped = false;
    std::int64_t m_waitSince = 0;
};

} // namespace zt
