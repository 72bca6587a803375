/*
 * Runs the detector's alarm-threshold page: a 5×3 table holds two alarm levels for four gases,
 * with a rule panel beside it, a vibration-level group and a row of sensor-settings groups. The
 * constructor registers the page's request builders and answer decoders with the window, so
 * requests go out through `w.sendRequest` and their answers come back to `AnswerGetAlarmSignal` or
 * `AnswerGetRegVibro`. Table cells are reached only through a flat threshold index, which
 * `rowOf`/`columnOf` turn into grid coordinates. A threshold read does more than refresh the
 * table: its answer either feeds the production sheet and requests LoRa settings, runs the
 * unit-caption handler, or requests the signalling settings next.
 */
#include "config/AlarmsPage.h"

#include "config/GridCells.h"
#include "config/ProductionSheetLink.h"
#include "config/SensorUnitsGroup.h"
#include "device/MainPage.h"
#include "device/NumberText.h"
#include "device/TMDIChild.h"
#include "nfc/CommandNumbers.h"
#include "nfc/MailboxExchange.h"
#include "platform/AppContext.h"
#include "platform/Prompts.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <utility>

namespace zt {
namespace {

using namespace zt::cmd;

// Row 0 and column 0 hold headings, so four gas rows and two level columns remain for the
// thresholds.
constexpr int kRows = 5;
constexpr int kColumns = 3;
// Manufacturing mode sets only the two value columns to the factory width; user mode also narrows
// the heading column.
constexpr int kFactoryValueColumnWidth = 177;
constexpr int kUserHeadingColumnWidth = 84;
constexpr int kUserValueColumnWidth = 167;

// Default texts in table order (alarms::Threshold), written exactly so.
const std::array<const char*, alarms::kThresholdCount> kDefaults{"10", "19,5", "20", "10", "20", "23,5", "40", "20"};

// Grid position of a table index: level 1 in column 1, level 2 in column 2,
// the gases in rows 1 to 4.
int rowOf(int index) { return index % 4 + 1; }
// For example, index 6 gives row 6 % 4 + 1 = 3 and column 6 / 4 + 1 = 2, which is the level-2 cell
// of the third gas row; indexes 0–3 fill column 1 and 4–7 fill column 2.
int columnOf(int index) { return index / 4 + 1; }

// Both texts are decoded as UTF-8, so the Russian literals must stay UTF-8 encoded in the source.
QString tr2(bool english, const char* en, const char* ru)
{
    return english ? QString::fromUtf8(en) : QString::fromUtf8(ru);
}

// Rule texts beside the grid: methane, O2 (two parts), CO, H2S; design,
// English and Russian.
struct RuleText {
    const char* design;
    const char* english;
    const char* russian;
};
// Entry i goes to `m_ruleLabels[i]`. The O2 rule is split over entries 1 and 2, placed side by
// side in row 1 of the panel. The design texts show until `applyCaptions` first runs.
constexpr RuleText kRules[5] = {
    {"            Alarm1 <  Alarm2;", "            Alarm1 <  Alarm2;", "            Порог1 <  Порог2"},
    {"             Alarm1 < 20.9(O2)", "            Alarm1 < 20,9;   ", "             Порог1 < 20,9(O2) < "},
    {"  < Alarm2", "Alarm2 > 20,9", "        Порог2"},
    {"           Alarm1 <  Alarm2", "           Alarm1 <  Alarm2", "           Порог1 <  Порог2"},
    {"            Alarm1 <  Alarm2", "            Alarm1 <  Alarm2", "            Порог1 <  Порог2"},
};

} // namespace

// `build` must run before `connectActions`, because the connections need the buttons that `build`
// creates.
AlarmsPage::AlarmsPage(TMDIChild& window, QWidget* parent) : QWidget(parent), w(window)
{
    build();
    connectActions();

    w.setDecoder(commands::Decoder::AnswerGetAlarmSignal, [this] { AnswerGetAlarmSignal(); });
    w.setDecoder(commands::Decoder::AnswerGetRegVibro, [this] { AnswerGetRegVibro(); });
    // Each builder the window calls runs its sender inside `w.guarded`. The Get buttons call their
    // senders directly, without that wrapper.
    auto guardedBuilder = [this](void (AlarmsPage::*send)()) {
        return [this, send] { w.guarded([this, send] { (this->*send)(); }); };
    };
    w.setBuilder(kGetAlarmSignaling, guardedBuilder(&AlarmsPage::CR95HF_GetAlarmSignaling));
    w.setBuilder(kSendAlarmSignaling, guardedBuilder(&AlarmsPage::CR95HF_SendAlarmSignaling));
    w.setBuilder(kTestAlarm1, guardedBuilder(&AlarmsPage::CR95HF_TestAlarm1));
    w.setBuilder(kTestAlarm2, guardedBuilder(&AlarmsPage::CR95HF_TestAlarm2));
    w.setBuilder(kSetRegVibro, guardedBuilder(&AlarmsPage::CR95HF_SetRegVibro));
    w.setBuilder(kGetRegVibro, guardedBuilder(&AlarmsPage::CR95HF_GetRegVibro));
    w.addFormShowHandler([this] { onFormShow(); });
    w.addPageShowHandler(TMDIChild::PageAlarms, [this] { onShow(); });
    w.addCaptionHandler([this](bool english) { applyCaptions(english); });
    // Each decoded sensor status can reveal further gas rows in user mode.
    connect(&w, &TMDIChild::sensorStatusDecoded, this, &AlarmsPage::onSensorStatus);
    // A threshold read after a unit change ends with the calibration units.
    setUnitCaptionsHandler([this] { m_units->updateCalibrationCaptions(); });
}

void AlarmsPage::build()
{
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(new QLabel(QStringLiteral("100 LEL = 4,4% VOL CH4 (GOST R 52136-2003)")));
    outer->addWidget(new QLabel(QStringLiteral("100 LEL = 1,7%  VOL C3H8 (GOST 30852.19-2002)")));

    auto* top = new QHBoxLayout;
    grid = new QTableWidget(kRows, kColumns);
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    // The corner cell gets an item too, so every grid position has one.
    grid->setItem(0, 0, fixedItem(QString()));
    // Row headings; the O of the O2 row and both letters of the CO row are
    // Cyrillic, as the detector's users know them.
    grid->setItem(RowCxHy, 0, fixedItem(QStringLiteral("CH4")));
    grid->setItem(RowO2, 0, fixedItem(QStringLiteral("\u041E2/E-Chem")));
    grid->setItem(RowCO, 0, fixedItem(QStringLiteral("\u0421\u041E")));
    grid->setItem(RowH2S, 0, fixedItem(QStringLiteral("H2S")));
    grid->setItem(0, 1, fixedItem(QStringLiteral("Alarm (Level 1)")));
    grid->setItem(0, 2, fixedItem(QStringLiteral("Alarm (Level 2)")));
    // Every value cell gets an item here, because `cellText` and `setCellText` dereference the
    // item at the mapped position without checking it.
    for (int r = 1; r < kRows; ++r)
        for (int c = 1; c < kColumns; ++c)
            grid->setItem(r, c, new QTableWidgetItem);
    top->addWidget(grid);

    rulesPanel = new QGroupBox;
    auto* rules = new QGridLayout(rulesPanel);
    methaneRuleCaption = new QLabel(QStringLiteral("CH4"));
    // The loop indexes `kRules` by the label count, so `kRules` must have at least as many entries
    // as `m_ruleLabels`.
    for (std::size_t i = 0; i < m_ruleLabels.size(); ++i)
        m_ruleLabels[i] = new QLabel(QString::fromUtf8(kRules[i].design));
    rules->addWidget(methaneRuleCaption, 0, 0);
    rules->addWidget(m_ruleLabels[0], 0, 1);
    rules->addWidget(new QLabel(QStringLiteral("O2/E-Chem")), 1, 0);
    rules->addWidget(m_ruleLabels[1], 1, 1);
    rules->addWidget(m_ruleLabels[2], 1, 2);
    rules->addWidget(new QLabel(QStringLiteral("CO")), 2, 0);
    rules->addWidget(m_ruleLabels[3], 2, 1);
    rules->addWidget(new QLabel(QStringLiteral("H2S")), 3, 0);
    rules->addWidget(m_ruleLabels[4], 3, 1);
    top->addWidget(rulesPanel);

    auto* buttons = new QVBoxLayout;
    putButton = new QPushButton(QStringLiteral("Put To Device"));
    defaultButton = new QPushButton(QStringLiteral("Default Alarms"));
    getButton = new QPushButton(QStringLiteral("Get From Device"));
    buttons->addWidget(putButton);
    buttons->addWidget(defaultButton);
    buttons->addWidget(getButton);
    buttons->addStretch();
    top->addLayout(buttons);

    alarmLevelGroup = new QGroupBox(QStringLiteral("Alarm Level"));
    auto* level = new QGridLayout(alarmLevelGroup);
    levelBox = new QComboBox;
    levelBox->setEditable(true);
    levelWarning = new QLabel(QStringLiteral("Value higher \"1\" reduce battery life"));
    levelPutButton = new QPushButton(QStringLiteral("Put To Device"));
    levelGetButton = new QPushButton(QStringLiteral("Get From Device"));
    level->addWidget(levelBox, 0, 0);
    level->addWidget(levelPutButton, 0, 1);
    level->addWidget(levelGetButton, 0, 2);
    level->addWidget(levelWarning, 1, 0, 1, 3);
    // Only the user mode shows it, and only for a current detector.
    alarmLevelGroup->hide();
    top->addWidget(alarmLevelGroup);
    top->addStretch();
    outer->addLayout(top);

    sensorsSettingsGroup = new QGroupBox(QStringLiteral("Sensors Settings"));
    auto* settings = new QHBoxLayout(sensorsSettingsGroup);
    // The settings row is kept so that later groups can be inserted ahead of its trailing stretch.
    m_units = new SensorUnitsGroup(w);
    settings->addWidget(m_units);
    settings->addStretch();
    m_settingsRow = settings;
    outer->addWidget(sensorsSettingsGroup, 1);
}

// Inserting at `count() - 1` keeps the stretch last. With only the units group and the stretch in
// the row, count is 2 and the new group lands at position 1.
void AlarmsPage::addSettingsGroup(QWidget* group) { m_settingsRow->insertWidget(m_settingsRow->count() - 1, group); }

void AlarmsPage::connectActions()
{
    // Put is guarded and validated before anything is sent; Default only fills the cells locally
    // and sends nothing.
    connect(putButton, &QPushButton::clicked, this, [this] { w.guarded([this] { putToDevice(); }); });
    connect(defaultButton, &QPushButton::clicked, this, &AlarmsPage::setDefaults);
    connect(getButton, &QPushButton::clicked, this, [this] {
        // The answer then ends the refresh here.
        getButtonTag = 1;
        CR95HF_GetAlarmSignaling();
    });
    connect(levelPutButton, &QPushButton::clicked, this, [this] { w.guarded([this] { CR95HF_SetRegVibro(); }); });
    connect(levelGetButton, &QPushButton::clicked, this, &AlarmsPage::CR95HF_GetRegVibro);
}

// Each time the form is shown, the level choices and both refresh flags are reset, so a stale tag
// from an earlier session cannot redirect the next threshold answer.
void AlarmsPage::onFormShow()
{
    levelBox->clear();
    levelBox->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
    levelBox->setCurrentText(QStringLiteral("1"));
    getButtonTag = 0;
    m_units->SensUnitUpdatedFlag = 0;
    // Manufacturing mode keeps all four gas rows visible. In user mode they stay hidden until
    // `onSensorStatus` reveals them.
    if (!w.manufacturing()) {
        // Each row appears once the sensor status reports its gas.
        for (int r = RowCxHy; r <= RowH2S; ++r)
            grid->setRowHidden(r, true);
    }
}

void AlarmsPage::onShow()
{
    w.FlagAlarmPageUpd = 1;
    // A legacy detector (`VerControl` 1) never shows the vibration-level group. Other detectors
    // show it only in user mode.
    const bool legacy = w.VerControl == 1;
    if (legacy)
        alarmLevelGroup->hide();
    if (w.manufacturing()) {
        grid->setColumnWidth(1, kFactoryValueColumnWidth);
        grid->setColumnWidth(2, kFactoryValueColumnWidth);
    } else {
        grid->setColumnWidth(0, kUserHeadingColumnWidth);
        grid->setColumnWidth(1, kUserValueColumnWidth);
        grid->setColumnWidth(2, kUserValueColumnWidth);
        methaneRuleCaption->setText(QStringLiteral("CxHy"));
        if (!legacy)
            alarmLevelGroup->show();
    }
    // Nothing is requested unless `ShowAlarms` is 1. In user mode with new enough firmware, the
    // sensor status is asked for first; otherwise thresholds are read only under auto-refresh or
    // when the page tag is set.
    if (w.ShowAlarms == 1) {
        if (!w.manufacturing() && w.GetInfDeviceS.sw_min >= commands::kSensStatusMinSwMin) {
            // The status decides which rows exist; the thresholds follow it.
            w.sendByBuilder(kGetSensStatus);
        } else if (w.mainPage().autoRefreshTag() == 1 || w.pageTag[TMDIChild::PageAlarms] == 1) {
            CR95HF_GetAlarmSignaling();
        }
    }
    // Both flags are set on every show, whichever branch above ran.
    w.FlagShowAllCoef = 1;
    w.flagStopGetData = 1;
}

void AlarmsPage::applyCaptions(bool english)
{
    grid->item(0, 1)->setText(tr2(english, "Alarm (Level1)", "Порог (Уровень1)"));
    grid->item(0, 2)->setText(tr2(english, "Alarm (Level2)", "Порог (Уровень2)"));
    // The CxHy heading replaces the design text "CH4" in both languages.
    grid->item(RowCxHy, 0)->setText(QStringLiteral("CxHy"));
    putButton->setText(tr2(english, "Put To Device", "Установить в прибор"));
    defaultButton->setText(tr2(english, "Default Alarms", "Значения по умолчанию"));
    getButton->setText(tr2(english, "Get From Device", "Считать с прибора"));
    for (std::size_t i = 0; i < m_ruleLabels.size(); ++i)
        m_ruleLabels[i]->setText(QString::fromUtf8(english ? kRules[i].english : kRules[i].russian));
    alarmLevelGroup->setTitle(tr2(english, "Alarm Level", "Уровень вибросигнализации"));
    if (!english) {
        levelWarning->setText(QStringLiteral("Значение выше \"1\" серьезно сокращает срок службы батареи"));
        sensorsSettingsGroup->setTitle(QStringLiteral("Настройки датчиков"));
    }
    levelPutButton->setText(tr2(english, "Put To Device", "Установить в прибор"));
    levelGetButton->setText(tr2(english, "Get From Device", "Считать с прибора"));
}

// The flat index selects the cell through the same mapping `setCellText` uses.
QString AlarmsPage::cellText(int index) const { return grid->item(rowOf(index), columnOf(index))->text(); }

void AlarmsPage::setCellText(int index, const QString& text)
{
    grid->item(rowOf(index), columnOf(index))->setText(text);
}

void AlarmsPage::showSensorRow(int row) { grid->setRowHidden(row, false); }

// Rows are only ever revealed here, never hidden, so a row shown once stays visible until the next
// form show.
void AlarmsPage::onSensorStatus(const units::SensorStatus& status)
{
    if (w.manufacturing())
        return;
    // This local table maps each status byte to the grid row of its gas.
    static constexpr std::pair<units::StatusByte, int> kRows[] = {
        {units::StatusO2, RowO2},
        {units::StatusCO, RowCO},
        {units::StatusH2S, RowH2S},
        {units::StatusCH4, RowCxHy},
    };
    // Rows of a sensor the status does not report stay as they are.
    for (const auto& [sensor, row] : kRows)
        if (units::reports(status, sensor))
            showSensorRow(row);
}

// `ReplaceDot` gives each default the window's decimal separator before it goes into the cell. The
// values reach the detector only through Put.
void AlarmsPage::setDefaults()
{
    for (int i = 0; i < alarms::kThresholdCount; ++i)
        setCellText(i, ReplaceDot(QString::fromUtf8(kDefaults[std::size_t(i)]), w.decimalSeparator()));
}

// Each cell is parsed with the current decimal separator into the value array the checks use.
ThresholdValues AlarmsPage::cellValues() const
{
    ThresholdValues values{};
    for (int i = 0; i < alarms::kThresholdCount; ++i)
        values[std::size_t(i)] = thresholdCellValue(cellText(i), w.decimalSeparator());
    return values;
}

// Any failed check is reported in one message and the request is not built.
void AlarmsPage::putToDevice()
{
    const QStringList failures = thresholdCheckFailures(cellValues(), w.decimalSeparator());
    if (!failures.isEmpty()) {
        w.context().prompts->message(thresholdCheckMessage(failures));
        return;
    }
    CR95HF_SendAlarmSignaling();
}

// --- Request builders -----------------------------------------------------

void AlarmsPage::CR95HF_GetAlarmSignaling()
{
    w.StopGetData();
    w.ProgramLog(LogColour::Black, QStringLiteral("Get Alarms.."), QStringLiteral("Получение порогов.."));
    w.sendRequest(kGetAlarmSignaling);
}

void AlarmsPage::CR95HF_SendAlarmSignaling()
{
    w.StopGetData();
    w.ProgramLog(LogColour::Black, QStringLiteral("Send Alarms.."), QStringLiteral("Отправка порогов.."));
    const QChar sep = w.decimalSeparator();
    // When all settings are being sent, the texts come from the production sheet, or are empty
    // when no sheet is linked, instead of from the cells.
    const bool sendingAll = w.FlagSendAllSettings == 1;
    alarms::ThresholdTable table{};
    QStringList unstorable;
    for (int i = 0; i < alarms::kThresholdCount; ++i) {
        const QString text = !sendingAll ? cellText(i)
                             : m_sheet   ? m_sheet->value(ProductionSheetLink::Grid::Alarms, i)
                                         : QString();
        // `storedScaled` yields a value only when the threshold fits its scaled stored form. Every
        // index is still tried, so the message lists all unstorable thresholds at once.
        if (const auto stored = storedScaled(thresholdCellValue(text, sep), alarms::scaleOf(i), sep, sendingAll))
            table[std::size_t(i)] = *stored;
        else
            unstorable << unstorableThreshold(i, sep, w.logEnglish());
    }
    if (!unstorable.isEmpty()) {
        // A wrapped threshold is corrupted safety data: nothing is sent.
        w.context().prompts->message(thresholdCheckMessage(unstorable));
        w.ProgramLog(LogColour::Red, QStringLiteral("Not sent: a value is outside the range the detector can store."),
                     QStringLiteral("Не отправлено: значение вне диапазона, который может хранить прибор."));
        return;
    }
    // The table is encoded and sent only when every threshold was storable.
    w.sendRequest(kSendAlarmSignaling, alarms::encodeThresholds(table));
}

void AlarmsPage::CR95HF_TestAlarm1()
{
    w.StopGetData();
    w.ProgramLog(LogColour::Black, QStringLiteral("Test Alarm1.."), QStringLiteral("Протестировать порог 1.."));
    w.sendRequest(kTestAlarm1);
}

void AlarmsPage::CR95HF_TestAlarm2()
{
    w.StopGetData();
    w.ProgramLog(LogColour::Black, QStringLiteral("Test Alarm2.."), QStringLiteral("Протестировать порог 2.."));
    w.sendRequest(kTestAlarm2);
}

void AlarmsPage::CR95HF_SetRegVibro()
{
    w.StopGetData();
    w.ProgramLog(LogColour::Black, QStringLiteral("Set Reg Vibro.."), QStringLiteral("Установка параметров вибро.."));
    const std::int32_t level = strToInt(levelBox->currentText());
    // For example, 300 is rejected here, while 255 passes and goes out as one byte.
    if (level < 0 || level > 255) {
        // The level travels as one byte: a larger value would arrive wrapped.
        const bool english = w.logEnglish();
        w.context().prompts->message(english ? QStringLiteral("Vibration level must be from 0 to 255.")
                                             : QStringLiteral("Уровень вибросигнализации должен быть от 0 до 255."));
        w.ProgramLog(LogColour::Red, QStringLiteral("Not sent: a value is outside the range the detector can store."),
                     QStringLiteral("Не отправлено: значение вне диапазона, который может хранить прибор."));
        return;
    }
    // After the range check, the cast to `uint8_t` keeps the value unchanged.
    w.sendRequest(kSetRegVibro, alarms::encodeVibrationLevel(static_cast<std::uint8_t>(level)));
}

void AlarmsPage::CR95HF_GetRegVibro()
{
    w.StopGetData();
    w.sendRequest(kGetRegVibro);
}

// --- Decoders -------------------------------------------------------------

void AlarmsPage::AnswerGetAlarmSignal()
{
    // When the payload does not decode, the cells are left alone and no follow-up request is sent,
    // so the refresh chain stops here.
    const auto table = alarms::decodeThresholds(w.exchange().answerPayload());
    if (!table)
        return;
    const QChar sep = w.decimalSeparator();
    for (int i = 0; i < alarms::kThresholdCount; ++i)
        setCellText(i, thresholdText((*table)[std::size_t(i)], alarms::scaleOf(i), sep));

    // In the current-value pass, the decoded thresholds are copied to the production sheet and the
    // chain moves on to LoRa settings, skipping the rest of this answer.
    if (w.FlagCurrentValue == 1) {
        // The production sheet reads every setting of this detector.
        if (m_sheet)
            for (int i = 0; i < alarms::kThresholdCount; ++i)
                m_sheet->setValue(ProductionSheetLink::Grid::Alarms, i, cellText(i));
        w.sendByBuilder(kGetLora);
        return;
    }
    // In user mode this clears the flag that `onShow` set.
    if (!w.manufacturing())
        w.FlagShowAllCoef = 0;
    // An explicit Get or a unit update ends the chain with the unit-caption handler and clears
    // both triggers. Any other read continues the refresh by requesting the signalling settings.
    if (getButtonTag == 1 || m_units->SensUnitUpdatedFlag == 1) {
        if (m_unitCaptions)
            m_unitCaptions();
        getButtonTag = 0;
        m_units->SensUnitUpdatedFlag = 0;
    } else {
        w.sendByBuilder(kGetForSignalling);
    }
}

void AlarmsPage::AnswerGetRegVibro()
{
    // An answer that does not decode leaves the level box as it was.
    if (const auto level = alarms::decodeVibrationLevel(w.exchange().answerPayload()))
        levelBox->setCurrentText(QString::number(*level));
}

} // namespace zt
