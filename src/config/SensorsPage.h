#pragma once

#include "config/SensorStatusGroup.h"
#include "protocol/Coefficients.h"

#include <QStringList>
#include <QWidget>

#include <array>
#include <cstddef>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace zt {

class ProductionSheetLink;
class RangeGroups;
class TMDIChild;

// The "Sensors" page (manufacturing mode): the coefficients of every sensor,
// read in one command and written set by set. The coefficient read and the
// writes also serve the user mode, the production sheet and the calibration,
// so the page exists in both modes even when its tab is hidden.
class SensorsPage : public QWidget {
    Q_OBJECT
public:
    explicit SensorsPage(TMDIChild& window, QWidget* parent = nullptr);

    // Request builders. The sends throw ConversionError for a value that is
    // not a number, after their progress line and before anything is sent.
    void CR95HF_GetAllCoef();
    void CR95HF_SendCoef02();
    void CR95HF_SendCoefCO();
    void CR95HF_SendCoefH2S();
    void CR95HF_SendSensAccel();
    void CR95HF_SendCH4Coef();

    void AnswerOnCommandGetAllCoef();

    // "Default coef." / "Default Coef.": fill the boxes, send nothing.
    void setDefaultsO2();
    void setDefaultsCO();
    void setDefaultsH2S();
    void setDefaultsCH4();

    // The production sheet, once it exists; without it the send-all values
    // are empty texts.
    void setSheetLink(ProductionSheetLink* sheet);
    // Groups of the other sensor settings shown on this page.
    void addGroup(QWidget* group);
    // The gas-range and voltage-range groups.
    [[nodiscard]] RangeGroups& ranges() const { return *m_ranges; }

    // Boxes by coefficient index.
    std::array<QLineEdit*, coef::kO2Count> o2Boxes{};
    std::array<QLineEdit*, coef::kGasCount> coBoxes{};
    std::array<QLineEdit*, coef::kGasCount> h2sBoxes{};
    std::array<QLineEdit*, coef::kAccelCount> accelBoxes{};
    QLineEdit* ch4ThresholdBox = nullptr;
    std::array<QLineEdit*, coef::kCH4KCount> ch4KBoxes{};
    std::array<QLabel*, coef::kO2Count> o2Labels{};
    std::array<QLabel*, coef::kGasCount> coLabels{};
    std::array<QLabel*, coef::kGasCount> h2sLabels{};

    QGroupBox* o2Group = nullptr;
    QGroupBox* coGroup = nullptr;
    QGroupBox* h2sGroup = nullptr;
    QGroupBox* accelGroup = nullptr;
    QGroupBox* ch4Group = nullptr;
    QPushButton* putO2Button = nullptr;
    QPushButton* defaultO2Button = nullptr;
    QPushButton* putCOButton = nullptr;
    QPushButton* defaultCOButton = nullptr;
    QPushButton* putH2SButton = nullptr;
    QPushButton* defaultH2SButton = nullptr;
    QPushButton* getAllButton = nullptr;
    QPushButton* putAccelButton = nullptr;
    QPushButton* putCH4Button = nullptr;
    QPushButton* defaultCH4Button = nullptr;
    // "Sensors Status": shown for detectors that keep a sensor status.
    SensorStatusGroup* sensorStatusGroup = nullptr;

private:
    void build();
    void connectActions();
    void onFormShow();
    void onShow();
    void setCoefficientLabels();
    void showCH4GroupByVersion();
    [[nodiscard]] QString sheetValue(int grid, int row) const;

    // The values of one gas set, from the source the window's state selects.
    template <std::size_t N>
    std::array<float, N> gasSetValues(QStringList& remembered, const std::array<QLineEdit*, N>& boxes, int sheetGrid,
                                      bool legacyTakesRemembered);

    TMDIChild& w;
    ProductionSheetLink* m_sheet = nullptr;
    QVBoxLayout* m_otherGroups = nullptr;
    RangeGroups* m_ranges = nullptr;
};

} // namespace zt
