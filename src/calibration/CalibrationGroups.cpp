/*
 * Builds three calibration group boxes side by side (reset, zero, span), each with one row of
 * controls per gas in calb order, and creates the calibration and reset procedures on top of them.
 * In the user mode, onFormShow hides every gas row and the sensor status handler shows again only
 * the rows of the gases the status reports; the manufacturing mode leaves every row shown.
 * switchCalbGrp enables or disables the groups, and the units group, by bit mask. Russian captions
 * come from applyCaptions, and the gas and unit captions come from the handler given to
 * SensorUnitsGroup.
 */
#include "calibration/CalibrationGroups.h"

#include "calibration/CalibrationReset.h"
#include "calibration/GasCalibration.h"
#include "config/SensorUnitsGroup.h"
#include "device/NumberText.h"
#include "device/TMDIChild.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace zt {
namespace {

const char* const kGasNames[calb::GasCount] = {"O2", "CO", "H2S", "CxHy"};
// Span defaults in the same order as kGasNames; they may be typed with either decimal separator,
// because onFormShow normalises them.
const char* const kSpanDefaults[calb::GasCount] = {"20,9", "0", "0", "2.24"};
const char* const kUnitDefaults[calb::GasCount] = {"Vol%", "ppm", "ppm", "LEL"};

} // namespace

CalibrationGroups::CalibrationGroups(TMDIChild& window, SensorUnitsGroup& units, QWidget* parent)
    : QWidget(parent), w(window), m_units(units)
{
    build();
    // build() must run before the procedures are made: CalibrationReset's constructor connects to
    // setFactory, which is still null until build() creates it.
    m_calibration = std::make_unique<GasCalibration>(w, *this);
    m_reset = std::make_unique<CalibrationReset>(w, *this);

    w.addFormShowHandler([this] { onFormShow(); });
    w.addCaptionHandler([this](bool english) { applyCaptions(english); });
    // The user mode offers calibration of the gases the sensor status reports.
    connect(&w, &TMDIChild::sensorStatusDecoded, this, [this](const units::SensorStatus& status) {
        if (w.manufacturing())
            return;
        // Each status byte's value is passed straight through as the gas index; showGas ignores
        // any value outside 0 to GasCount−1.
        for (units::StatusByte sensor : {units::StatusO2, units::StatusCO, units::StatusH2S, units::StatusCH4})
            if (units::reports(status, sensor))
                showGas(int(sensor));
    });
    m_units.setCalibrationCaptionsHandler([this](const SensorUnitsGroup::CalibrationCaptions& c) {
        // Only O2's check boxes, in all three groups, take a caption from the units group; the
        // other gases keep the names from kGasNames.
        for (auto* check : {spanChecks[calb::GasO2], zeroChecks[calb::GasO2], resetChecks[calb::GasO2]})
            check->setText(c.o2Gas);
        spanUnits[calb::GasO2]->setText(c.o2Unit);
        spanUnits[calb::GasCO]->setText(c.co);
        spanUnits[calb::GasH2S]->setText(c.h2s);
        spanUnits[calb::GasCxHy]->setText(c.cxhy);
    });
}

CalibrationGroups::~CalibrationGroups() = default;

void CalibrationGroups::build()
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);

    spanGroup = new QGroupBox(QStringLiteral("Calibration"));
    auto* span = new QGridLayout(spanGroup);
    for (int g = 0; g < calb::GasCount; ++g) {
        // Widgets are created without a parent; adding them to the grid reparents them to the
        // group box, and so to this widget.
        spanChecks[std::size_t(g)] = new QCheckBox(QString::fromUtf8(kGasNames[g]));
        spanValues[std::size_t(g)] = new QLineEdit(QString::fromUtf8(kSpanDefaults[g]));
        spanValues[std::size_t(g)]->setMaximumWidth(70);
        spanUnits[std::size_t(g)] = new QLabel(QString::fromUtf8(kUnitDefaults[g]));
        span->addWidget(spanChecks[std::size_t(g)], g, 0);
        span->addWidget(spanValues[std::size_t(g)], g, 1);
        span->addWidget(spanUnits[std::size_t(g)], g, 2);
    }
    spanStart = new QPushButton(QStringLiteral("Start"));
    spanCancel = new QPushButton(QStringLiteral("Cancel"));
    span->addWidget(spanStart, calb::GasCount, 0);
    // Cancel spans the value and unit columns, leaving Start alone under the check boxes.
    span->addWidget(spanCancel, calb::GasCount, 1, 1, 2);
    // The empty stretching row below the buttons keeps the gas rows packed at the top of the box.
    span->setRowStretch(calb::GasCount + 1, 1);

    zeroGroup = new QGroupBox(QStringLiteral("Zero Calibration"));
    auto* zero = new QGridLayout(zeroGroup);
    for (int g = 0; g < calb::GasCount; ++g) {
        zeroChecks[std::size_t(g)] = new QCheckBox(QString::fromUtf8(kGasNames[g]));
        zero->addWidget(zeroChecks[std::size_t(g)], g, 0, 1, 2);
    }
    zeroStart = new QPushButton(QStringLiteral("Start"));
    zeroCancel = new QPushButton(QStringLiteral("Cancel"));
    zero->addWidget(zeroStart, calb::GasCount, 0);
    zero->addWidget(zeroCancel, calb::GasCount, 1);
    zero->setRowStretch(calb::GasCount + 1, 1);

    resetGroup = new QGroupBox(QStringLiteral("Calibration reset"));
    auto* reset = new QGridLayout(resetGroup);
    for (int g = 0; g < calb::GasCount; ++g) {
        resetChecks[std::size_t(g)] = new QCheckBox(QString::fromUtf8(kGasNames[g]));
        reset->addWidget(resetChecks[std::size_t(g)], g, 0);
    }
    setFactory = new QPushButton(QStringLiteral("SetFactory"));
    reset->addWidget(setFactory, calb::GasCount, 0);
    reset->setRowStretch(calb::GasCount + 1, 1);

    // Left to right the groups appear as reset, zero, span, not in the order they were built.
    row->addWidget(resetGroup);
    row->addWidget(zeroGroup);
    row->addWidget(spanGroup);
}

void CalibrationGroups::switchCalbGrp(int mask)
{
    // Each bit is tested separately. For example, a mask of BitReset (2) enables the reset group
    // and disables the units, zero and span groups; AllGroups (15) enables all four.
    m_units.setEnabled((mask & BitDisplayUnit) != 0);
    resetGroup->setEnabled((mask & BitReset) != 0);
    zeroGroup->setEnabled((mask & BitZero) != 0);
    spanGroup->setEnabled((mask & BitSpan) != 0);
}

void CalibrationGroups::onFormShow()
{
    // The defaults are typed either way; the window shows them the system's
    // way, like every number beside them.
    for (QLineEdit* value : spanValues)
        value->setText(ReplaceDot(value->text(), w.decimalSeparator()));
    // Manufacturing mode returns before the hiding loop, so every gas row stays visible there.
    if (w.manufacturing())
        return;
    // The user sees a gas's controls once the sensor status reports the gas.
    for (int g = 0; g < calb::GasCount; ++g) {
        // Every control of the gas is hidden; showGas later reveals the same five widgets for each
        // gas the status reports.
        spanChecks[std::size_t(g)]->hide();
        spanValues[std::size_t(g)]->hide();
        spanUnits[std::size_t(g)]->hide();
        zeroChecks[std::size_t(g)]->hide();
        resetChecks[std::size_t(g)]->hide();
    }
}

void CalibrationGroups::showGas(int gas)
{
    // Guards the array indexing against an out-of-range status value.
    if (gas < 0 || gas >= calb::GasCount)
        return;
    spanChecks[std::size_t(gas)]->show();
    spanValues[std::size_t(gas)]->show();
    spanUnits[std::size_t(gas)]->show();
    zeroChecks[std::size_t(gas)]->show();
    resetChecks[std::size_t(gas)]->show();
}

void CalibrationGroups::applyCaptions(bool english)
{
    // The English captions are the design's.
    if (english)
        return;
    // Only the group titles and buttons are translated here; the gas check boxes and unit labels
    // keep the captions set elsewhere.
    resetGroup->setTitle(QStringLiteral("Сброс тарировки"));
    setFactory->setText(QStringLiteral("Сбросить"));
    zeroGroup->setTitle(QStringLiteral("Тарировка ноля"));
    spanGroup->setTitle(QStringLiteral("Тарировка по концентрации"));
    for (QPushButton* b : {zeroStart, spanStart})
        b->setText(QStringLiteral("Пуск"));
    for (QPushButton* b : {zeroCancel, spanCancel})
        b->setText(QStringLiteral("Отмена"));
}

} // namespace zt
