#pragma once

#include "protocol/SensorUnits.h"

#include <QGroupBox>


class QCheckBox;
class QPushButton;
class QRadioButton;

namespace zt {

class ProductionSheetLink;
class TMDIChild;

// The "Sensors Status" group of the "Sensors" page: which sensors the
// detector has, with the kind of its CO sensor (CO only or combined CO-H2S).
// Shown for detectors that keep a sensor status (minor software version 15
// and above). Its answer also decides, in the user mode, which gases the
// window offers at all.
class SensorStatusGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit SensorStatusGroup(TMDIChild& window, QWidget* parent = nullptr);

    // Request builders. CR95HF_SetSensStatus throws ConversionError for a
    // production sheet cell that is not an integer (send-all chain).
    void CR95HF_SetSensStatus();
    void CR95HF_GetSensStatus();

    void AnswerGetSensStatus();

    // The status the group's boxes give.
    [[nodiscard]] units::SensorStatus groupStatus() const;

    void setSheetLink(ProductionSheetLink* sheet) { m_sheet = sheet; }

    QCheckBox* o2Check = nullptr;
    QCheckBox* coCheck = nullptr;
    QCheckBox* h2sCheck = nullptr;
    QCheckBox* ch4Check = nullptr;
    QRadioButton* coOnlyRadio = nullptr; // "CO"
    QRadioButton* coH2SRadio = nullptr;  // "CО-H2S"
    QPushButton* putButton = nullptr;
    QPushButton* getButton = nullptr;

private:
    void build();
    void connectActions();
    void onCOClicked();
    void selectCOOnly();
    void selectCOH2S();
    void setRadios(bool enabled, bool coOnly, bool coH2S);
    void onDeviceInformation();
    void fillSheet(const units::SensorStatus& status);
    void showInGroup(const units::SensorStatus& status);
    [[nodiscard]] units::SensorStatus sheetStatus() const;

    TMDIChild& w;
    ProductionSheetLink* m_sheet = nullptr;
};

} // namespace zt
