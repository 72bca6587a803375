#pragma once

#include "device/TMDIChild.h"
#include "protocol/SensorUnits.h"

#include <QGroupBox>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>

class QComboBox;
class QLabel;
class QPushButton;

namespace zt {

// The "Display Unit" group of the "Alarms" page (both modes): the unit each
// gas is shown in, ppm or mg/m3 (methane: vol% or %LEL). The detector keeps
// the choice in its units byte, read inside the settings table and written
// with command 82; a legacy detector keeps it in its CO and H2S coefficients
// instead. The group also keeps the unit captions of the calibration groups,
// which follow these boxes.
class SensorUnitsGroup : public QGroupBox {
    Q_OBJECT
public:
    enum Gas { GasO2 = 0, GasCO = 1, GasH2S = 2, GasCxHy = 3, GasCount = 4 };

    // Gas name and unit captions of the calibration groups.
    struct CalibrationCaptions {
        QString o2Gas = QStringLiteral("O2"); // "CHEM" with an E-Chem sensor
        QString o2Unit = QStringLiteral("Vol%");
        QString co = QStringLiteral("ppm");
        QString h2s = QStringLiteral("ppm");
        QString cxhy = QStringLiteral("LEL");

        bool operator==(const CalibrationCaptions&) const = default;
    };

    explicit SensorUnitsGroup(TMDIChild& window, QWidget* parent = nullptr);

    // Request builder of command 82: sends the byte of the units text.
    void CR95HF_SendSensUnits();
    // "Put To Device": the boxes into the units text (or, on a legacy
    // detector, into the remembered CO and H2S TarAmp texts), then 82.
    void putToDevice();
    // "Get From Device": the thresholds are read and their answer sets the
    // calibration unit captions from the boxes.
    void getFromDevice();

    // From a settings-table answer: "CHEM" / "ppm" with an E-Chem sensor in
    // the O2 place, else "O2" / "Vol%" and no O2 unit box.
    void setEChemPresentation(bool eChem);
    // From a settings-table answer: the units text and the boxes; the O2 box
    // only when `o2FromByte` (the E-Chem flag is exactly 1).
    void setFromUnitsByte(std::uint8_t SensorsUnits, bool o2FromByte);
    // After a coefficient read of a legacy detector: the CO and H2S boxes
    // from the remembered TarAmp texts, methane in %LEL.
    void setFromLegacyCoefficients();
    // The calibration unit captions from the boxes (O2 only with an E-Chem
    // sensor).
    void updateCalibrationCaptions();
    // User mode: the caption and box of a gas the sensor status reports.
    void showSensor(Gas gas);

    [[nodiscard]] const CalibrationCaptions& calibrationCaptions() const { return m_calibration; }
    // The calibration groups follow the captions through this.
    void setCalibrationCaptionsHandler(std::function<void(const CalibrationCaptions&)> fn)
    {
        m_calibrationHandler = std::move(fn);
    }

    // The detector's sensor units byte as binary digits, most significant
    // first (at least five); empty until a settings read, and for a legacy
    // detector, which keeps its units in its coefficients.
    QString SensUnits;
    // 1 from a unit put or get until the thresholds read after it arrived.
    int SensUnitUpdatedFlag = 0;

    std::array<QLabel*, GasCount> captions{};
    std::array<QComboBox*, GasCount> boxes{};
    QPushButton* putButton = nullptr;
    QPushButton* getButton = nullptr;

private:
    void build();
    void fillBoxes();
    void onFormShow();
    void onDeviceInformation();
    void onUnitsChanged(TMDIChild::UnitsSource source);
    void onSensorStatus(const units::SensorStatus& status);
    void applyCaptions(bool english);
    void publishCalibrationCaptions();
    [[nodiscard]] bool eChemMode() const;

    TMDIChild& w;
    CalibrationCaptions m_calibration;
    std::function<void(const CalibrationCaptions&)> m_calibrationHandler;
};

} // namespace zt
