#include "config/SensorUnitsGroup.h"

#include "device/TMDIChild.h"
#include "nfc/CommandNumbers.h"
#include "protocol/SensorUnits.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include <utility>

namespace zt {
namespace {

using namespace zt::cmd;

// TarAmp texts that tell a legacy detector to show CO or H2S in mg/m3.
const QString kLegacyCOmg = QStringLiteral("1,16");
const QString kLegacyH2Smg = QStringLiteral("1,41");
const QString kLegacyPpm = QStringLiteral("1");
constexpr int kTarAmpEntry = 3;

const char* const kGasCaptions[SensorUnitsGroup::GasCount] = {"O2", "CO", "H2S", "CxHy"};

int itemOf(const QComboBox* box) { return box->currentIndex() == 1 ? 1 : 0; }

void setRememberedEntry(QStringList& list, int entry, const QString& text)
{
    while (list.size() <= entry)
        list.append(QString());
    list[entry] = text;
}

} // namespace

SensorUnitsGroup::SensorUnitsGroup(TMDIChild& window, QWidget* parent)
    : QGroupBox(QStringLiteral("Display Unit"), parent), w(window)
{
    build();
    fillBoxes();
    connect(putButton, &QPushButton::clicked, this, &SensorUnitsGroup::putToDevice);
    connect(getButton, &QPushButton::clicked, this, &SensorUnitsGroup::getFromDevice);

    w.setBuilder(kSendSensUnits, [this] { CR95HF_SendSensUnits(); });
    w.setStepHandler(commands::Step::SendAlarmSignallingIfUnitsUpdated, [this](const commands::CommandInfo&) {
        if (SensUnitUpdatedFlag == 1)
            w.sendByBuilder(kGetAlarmSignaling);
    });
    w.addFormShowHandler([this] { onFormShow(); });
    w.addCaptionHandler([this](bool english) { applyCaptions(english); });
    connect(&w, &TMDIChild::busyChanged, this, [this](bool busy) {
        // The units must not change under a running exchange.
        for (QComboBox* box : boxes)
            box->setEnabled(!busy);
    });
    connect(&w, &TMDIChild::deviceInformationDecoded, this, &SensorUnitsGroup::onDeviceInformation);
    connect(&w, &TMDIChild::unitsChanged, this, &SensorUnitsGroup::onUnitsChanged);
    connect(&w, &TMDIChild::sensorStatusDecoded, this, &SensorUnitsGroup::onSensorStatus);
}

void SensorUnitsGroup::build()
{
    auto* grid = new QGridLayout(this);
    for (int g = 0; g < GasCount; ++g) {
        captions[std::size_t(g)] = new QLabel(QString::fromUtf8(kGasCaptions[g]));
        boxes[std::size_t(g)] = new QComboBox;
        grid->addWidget(captions[std::size_t(g)], g, 0);
        grid->addWidget(boxes[std::size_t(g)], g, 1);
    }
    putButton = new QPushButton(QStringLiteral("Put To Device"));
    getButton = new QPushButton(QStringLiteral("Get From Device"));
    grid->addWidget(putButton, GasCount, 0);
    grid->addWidget(getButton, GasCount, 1);
    grid->setRowStretch(GasCount + 1, 1);
}

void SensorUnitsGroup::fillBoxes()
{
    const QStringList concentration{QStringLiteral("ppm"), QStringLiteral("mg/m3")};
    for (int g : {GasO2, GasCO, GasH2S}) {
        boxes[std::size_t(g)]->clear();
        boxes[std::size_t(g)]->addItems(concentration);
    }
    boxes[GasCxHy]->clear();
    boxes[GasCxHy]->addItems({QStringLiteral("VOL"), QStringLiteral("LEL")});
}

void SensorUnitsGroup::onFormShow()
{
    if (w.manufacturing())
        return;
    // The user sees a gas's unit once the sensor status reports the gas.
    for (int g = 0; g < GasCount; ++g) {
        captions[std::size_t(g)]->hide();
        boxes[std::size_t(g)]->hide();
    }
}

void SensorUnitsGroup::onDeviceInformation()
{
    // A legacy detector can only show methane in %LEL.
    if (w.VerControl == 1 && boxes[GasCxHy]->count() != 1) {
        boxes[GasCxHy]->clear();
        boxes[GasCxHy]->addItem(QStringLiteral("LEL"));
        boxes[GasCxHy]->setCurrentIndex(0);
    }
}

void SensorUnitsGroup::onUnitsChanged(TMDIChild::UnitsSource source)
{
    switch (source) {
    case TMDIChild::UnitsSource::SettingsTable:
        setEChemPresentation(eChemMode());
        setFromUnitsByte(w.SettingsRecordS.SensorsUnits, w.SettingsRecordS.O2Chem == 1);
        break;
    case TMDIChild::UnitsSource::LegacyCoefficients:
        setFromLegacyCoefficients();
        break;
    }
}

void SensorUnitsGroup::onSensorStatus(const units::SensorStatus& status)
{
    if (w.manufacturing())
        return;
    static constexpr std::pair<units::StatusByte, Gas> kGases[] = {
        {units::StatusO2, GasO2},
        {units::StatusCO, GasCO},
        {units::StatusH2S, GasH2S},
        {units::StatusCH4, GasCxHy},
    };
    // A gas the status does not report keeps its controls as they are.
    for (const auto& [sensor, gas] : kGases)
        if (units::reports(status, sensor))
            showSensor(gas);
}

void SensorUnitsGroup::applyCaptions(bool english)
{
    setTitle(english ? QStringLiteral("Display Unit") : QStringLiteral("Единицы измерения"));
    if (!english) {
        putButton->setText(QStringLiteral("Отправить в прибор"));
        getButton->setText(QStringLiteral("Считать из прибора"));
    }
}

bool SensorUnitsGroup::eChemMode() const { return w.eChemMode(); }

// --- Unit put and get -----------------------------------------------------

void SensorUnitsGroup::putToDevice()
{
    SensUnitUpdatedFlag = 1;
    if (w.VerControl == 1) {
        // The detector keeps its units in the CO and H2S TarAmp; they go out
        // with the next coefficient write.
        setRememberedEntry(w.RemCoefCO, kTarAmpEntry, itemOf(boxes[GasCO]) == 1 ? kLegacyCOmg : kLegacyPpm);
        setRememberedEntry(w.RemCoefH2S, kTarAmpEntry, itemOf(boxes[GasH2S]) == 1 ? kLegacyH2Smg : kLegacyPpm);
    } else {
        units::UnitChoice choice;
        choice.o2 = itemOf(boxes[GasO2]);
        choice.co = itemOf(boxes[GasCO]);
        choice.h2s = itemOf(boxes[GasH2S]);
        choice.cxhy = itemOf(boxes[GasCxHy]);
        // Before any settings read the text is empty: the edited bits go out
        // over zeros.
        SensUnits = units::editUnitsText(SensUnits, eChemMode(), choice);
    }
    CR95HF_SendSensUnits();
}

void SensorUnitsGroup::getFromDevice()
{
    SensUnitUpdatedFlag = 1;
    w.sendByBuilder(kGetAlarmSignaling);
}

void SensorUnitsGroup::CR95HF_SendSensUnits()
{
    w.StopGetData();
    w.ProgramLog(LogColour::Black, QStringLiteral("Set SensorUnits Byte.."),
                 QStringLiteral("Отправка единиц измерения датчиков.."));
    w.sendRequest(kSendSensUnits, QByteArray(1, static_cast<char>(units::unitsByte(SensUnits))));
}

// --- What the answers set -------------------------------------------------

void SensorUnitsGroup::setEChemPresentation(bool eChem)
{
    captions[GasO2]->setText(eChem ? QStringLiteral("CHEM") : QStringLiteral("O2"));
    m_calibration.o2Gas = eChem ? QStringLiteral("CHEM") : QStringLiteral("O2");
    m_calibration.o2Unit = eChem ? QStringLiteral("ppm") : QStringLiteral("Vol%");
    if (!eChem)
        boxes[GasO2]->hide();
    else if (w.manufacturing() || !captions[GasO2]->isHidden())
        // In the user mode only once the sensor status has reported the sensor.
        boxes[GasO2]->show();
    publishCalibrationCaptions();
}

void SensorUnitsGroup::setFromUnitsByte(std::uint8_t SensorsUnits, bool o2FromByte)
{
    SensUnits = units::unitsText(SensorsUnits);
    boxes[GasCO]->setCurrentIndex(units::bit(SensorsUnits, units::kCOBit) ? 1 : 0);
    boxes[GasH2S]->setCurrentIndex(units::bit(SensorsUnits, units::kH2SBit) ? 1 : 0);
    boxes[GasCxHy]->setCurrentIndex(units::bit(SensorsUnits, units::kCxHyBit) ? 1 : 0);
    if (o2FromByte)
        boxes[GasO2]->setCurrentIndex(units::bit(SensorsUnits, units::kChemUnitBit) ? 1 : 0);
    updateCalibrationCaptions();
}

void SensorUnitsGroup::setFromLegacyCoefficients()
{
    boxes[GasCO]->setCurrentIndex(w.RemCoefCO.value(kTarAmpEntry) == kLegacyPpm ? 0 : 1);
    boxes[GasH2S]->setCurrentIndex(w.RemCoefH2S.value(kTarAmpEntry) == kLegacyPpm ? 0 : 1);
    boxes[GasCxHy]->setCurrentText(QStringLiteral("LEL"));
}

void SensorUnitsGroup::updateCalibrationCaptions()
{
    m_calibration.co = boxes[GasCO]->currentText();
    m_calibration.h2s = boxes[GasH2S]->currentText();
    m_calibration.cxhy = boxes[GasCxHy]->currentText();
    if (eChemMode())
        m_calibration.o2Unit = boxes[GasO2]->currentText();
    publishCalibrationCaptions();
}

void SensorUnitsGroup::showSensor(Gas gas)
{
    captions[std::size_t(gas)]->show();
    if (gas != GasO2 || eChemMode())
        boxes[std::size_t(gas)]->show();
}

void SensorUnitsGroup::publishCalibrationCaptions()
{
    if (m_calibrationHandler)
        m_calibrationHandler(m_calibration);
}

} // namespace zt
