#pragma once

#include "protocol/Ranges.h"

#include <QObject>

#include <array>
#include <cstdint>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace zt {

class ProductionSheetLink;
class TMDIChild;

// The "Gas Range" and "Sensor Volt Range (ADC)" groups of the "Sensors"
// page with the four commands behind them. Both reads are also steps of the
// page refresh and of the production sheet's read; both writes are steps of
// the send-all chain.
class RangeGroups : public QObject {
    Q_OBJECT
public:
    // Rows of the gas-range group, top to bottom.
    enum Row { RowCH4 = 0, RowCO = 1, RowH2S = 2, RowO2 = 3, RowCount = 4 };

    explicit RangeGroups(TMDIChild& window, QObject* parent = nullptr);

    // Steps of the Sensors page refresh already taken since its show: the
    // voltage ranges, then the sensor status, are read once.
    std::uint16_t FlagShowSensVoltRange = 0;
    std::uint16_t FlagShowSensStatus = 0;

    // Request builders. The sends throw ConversionError for a text that is
    // not a (whole) number, after their progress line and before anything
    // is sent; a value the detector cannot hold stops them with a message.
    void CR95HF_SendGasRange();
    void CR95HF_GetGasRange();
    void CR95HF_SetSensVRange();
    void CR95HF_GetSensVRange();

    void AnswerGetGasRange();
    void AnswerGetSensVRange();

    // "Put To Device" of the gas ranges: the checks, then the write. Throws
    // ConversionError for a checked box that is not a number.
    void putGasRanges();
    // "Put To Device" of the voltage ranges.
    void putVoltRanges();

    // Voltage-range grid cell of a table index (ranges::VoltRange).
    [[nodiscard]] QString voltCellText(int index) const;
    void setVoltCellText(int index, const QString& text);

    void setSheetLink(ProductionSheetLink* sheet) { m_sheet = sheet; }

    QGroupBox* gasRangeGroup = nullptr;
    // Editable boxes, by table index (ranges::GasRange).
    std::array<QLineEdit*, ranges::kGasRangeCount> gasRangeBoxes{};
    // Read-only boxes at both ends of each row, by Row.
    std::array<QLineEdit*, RowCount> lowEndBoxes{};
    std::array<QLineEdit*, RowCount> highEndBoxes{};
    QPushButton* putGasRangeButton = nullptr;
    QPushButton* getGasRangeButton = nullptr;

    QGroupBox* voltRangeGroup = nullptr;
    QTableWidget* voltRangeGrid = nullptr;
    QPushButton* putVoltRangeButton = nullptr;
    QPushButton* getVoltRangeButton = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildGasRangeGroup();
    void buildVoltRangeGroup();
    void connectActions();
    void onShow();
    // The operation log's line for a write refused over its values.
    void logRangeRefusal();
    [[nodiscard]] QString sheetValue(int grid, int row) const;

    TMDIChild& w;
    ProductionSheetLink* m_sheet = nullptr;
};

} // namespace zt
