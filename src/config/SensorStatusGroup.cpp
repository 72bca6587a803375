#include "config/SensorStatusGroup.h"

#include "config/ProductionSheetLink.h"
#include "device/NumberText.h"
#include "device/TMDIChild.h"
#include "nfc/CommandNumbers.h"
#include "nfc/MailboxExchange.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

namespace zt {
namespace {

using namespace zt::cmd;

using Grid = ProductionSheetLink::Grid;

} // namespace

SensorStatusGroup::SensorStatusGroup(TMDIChild& window, QWidget* parent)
    : QGroupBox(QStringLiteral("Sensors Status"), parent), w(window)
{
    build();
    connectActions();
    // Only detectors that keep a sensor status show the group.
    hide();

    w.setDecoder(commands::Decoder::AnswerGetSensStatus, [this] { AnswerGetSensStatus(); });
    w.setBuilder(kSetSensStatus, [this] { w.guarded([this] { CR95HF_SetSensStatus(); }); });
    w.setBuilder(kGetSensStatus, [this] { CR95HF_GetSensStatus(); });
    connect(&w, &TMDIChild::deviceInformationDecoded, this, &SensorStatusGroup::onDeviceInformation);
}

void SensorStatusGroup::build()
{
    auto* grid = new QGridLayout(this);
    o2Check = new QCheckBox(QStringLiteral("O2 / E-Chem"));
    coCheck = new QCheckBox(QStringLiteral("CO"));
    h2sCheck = new QCheckBox(QStringLiteral("H2S"));
    ch4Check = new QCheckBox(QStringLiteral("CH4"));
    coOnlyRadio = new QRadioButton(QStringLiteral("CO"));
    // The O is Cyrillic, as the detector's users have always seen it.
    coH2SRadio = new QRadioButton(QStringLiteral("C\u041E-H2S"));
    // Both radios can be cleared together, so they keep their marks by hand.
    coOnlyRadio->setAutoExclusive(false);
    coH2SRadio->setAutoExclusive(false);
    setRadios(false, false, false);
    putButton = new QPushButton(QStringLiteral("Put Sensors St."));
    getButton = new QPushButton(QStringLiteral("Get Sensors St."));
    grid->addWidget(o2Check, 0, 0);
    grid->addWidget(coCheck, 1, 0);
    grid->addWidget(coOnlyRadio, 1, 1);
    grid->addWidget(coH2SRadio, 1, 2);
    grid->addWidget(h2sCheck, 2, 0);
    grid->addWidget(ch4Check, 3, 0);
    grid->addWidget(putButton, 4, 0);
    grid->addWidget(getButton, 4, 1, 1, 2);
}

void SensorStatusGroup::connectActions()
{
    connect(coCheck, &QCheckBox::clicked, this, &SensorStatusGroup::onCOClicked);
    connect(coOnlyRadio, &QRadioButton::clicked, this, &SensorStatusGroup::selectCOOnly);
    connect(coH2SRadio, &QRadioButton::clicked, this, &SensorStatusGroup::selectCOH2S);
    connect(putButton, &QPushButton::clicked, this, [this] { w.guarded([this] { CR95HF_SetSensStatus(); }); });
    connect(getButton, &QPushButton::clicked, this, &SensorStatusGroup::CR95HF_GetSensStatus);
}

void SensorStatusGroup::setRadios(bool enabled, bool coOnly, bool coH2S)
{
    coOnlyRadio->setEnabled(enabled);
    coH2SRadio->setEnabled(enabled);
    coOnlyRadio->setChecked(coOnly);
    coH2SRadio->setChecked(coH2S);
}

void SensorStatusGroup::onCOClicked()
{
    if (coCheck->isChecked()) {
        setRadios(true, false, false);
        selectCOOnly();
    } else {
        setRadios(false, false, false);
        h2sCheck->setEnabled(true);
    }
}

void SensorStatusGroup::selectCOOnly()
{
    // A CO-only sensor leaves no room for an H2S reading.
    coOnlyRadio->setChecked(true);
    coH2SRadio->setChecked(false);
    h2sCheck->setEnabled(false);
}

void SensorStatusGroup::selectCOH2S()
{
    coH2SRadio->setChecked(true);
    coOnlyRadio->setChecked(false);
    h2sCheck->setEnabled(true);
}

void SensorStatusGroup::onDeviceInformation()
{
    // Shown once the device information names a detector that keeps a
    // sensor status; never hidden again.
    if (isHidden() && w.GetInfDeviceS.sw_min >= commands::kSensStatusMinSwMin)
        show();
}

units::SensorStatus SensorStatusGroup::groupStatus() const
{
    units::StatusGroupState g;
    g.o2 = o2Check->isChecked();
    g.co = coCheck->isChecked();
    g.coOnlyRadio = coOnlyRadio->isChecked();
    g.coH2SRadio = coH2SRadio->isChecked();
    g.h2s = h2sCheck->isChecked();
    g.ch4 = ch4Check->isChecked();
    return units::statusOf(g);
}

units::SensorStatus SensorStatusGroup::sheetStatus() const
{
    units::SensorStatus s{};
    for (int i = 0; i < units::kStatusSize; ++i) {
        const QString text = m_sheet ? m_sheet->value(Grid::SensorStatus, i) : QString();
        // A row the sheet left empty keeps that sensor active.
        s[std::size_t(i)] = text.isEmpty() ? 1 : static_cast<std::uint8_t>(strToInt(text));
    }
    return s;
}

// --- Request builders -----------------------------------------------------

void SensorStatusGroup::CR95HF_SetSensStatus()
{
    w.StopGetData();
    w.ProgramLog(LogColour::Black, QStringLiteral("Set Sensors Status.."),
                 QStringLiteral("Установка активности датчиков.."));
    const units::SensorStatus status = w.FlagSendAllSettings == 1 ? sheetStatus() : groupStatus();
    w.sendRequest(kSetSensStatus, units::encodeStatus(status));
}

void SensorStatusGroup::CR95HF_GetSensStatus()
{
    w.StopGetData();
    w.ProgramLog(LogColour::Black, QStringLiteral("Get from device sensors status.."),
                 QStringLiteral("Получение состояния активности датчиков.."));
    w.sendRequest(kGetSensStatus);
}

// --- Decoder --------------------------------------------------------------

void SensorStatusGroup::AnswerGetSensStatus()
{
    const auto status = units::decodeStatus(w.exchange().answerPayload());
    if (!status)
        return;
    const auto& s = *status;
    // The Monitoring page ticks its boxes; in the user mode the pages show
    // the controls of the reported sensors.
    emit w.sensorStatusDecoded(s);
    if (!w.manufacturing()) {
        w.sendByBuilder(kGetAlarmSignaling);
    } else if (w.FlagCurrentValue == 1) {
        fillSheet(s);
        // The sheet's last read; its decode must run to end the chain.
        w.FlagGetInfEcho = true;
        w.sendByBuilder(kGetInfDevice);
    } else {
        showInGroup(s);
        w.FlagShowAllCoef = 1;
    }
}

void SensorStatusGroup::fillSheet(const units::SensorStatus& s)
{
    if (!m_sheet)
        return;
    for (int i = 0; i < units::kStatusSize; ++i)
        m_sheet->setValue(Grid::SensorStatus, i, QString::number(s[std::size_t(i)]));
}

void SensorStatusGroup::showInGroup(const units::SensorStatus& s)
{
    const QSignalBlocker blockCO(coCheck);
    o2Check->setChecked(s[units::StatusO2] == 1);
    h2sCheck->setChecked(s[units::StatusH2S] == 1);
    switch (s[units::StatusCO]) {
    case units::kCOH2S:
        coCheck->setChecked(true);
        setRadios(true, false, true);
        h2sCheck->setEnabled(true);
        break;
    case units::kCOOnly:
        coCheck->setChecked(true);
        setRadios(true, true, false);
        h2sCheck->setEnabled(false);
        break;
    case units::kNoCO:
        coCheck->setChecked(false);
        setRadios(false, false, false);
        h2sCheck->setEnabled(true);
        break;
    default:
        // A value this program does not know leaves the boxes as they are.
        break;
    }
    ch4Check->setChecked(s[units::StatusCH4] == 1);
}

} // namespace zt
