#pragma once

#include "calibration/CalibrationMath.h"

#include <QWidget>

#include <array>
#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zt {

class CalibrationReset;
class GasCalibration;
class SensorUnitsGroup;
class TMDIChild;

// The calibration groups of "Sensors Settings" on the "Alarms" page:
// "Calibration" (span gas), "Zero Calibration" and "Calibration reset",
// with the two procedures behind them.
class CalibrationGroups : public QWidget {
    Q_OBJECT
public:
    // Bits of switchCalbGrp.
    enum GroupBit { BitDisplayUnit = 1, BitReset = 2, BitZero = 4, BitSpan = 8, AllGroups = 15 };

    CalibrationGroups(TMDIChild& window, SensorUnitsGroup& units, QWidget* parent = nullptr);
    ~CalibrationGroups() override;

    // Enables the four groups of "Sensors Settings" by bit mask.
    void switchCalbGrp(int mask);

    [[nodiscard]] GasCalibration& calibration() const { return *m_calibration; }
    [[nodiscard]] CalibrationReset& reset() const { return *m_reset; }
    [[nodiscard]] SensorUnitsGroup& units() const { return m_units; }

    // "Calibration" (span).
    QGroupBox* spanGroup = nullptr;
    std::array<QCheckBox*, calb::GasCount> spanChecks{};
    std::array<QLineEdit*, calb::GasCount> spanValues{};
    std::array<QLabel*, calb::GasCount> spanUnits{};
    QPushButton* spanStart = nullptr;
    QPushButton* spanCancel = nullptr;
    // "Zero Calibration".
    QGroupBox* zeroGroup = nullptr;
    std::array<QCheckBox*, calb::GasCount> zeroChecks{};
    QPushButton* zeroStart = nullptr;
    QPushButton* zeroCancel = nullptr;
    // "Calibration reset".
    QGroupBox* resetGroup = nullptr;
    std::array<QCheckBox*, calb::GasCount> resetChecks{};
    QPushButton* setFactory = nullptr;

private:
    void build();
    void onFormShow();
    void showGas(int gas);
    void applyCaptions(bool english);

    TMDIChild& w;
    SensorUnitsGroup& m_units;
    std::unique_ptr<GasCalibration> m_calibration;
    std::unique_ptr<CalibrationReset> m_reset;
};

} // namespace zt
