#pragma once

#include "config/ThresholdRules.h"
#include "protocol/SensorUnits.h"

#include <QWidget>

#include <array>
#include <functional>

class QComboBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QTableWidget;

namespace zt {

class ProductionSheetLink;
class SensorUnitsGroup;
class TMDIChild;

// The "Alarms" page (both modes): the level-1 and level-2 thresholds of
// every gas, the rules they obey, and in the user mode the strength of the
// vibration signal. The page also owns the signalling test commands.
class AlarmsPage : public QWidget {
    Q_OBJECT
public:
    // Grid rows of the gases, below the heading row.
    enum Row { RowCxHy = 1, RowO2 = 2, RowCO = 3, RowH2S = 4 };

    explicit AlarmsPage(TMDIChild& window, QWidget* parent = nullptr);

    // Request builders. CR95HF_SendAlarmSignaling and CR95HF_SetRegVibro
    // throw ConversionError for a text that is not a (whole) number, after
    // their progress line and before anything is sent.
    void CR95HF_GetAlarmSignaling();
    void CR95HF_SendAlarmSignaling();
    void CR95HF_TestAlarm1();
    void CR95HF_TestAlarm2();
    void CR95HF_SetRegVibro();
    void CR95HF_GetRegVibro();

    void AnswerGetAlarmSignal();
    void AnswerGetRegVibro();

    // "Put To Device": the checks, then the write. Throws ConversionError
    // for a cell that is not a number.
    void putToDevice();
    // "Default Alarms": fill the grid, send nothing.
    void setDefaults();

    // The text of one threshold cell, by table index (alarms::Threshold).
    [[nodiscard]] QString cellText(int index) const;
    void setCellText(int index, const QString& text);

    // User mode: a gas's row appears once the sensor status reports it.
    void showSensorRow(int row);

    void setSheetLink(ProductionSheetLink* sheet) { m_sheet = sheet; }
    // Runs when a threshold read asked for by "Get From Device" or by a
    // display-unit change has arrived (the calibration unit captions).
    void setUnitCaptionsHandler(std::function<void()> fn) { m_unitCaptions = std::move(fn); }

    // "Get From Device" of the grid: 1 from its click to the answer.
    int getButtonTag = 0;

    QTableWidget* grid = nullptr;
    QPushButton* putButton = nullptr;
    QPushButton* defaultButton = nullptr;
    QPushButton* getButton = nullptr;
    QGroupBox* rulesPanel = nullptr;
    QLabel* methaneRuleCaption = nullptr;
    QGroupBox* alarmLevelGroup = nullptr;
    QComboBox* levelBox = nullptr;
    QLabel* levelWarning = nullptr;
    QPushButton* levelPutButton = nullptr;
    QPushButton* levelGetButton = nullptr;
    // "Sensors Settings": display units, calibration and calibration reset.
    QGroupBox* sensorsSettingsGroup = nullptr;
    // "Display Unit", inside "Sensors Settings".
    [[nodiscard]] SensorUnitsGroup& unitsGroup() const { return *m_units; }
    // Further groups of "Sensors Settings", after "Display Unit".
    void addSettingsGroup(QWidget* group);

private:
    void build();
    void connectActions();
    void onFormShow();
    void onShow();
    void onSensorStatus(const units::SensorStatus& status);
    void applyCaptions(bool english);
    [[nodiscard]] ThresholdValues cellValues() const;

    TMDIChild& w;
    ProductionSheetLink* m_sheet = nullptr;
    std::function<void()> m_unitCaptions;
    std::array<QLabel*, 5> m_ruleLabels{};
    SensorUnitsGroup* m_units = nullptr;
    QHBoxLayout* m_settingsRow = nullptr;
};

} // namespace zt
